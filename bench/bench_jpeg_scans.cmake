target_link_libraries(${_n} PRIVATE veltrio_platform)
