// Decodes arbitrary bytes as answer payloads of the cloudspace models and, when that works,
// writes, validates and prints the result: nothing may crash, overflow or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/openapi/model.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/create_cloudspace.h"

namespace {
template <class M>
void roundTrip(std::string_view in) {
  M m;
  if (!sdk::openapi::unmarshalBinary(m, in)) return;
  (void)m.MarshalBinary();
  (void)m.Validate(sdk::openapi::defaultFormats());
  (void)sdk::openapi::printValue(sdk::openapi::EmbeddedOf<M>::info, &m);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  roundTrip<drelm::api::models::CloudspaceInfoModel>(in);
  roundTrip<drelm::api::models::Cloudspaces>(in);
  roundTrip<drelm::api::models::CreateCloudspace>(in);
  sdk::openapi::JsonValue v;
  if (sdk::openapi::decodeJSON(sdk::openapi::typeOf<sdk::openapi::JsonValue>(), &v, in)) {
    std::string out;
    (void)sdk::openapi::encodeJSON(sdk::openapi::typeOf<sdk::openapi::JsonValue>(), &v, out, true);
  }
  return 0;
}
