// Answer bodies and headers come from the network: the dump masks and the content-type parser
// must take any bytes without crashing or reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/openapi/redact.h"
#include "sdk/openapi/request_build.h"
#include "sdk/openapi/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto masked = sdk::openapi::maskJSON(in);
  if (masked.size() > in.size() * 9 + 16) __builtin_trap();
  (void)sdk::openapi::maskQuery(in);
  (void)sdk::openapi::selectConsumer(in);
  (void)sdk::openapi::statusMessage(in, 404);
  return 0;
}
