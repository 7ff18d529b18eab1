# Shared compile settings for every Veltrio target.
add_library(veltrio_options INTERFACE)
target_compile_features(veltrio_options INTERFACE cxx_std_20)
target_compile_options(veltrio_options INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra>)
if(VELTRIO_SANITIZE)
  target_compile_options(veltrio_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(veltrio_options INTERFACE -fsanitize=address,undefined)
endif()

# Fuzzing: every library gets coverage instrumentation and the sanitizers;
# the fuzz targets themselves link libFuzzer (fuzz/CMakeLists.txt).
set(VELTRIO_FUZZING OFF)
if(VELTRIO_BUILD_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VELTRIO_FUZZING ON)
    target_compile_options(veltrio_options INTERFACE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
    target_link_options(veltrio_options INTERFACE -fsanitize=address,undefined)
  else()
    message(STATUS "VELTRIO_BUILD_FUZZ needs clang (compiler is ${CMAKE_CXX_COMPILER_ID}): "
                   "fuzz targets skipped")
  endif()
endif()

# veltrio_add_library(name dir [LINK deps...]): one library per subsystem,
# built from every source file of its folder.
function(veltrio_add_library name dir)
  cmake_parse_arguments(ARG "" "" "LINK;EXTRA_SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${_srcs} ${ARG_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE veltrio_options)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# veltrio_add_tests([QT] LINK deps...): one GoogleTest executable per
# test_*.cpp of the calling folder. QT tests get a main that makes the Qt
# application object (offscreen unless QT_QPA_PLATFORM says otherwise).
function(veltrio_add_tests)
  cmake_parse_arguments(ARG "QT" "" "LINK" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  set(_main GTest::gtest_main)
  if(ARG_QT)
    set(_main veltrio_qt_test_main)
  endif()
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    add_executable(${_n} ${_t})
    target_link_libraries(${_n} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock ${_main} veltrio_options)
    target_compile_definitions(${_n} PRIVATE
      VELTRIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      VELTRIO_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata")
    gtest_discover_tests(${_n} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${VELTRIO_TEST_ENV}")
  endforeach()
endfunction()

# Environment of every test: sanitizer options, Qt offscreen, and the leak
# suppressions for what system libraries (fontconfig, Qt plugins) keep.
set(VELTRIO_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "QT_QPA_PLATFORM=offscreen"
  "OMP_THREAD_LIMIT=1")
