# Model decoding of outside bytes (answer payloads).
if(TARGET drelm_api)
  drelm_add_fuzzer(fuzz_api_models ${CMAKE_CURRENT_LIST_DIR}/api_fuzz.cpp)
  target_link_libraries(fuzz_api_models PRIVATE drelm_api)
endif()
