find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(${_n} PRIVATE veltrio_jsonconfig nlohmann_json::nlohmann_json)
