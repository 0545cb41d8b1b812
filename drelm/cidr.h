#pragma once
// The address arithmetic of the machine's network settings.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace drelm {

// An address with the prefix length of its CIDR text, as parsed (not masked to the network).
struct ParsedCIDR {
  std::array<uint8_t, 16> bytes{};  // IPv4: the first four
  bool v4 = false;
  int prefix = 0;
};

// "a.b.c.d/n" or an IPv6 address and "/n"; fails with "invalid CIDR address: %s".
sdk::core::Result<ParsedCIDR> parseCIDR(std::string_view text);
// Like parseCIDR, but a bare address without "/n" is accepted as well (with a full prefix).
sdk::core::Result<ParsedCIDR> parseAddressOrCIDR(std::string_view text);
// The address in its usual text form (dotted quad, or compressed lower-case IPv6).
std::string formatIP(const ParsedCIDR& a);
// The address part of "addr/nn" (the text unchanged when it has no "/").
std::string_view bareAddress(std::string_view addressOrCIDR);
// The first host address of an IPv4 private network ("10.5.0.0/16" gives "10.5.0.1"). Fails for
// text that is not CIDR, with "non ipv4 address %v" for IPv6, and for a prefix of 31 or 32,
// which leaves no room for a gateway.
sdk::core::Result<std::string> firstHostAddress(std::string_view privateNetwork);

}  // namespace drelm
