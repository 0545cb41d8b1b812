#pragma once
// The start-up contract with Terraform's plugin client: magic cookie, protocol negotiation,
// listener port range and the one-line handshake. Pure functions over the environment's texts.
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace sdk::plugin {

inline constexpr const char* kMagicCookieKey = "TF_PLUGIN_MAGIC_COOKIE";
inline constexpr std::string_view kMagicCookieValue =
    "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";
inline constexpr int kCoreProtocolVersion = 1;
inline constexpr int kProtocolVersion = 5;

// What a user who runs the binary by hand reads on standard error.
inline constexpr std::string_view kNotExecutableNotice =
    "This binary is a plugin. These are not meant to be executed directly.\n"
    "Please execute the program that consumes these plugins, which will\n"
    "load any plugins automatically\n";

bool magicCookieMatches(std::optional<std::string_view> value);

// PLUGIN_PROTOCOL_VERSIONS: the versions the client speaks, comma separated. Absent or empty
// means the client takes what the plugin offers.
sdk::core::Result<int> negotiateProtocolVersion(std::optional<std::string_view> clientVersions);

struct PortRange {
  int min = 0;
  int max = 0;
};

// PLUGIN_MIN_PORT / PLUGIN_MAX_PORT. No range (any free port) unless both are set; "0" for both
// also means any port. Malformed or inverted bounds are an error.
sdk::core::Result<std::optional<PortRange>> parsePortRange(std::optional<std::string_view> min,
                                                           std::optional<std::string_view> max);

// Standard base64 without padding (Go's RawStdEncoding).
std::string base64Raw(std::string_view bytes);

// "1|5|tcp|127.0.0.1:<port>|grpc|<cert>\n"; certDer empty without mutual TLS.
std::string handshakeLine(int port, std::string_view certDer);

}  // namespace sdk::plugin
