# Installs the build into a fresh prefix, then configures, builds and runs a
# host against the installed package with the installed resources.
if(NOT VELTRIO_INSTALL)
  return()
endif()
include(GNUInstallDirs)
set(_prefix ${CMAKE_CURRENT_BINARY_DIR}/installed-prefix)
set(_dir ${CMAKE_CURRENT_BINARY_DIR}/installed-build)
add_test(NAME installed_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${_prefix} ${_dir})
add_test(NAME installed_install
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${_prefix})
add_test(NAME installed_configure
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/installed -B ${_dir}
          -DCMAKE_PREFIX_PATH=${_prefix} -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
          -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
add_test(NAME installed_build COMMAND ${CMAKE_COMMAND} --build ${_dir} -j 4)
set_tests_properties(installed_configure PROPERTIES
  ENVIRONMENT "PKG_CONFIG_PATH=${_prefix}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set_tests_properties(installed_clean PROPERTIES FIXTURES_SETUP installed_clean)
set_tests_properties(installed_install PROPERTIES
  FIXTURES_REQUIRED installed_clean FIXTURES_SETUP installed_prefix)
set_tests_properties(installed_configure PROPERTIES
  FIXTURES_REQUIRED installed_prefix FIXTURES_SETUP installed_cfg)
set_tests_properties(installed_build PROPERTIES
  FIXTURES_REQUIRED installed_cfg FIXTURES_SETUP installed_bin)
foreach(_host host_cmake host_pkgconfig)
  add_test(NAME installed_${_host} COMMAND ${_dir}/${_host})
  set_tests_properties(installed_${_host} PROPERTIES FIXTURES_REQUIRED installed_bin
    ENVIRONMENT "${VELTRIO_TEST_ENV}")
endforeach()

# The installed program, on the installed resources.
add_test(NAME installed_program COMMAND ${_prefix}/${CMAKE_INSTALL_BINDIR}/veltrio kinds)
set_tests_properties(installed_program PROPERTIES FIXTURES_REQUIRED installed_prefix
  ENVIRONMENT "${VELTRIO_TEST_ENV};VELTRIO_RESOURCES=${_prefix}/${CMAKE_INSTALL_DATADIR}/veltrio/resources"
  PASS_REGULAR_EXPRESSION "AADHAAR")
