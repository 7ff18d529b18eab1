find_package(Qt6 REQUIRED COMPONENTS Widgets)
target_link_libraries(${_n} PRIVATE veltrio_sdk Qt6::Widgets)
