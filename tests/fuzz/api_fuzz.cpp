// Decodes arbitrary bytes as answer payloads of the cloudspace models and, when that works,
// writes, validates and prints the result: nothing may crash, overflow or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/utf8.h"
#include "sdk/openapi/json_codec.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/create_cloudspace.h"
#include "swagger/generated/models/notification_config.h"

namespace {
template <class M>
void roundTrip(std::string_view in) {
  M m;
  if (!sdk::openapi::unmarshalBinary(m, in)) return;
  (void)m.MarshalBinary();
  (void)m.Validate(sdk::openapi::defaultFormats());
  (void)sdk::openapi::printValue(sdk::openapi::EmbeddedOf<M>::info, &m);
}

// A body decoded where it was read (as a typed response reads it) ends as a copy of the same
// bytes does.
void inPlaceAgrees(std::string_view in) {
  using drelm::api::models::Cloudspaces;
  std::string storage = '\0' + std::string(in) + std::string(sdk::openapi::kDecodeRoom, '\0');
  Cloudspaces copied, inPlace;
  auto a = sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<Cloudspaces>::info, &copied, in);
  auto b =
      sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<Cloudspaces>::info, &inPlace,
                               sdk::openapi::JsonInput::inPlace(storage.data() + 1, in.size()));
  if (a.has_value() != b.has_value()) std::abort();
  if (!a) {
    if (a.error().text() != b.error().text()) std::abort();
    return;
  }
  auto x = copied.MarshalBinary(), y = inPlace.MarshalBinary();
  if (x.has_value() != y.has_value() || (x && *x != *y)) std::abort();
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto r = sdk::core::decodeUtf8(s, i);
    if (r.cp < 0) return false;
    i += r.size;
  }
  return true;
}

// Whatever text arrived, what was read is valid UTF-8 (looked at without a frame per level:
// a value may be as deep as the decoder lets it).
void allTextValid(const sdk::openapi::JsonValue& top) {
  std::vector<const sdk::openapi::JsonValue*> pending{&top};
  while (!pending.empty()) {
    const auto& v = *pending.back();
    pending.pop_back();
    if (v.type() == sdk::openapi::JsonValue::Type::String && !validUtf8(v.text())) std::abort();
    for (const auto& item : v.items()) pending.push_back(&item);
    for (const auto& [key, member] : v.members()) {
      if (!validUtf8(key)) std::abort();
      pending.push_back(&member);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  roundTrip<drelm::api::models::CloudspaceInfoModel>(in);
  roundTrip<drelm::api::models::Cloudspaces>(in);
  roundTrip<drelm::api::models::CreateCloudspace>(in);
  // A record that holds itself: as deep as the input goes, and freed again.
  roundTrip<drelm::api::models::NotificationConfig>(in);
  inPlaceAgrees(in);
  sdk::openapi::JsonValue v;
  if (sdk::openapi::decodeJSON(sdk::openapi::typeOf<sdk::openapi::JsonValue>(), &v, in)) {
    allTextValid(v);
    // Written and read again, the value is the same.
    std::string out;
    if (!sdk::openapi::encodeJSON(sdk::openapi::typeOf<sdk::openapi::JsonValue>(), &v, out, true)) {
      std::abort();
    }
    sdk::openapi::JsonValue back;
    if (!sdk::openapi::decodeJSON(sdk::openapi::typeOf<sdk::openapi::JsonValue>(), &back, out) ||
        !(back == v)) {
      std::abort();
    }
  }
  return 0;
}
