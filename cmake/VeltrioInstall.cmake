# Installation: the libraries, their headers (include/veltrio/<subsystem>/),
# the resource folder (share/veltrio/resources), the `veltrio` program, the
# CMake package (find_package(Veltrio), targets Veltrio::<name>) and veltrio.pc.
# Included once every subsystem has been added, so it sees all their targets.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELTRIO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Veltrio CACHE STRING
    "Where the CMake package of Veltrio is installed (relative to the prefix)")
set(_veltrio_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/veltrio)

# Libraries in dependency order; the ones not built here are skipped.
set(_veltrio_libs)
foreach(_name jsonconfig spelling engine platform sdk)
  if(TARGET veltrio_${_name})
    list(APPEND _veltrio_libs veltrio_${_name})
    set_target_properties(veltrio_${_name} PROPERTIES EXPORT_NAME ${_name})
  endif()
endforeach()
# Static libraries carry their private links (the sanitizer runtime among them).
set_target_properties(veltrio_options PROPERTIES EXPORT_NAME options)

install(TARGETS ${_veltrio_libs} veltrio_options EXPORT VeltrioTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${_veltrio_include_dir})

foreach(_dir jsonconfig spelling engine platform VeltrioSDK)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${_dir})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${_dir}/ DESTINATION ${_veltrio_include_dir}/${_dir}
      FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/veltrio/resources OPTIONAL)

foreach(_program veltrio veltrio-pack-asset)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# What the libraries link, to find again on the consumer's side: Qt
# components, OpenSSL, zlib, threads, OpenMP and pkg-config modules.
set(_veltrio_links)
foreach(_t ${_veltrio_libs})
  get_target_property(_l ${_t} LINK_LIBRARIES)
  if(_l)
    list(APPEND _veltrio_links ${_l})
  endif()
endforeach()
list(REMOVE_DUPLICATES _veltrio_links)

# pkg-config modules of a PkgConfig::<PREFIX> target: the lower-case prefix,
# except where the modules are named otherwise.
set(_veltrio_pc_module_PCRE2 libpcre2-8)
set(_veltrio_pc_module_TESSERACT tesseract lept)
set(_veltrio_pc_module_LEPTONICA lept)

set(_qt_components)
set(_pc_requires)
set(_pc_flags)
set(_dependencies "")
foreach(_l ${_veltrio_links})
  if(_l MATCHES "^Qt6::([A-Za-z]+)$")
    list(APPEND _qt_components ${CMAKE_MATCH_1})
    list(APPEND _pc_requires Qt6${CMAKE_MATCH_1})
  elseif(_l MATCHES "^OpenSSL::(Crypto|SSL)$")
    string(APPEND _dependencies "find_dependency(OpenSSL)\n")
    if(CMAKE_MATCH_1 STREQUAL "SSL")
      list(APPEND _pc_requires libssl)
    endif()
    list(APPEND _pc_requires libcrypto)
  elseif(_l STREQUAL "ZLIB::ZLIB")
    string(APPEND _dependencies "find_dependency(ZLIB)\n")
    list(APPEND _pc_requires zlib)
  elseif(_l STREQUAL "Threads::Threads")
    string(APPEND _dependencies "find_dependency(Threads)\n")
    list(APPEND _pc_flags -pthread)
  elseif(_l MATCHES "^OpenMP::OpenMP_(C|CXX)$")
    string(APPEND _dependencies "find_dependency(OpenMP COMPONENTS ${CMAKE_MATCH_1})\n")
    list(APPEND _pc_flags -fopenmp)
  elseif(_l MATCHES "^PkgConfig::(.+)$")
    set(_prefix ${CMAKE_MATCH_1})
    set(_modules ${_veltrio_pc_module_${_prefix}})
    if(NOT _modules)
      string(TOLOWER ${_prefix} _modules)
    endif()
    list(JOIN _modules " " _module_list)
    string(APPEND _dependencies
      "if(NOT TARGET PkgConfig::${_prefix})\n"
      "  pkg_check_modules(${_prefix} REQUIRED QUIET IMPORTED_TARGET ${_module_list})\n"
      "endif()\n")
    list(APPEND _pc_requires ${_modules})
  endif()
endforeach()
if(_qt_components)
  list(REMOVE_DUPLICATES _qt_components)
  list(JOIN _qt_components " " _qt_list)
  string(PREPEND _dependencies "find_dependency(Qt6 COMPONENTS ${_qt_list})\n")
endif()
if(_dependencies MATCHES "pkg_check_modules")
  string(PREPEND _dependencies "find_dependency(PkgConfig)\n")
endif()
set(VELTRIO_PACKAGE_DEPENDENCIES "${_dependencies}")

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VeltrioConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/VeltrioConfig.cmake
  INSTALL_DESTINATION ${VELTRIO_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/VeltrioConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(EXPORT VeltrioTargets NAMESPACE Veltrio:: DESTINATION ${VELTRIO_INSTALL_CMAKEDIR})
install(FILES ${PROJECT_BINARY_DIR}/package/VeltrioConfig.cmake
              ${PROJECT_BINARY_DIR}/package/VeltrioConfigVersion.cmake
        DESTINATION ${VELTRIO_INSTALL_CMAKEDIR})

# veltrio.pc, relocatable: the prefix is found from the file's own folder.
set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${_pc_dir})
  set(VELTRIO_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH _up /prefix/${_pc_dir} /prefix)
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(VELTRIO_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
foreach(_var LIBDIR INCLUDEDIR DATADIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${_var}})
    set(VELTRIO_PC_${_var} ${CMAKE_INSTALL_${_var}})
  else()
    set(VELTRIO_PC_${_var} "\${prefix}/${CMAKE_INSTALL_${_var}}")
  endif()
endforeach()
set(VELTRIO_PC_LIBS "")
set(_reversed ${_veltrio_libs})
list(REVERSE _reversed)
foreach(_t ${_reversed})
  string(APPEND VELTRIO_PC_LIBS " -l${_t}")
endforeach()
if(VELTRIO_SANITIZE)
  list(APPEND _pc_flags -fsanitize=address,undefined)
endif()
list(REMOVE_DUPLICATES _pc_flags)
foreach(_flag ${_pc_flags})
  string(APPEND VELTRIO_PC_LIBS " ${_flag}")
endforeach()
list(REMOVE_DUPLICATES _pc_requires)
list(JOIN _pc_requires " " VELTRIO_PC_REQUIRES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/veltrio.pc.in ${PROJECT_BINARY_DIR}/package/veltrio.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/veltrio.pc DESTINATION ${_pc_dir})
