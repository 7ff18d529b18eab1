# The answers live in the front-end library.
target_link_libraries(fuzz_answers PRIVATE veltrio_sdk)
