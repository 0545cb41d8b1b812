/*
 * Feeds arbitrary bytes to the plugin handshake's certificate, version and port-range parsers and
 * to the log formatter.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/plugin/handshake.h"
#include "sdk/plugin/log_record.h"
#include "sdk/plugin/tls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)sdk::plugin::parseCertificatePem(in);
  (void)sdk::plugin::negotiateProtocolVersion(in);
  // "10|20" is split into "10" and "20".
  size_t cut = in.find('|');
  if (cut != std::string_view::npos)
    (void)sdk::plugin::parsePortRange(in.substr(0, cut), in.substr(cut + 1));
  // Empty is tested apart: its size() - 1 wraps to npos, which find also returns.
  std::string record = sdk::plugin::formatLogRecord(in, {});
  // One record, one line, whatever the message held.
  if (record.empty() || record.find('\n') != record.size() - 1) __builtin_trap();
  return 0;
}
