# Model decoding of outside bytes (answer payloads). The target compiles the generated models that
# api_fuzz.cpp includes, and those they use, instead of linking the whole generated client: it
# builds in seconds and relinks only when one of its models changes. The client is generated
# while CMake configures (swagger/CMakeLists.txt), so the files are there.
if(TARGET drelm_api)
  set(_api_fuzz ${CMAKE_CURRENT_LIST_DIR}/api_fuzz.cpp)
  file(STRINGS ${_api_fuzz} _api_fuzz_models REGEX "^#include \"swagger/generated/models/[a-z0-9_]+\\.h\"")
  list(TRANSFORM _api_fuzz_models REPLACE "^#include \"swagger/generated/models/([a-z0-9_]+)\\.h\".*" "\\1")
  list(JOIN _api_fuzz_models "," _api_fuzz_models)
  execute_process(
    COMMAND ${DRELM_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/apigen/apigen.py
            --root ${PROJECT_SOURCE_DIR}/swagger/api.json --areas ${PROJECT_SOURCE_DIR}/swagger/api
            --out ${PROJECT_BINARY_DIR}/swagger/generated --model-sources ${_api_fuzz_models}
    OUTPUT_VARIABLE _api_fuzz_sources
    ERROR_VARIABLE _api_fuzz_error
    RESULT_VARIABLE _api_fuzz_result)
  if(NOT _api_fuzz_result EQUAL 0)
    message(FATAL_ERROR "fuzz_api_models: ${_api_fuzz_error}")
  endif()
  # Another model included there changes the list.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_api_fuzz})
  drelm_add_fuzzer(fuzz_api_models ${_api_fuzz} ${_api_fuzz_sources})
  target_include_directories(fuzz_api_models PRIVATE ${PROJECT_BINARY_DIR})
  target_link_libraries(fuzz_api_models PRIVATE sdk_openapi sdk_core)
endif()
