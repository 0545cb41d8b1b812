#pragma once
// Media types of answers and the consumers that decode each of them.
#include <string>
#include <string_view>

#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

// parseMediaType lower-cases the type and drops parameters; failures read like
// "mime: no media type". selectConsumer fails with "parse content type: %s" or
// "no consumer: %q" (the whole header value quoted).
Result<std::string> parseMediaType(std::string_view contentType);
const Consumer* consumerFor(std::string_view mediaType);
Result<const Consumer*> selectConsumer(std::string_view contentType);

}  // namespace sdk::openapi
