#pragma once
// Helpers every resource shares: the immutable-attribute guard, resource identifiers that are
// decimal integers, the "gone" test of a failed lookup, checked float-to-integer conversion and
// the address arithmetic of the machine's network settings.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drelm/client.h"
#include "sdk/core/error.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// Refuses a planned change of any of `keys` on an existing object with
// "cannot change %q value on existing resource", naming the first such key in list order.
// A new object (empty id) is never refused. Nor is a key whose prior value is null on an object
// that is still marked as imported: the read never fills some of these keys, so the first plan
// after an import may give them their configured values. Anywhere else a null prior value with
// a configured one is a change like any other: no update sends it.
sdk::core::Result<void> checkCustomizeDiffVars(const sdk::schema::ResourceDiff& diff,
                                               const std::vector<std::string>& keys);

// The import mark, in the object's private state: set on every object an import makes, cleared
// by the first apply of a plan for it (create or update), which stores the configured values.
void markImported(sdk::schema::ResourceData& d);
bool isMarkedImported(const sdk::schema::ResourceDiff& diff);
// The resource with its importer marking what it imports and its create and update clearing
// the mark (an update that does nothing else is added where it has none).
sdk::schema::Resource withImportMark(sdk::schema::Resource r);

// What the plan of an update marks as known only after the apply: the computed attributes the
// update will change (ResourceDiff::SetNewComputed).
using PlanComputedFunc = std::function<sdk::core::Result<void>(sdk::schema::ResourceDiff&)>;

// The plan-customisation function of a resource: the guard over its ordered immutable keys,
// then, for a plan the guard accepts, planComputed when given; context and client object are
// not used.
sdk::schema::CustomizeDiffFunc immutableAttributesGuard(std::vector<std::string> keys,
                                                        PlanComputedFunc planComputed = {});

// The identifier of the object a create call has just made. Without one (an empty text, or 0
// for a platform integer) the object cannot be addressed: an error naming the resource, to be
// returned before any follow-up call and with nothing recorded.
sdk::core::Result<std::string> createdID(std::string_view resource, std::string id);
sdk::core::Result<int64_t> createdID(std::string_view resource, int64_t id);

// The client object that the framework hands every callback as its meta.
sdk::core::Result<std::shared_ptr<drelmClient>> requireClient(const std::any& meta);

// A resource identifier that holds a platform integer (decimal, optional sign). Fails as Go's
// strconv.ParseInt does: `strconv.ParseInt: parsing "x": invalid syntax`.
sdk::core::Result<int64_t> parseResourceID(std::string_view id);

// True when err says the object is definitely gone (an API error with status 404). Any other
// failure says nothing about the object, and callers keep it.
bool isNotFound(const sdk::core::Error& err);

// v with its fraction cut off; an error naming `what` when v is NaN or outside the int64 range.
sdk::core::Result<int64_t> truncateToInt(double v, std::string_view what);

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
