# Token and refresh-URL parsing of outside text.
drelm_add_fuzzer(fuzz_jwt ${CMAKE_CURRENT_LIST_DIR}/iam_jwt_fuzz.cpp)
target_link_libraries(fuzz_jwt PRIVATE iam)
