# The runtime's readers of outside text: the dump masks and the content-type parser.
drelm_add_fuzzer(fuzz_runtime_text ${CMAKE_CURRENT_LIST_DIR}/fuzz_runtime_text.cpp)
target_link_libraries(fuzz_runtime_text PRIVATE sdk_openapi)
