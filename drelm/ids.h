#pragma once
// Identifiers and whole numbers as the platform hands them out: the identifier of a new object,
// resource identifiers that are decimal integers, and checked float-to-integer conversion.
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace drelm {

// The identifier of the object a create call has just made. Without one (an empty text, or 0
// for a platform integer) the object cannot be addressed: an error naming the resource, to be
// returned before any follow-up call and with nothing recorded.
sdk::core::Result<std::string> createdID(std::string_view resource, std::string id);
sdk::core::Result<int64_t> createdID(std::string_view resource, int64_t id);

// A resource identifier that holds a platform integer (decimal, optional sign). Fails as Go's
// strconv.ParseInt does: `strconv.ParseInt: parsing "x": invalid syntax`.
sdk::core::Result<int64_t> parseResourceID(std::string_view id);

// v with its fraction cut off; an error naming `what` when v is NaN or outside the int64 range.
sdk::core::Result<int64_t> truncateToInt(double v, std::string_view what);

}  // namespace drelm
