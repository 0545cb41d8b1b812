# DynamicValue decoding (msgpack and JSON) against a schema's type.
drelm_add_fuzzer(fuzz_schema_decode ${CMAKE_CURRENT_LIST_DIR}/schema/decode_fuzz.cpp)
target_link_libraries(fuzz_schema_decode PRIVATE sdk_schema)
