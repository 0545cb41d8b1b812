# The schema framework's msgpack codec (compared with go-cty by bench/schema_codec.sh); the
# plan/apply figures come from bench/schema_plan.sh.
add_executable(schema_bench ${CMAKE_CURRENT_LIST_DIR}/schema_bench.cpp)
target_link_libraries(schema_bench PRIVATE sdk_schema benchmark::benchmark)
target_compile_options(schema_bench PRIVATE ${DRELM_WARNINGS})
