// Answer bodies and headers come from the network: the dump masks, the cut of a shown text and
// the content-type parser must take any bytes without crashing or reading out of bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/format.h"
#include "sdk/openapi/media.h"
#include "sdk/openapi/redact.h"
#include "sdk/openapi/request_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto masked = sdk::openapi::maskJSON(in);
  if (masked.size() > in.size() * 9 + 16) __builtin_trap();
  // A token the request sent, quoted back somewhere in the body.
  const std::vector<std::string> sent = {std::string(in.substr(0, std::min<size_t>(size, 12)))};
  if (sdk::openapi::maskBody(in, {}, sent).size() > in.size() * 9 + 16) __builtin_trap();
  if (sdk::core::cutText(in, size / 2).size() > size / 2 + 48) __builtin_trap();
  (void)sdk::openapi::maskQuery(in);
  // An address from the environment (a proxy, the refresh URL): its user information masked.
  (void)sdk::openapi::maskURL(in);
  (void)sdk::openapi::userinfoSecrets(in);
  (void)sdk::openapi::selectConsumer(in);
  (void)sdk::openapi::statusMessage(in, 404);
  return 0;
}
