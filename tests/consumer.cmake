# Configures, builds and runs a separate project that adds this repository
# with add_subdirectory().
set(_dir ${CMAKE_CURRENT_BINARY_DIR}/consumer-build)
add_test(NAME consumer_configure
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/consumer -B ${_dir}
          -DVELTRIO_ROOT=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release)
add_test(NAME consumer_build COMMAND ${CMAKE_COMMAND} --build ${_dir} --target consumer -j 4)
add_test(NAME consumer_run COMMAND ${_dir}/consumer)
set_tests_properties(consumer_configure PROPERTIES FIXTURES_SETUP consumer_cfg)
set_tests_properties(consumer_build PROPERTIES FIXTURES_REQUIRED consumer_cfg FIXTURES_SETUP consumer_bin)
set_tests_properties(consumer_run PROPERTIES FIXTURES_REQUIRED consumer_bin)
