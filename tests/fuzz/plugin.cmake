# The plugin host's readers of what its environment hands it: PLUGIN_CLIENT_CERT, the protocol
# versions and the port range, and the log-record encoder over arbitrary log lines.
drelm_add_fuzzer(fuzz_plugin_env ${CMAKE_CURRENT_LIST_DIR}/plugin_env_fuzz.cpp)
target_link_libraries(fuzz_plugin_env PRIVATE sdk_plugin)
