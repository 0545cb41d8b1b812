# The model codec: the 10 MB Cloudspaces decode (compared with Go by bench/api_decode.sh).
if(TARGET drelm_api)
  add_executable(api_bench ${CMAKE_CURRENT_LIST_DIR}/api_bench.cpp)
  target_link_libraries(api_bench PRIVATE drelm_api sdk_plugin benchmark::benchmark)
  target_compile_options(api_bench PRIVATE ${DRELM_WARNINGS})
endif()

# The peak memory per decoded machine row (compared with Go by bench/machine_rows.sh).
if(TARGET drelm_api)
  add_executable(machine_rows_bench ${CMAKE_CURRENT_LIST_DIR}/machine_rows.cpp)
  target_link_libraries(machine_rows_bench PRIVATE drelm_api sdk_plugin)
  target_compile_options(machine_rows_bench PRIVATE ${DRELM_WARNINGS})
endif()

# The floor of that decode: simdjson's On Demand parser visiting every field of the same
# document (printed by bench/api_decode.sh beside ours).
find_package(simdjson REQUIRED)
add_executable(decode_floor ${CMAKE_CURRENT_LIST_DIR}/decode_floor.cpp)
target_link_libraries(decode_floor PRIVATE simdjson::simdjson)
target_compile_options(decode_floor PRIVATE ${DRELM_WARNINGS})
