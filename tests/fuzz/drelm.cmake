# Import identifiers typed by the user. The parser needs only the schema framework, so the
# target compiles it directly instead of linking the whole provider.
if(TARGET sdk_schema)
  drelm_add_fuzzer(fuzz_import_id ${CMAKE_CURRENT_LIST_DIR}/drelm_import_fuzz.cpp
                   ${PROJECT_SOURCE_DIR}/drelm/import_state.cpp)
  target_link_libraries(fuzz_import_id PRIVATE sdk_schema)
  # The provider's headers without its library.
  target_include_directories(fuzz_import_id PRIVATE $<TARGET_PROPERTY:drelm_provider,INTERFACE_INCLUDE_DIRECTORIES>)
endif()
