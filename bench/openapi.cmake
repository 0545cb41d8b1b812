# Client runtime: per-call overhead against the local HTTPS server, next to bare libcurl.
if(TARGET openapi_test_server)
  add_executable(bench_openapi ${CMAKE_CURRENT_LIST_DIR}/openapi_bench.cpp)
  target_link_libraries(bench_openapi PRIVATE sdk_openapi openapi_test_server benchmark::benchmark sdk_curl)
  target_compile_options(bench_openapi PRIVATE ${DRELM_WARNINGS})
endif()
