// DynamicValue decoding against a schema's type: never a crash, and what decodes re-encodes to
// a value that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sdk/schema/codec.h"
#include "sdk/schema/internal.h"
#include "sdk/schema/resource.h"

namespace {

using namespace sdk::schema;

// Built once and returned by reference, so runs after the first do not pay for it. The type mixes
// scalars, a map, lists and a set, with blocks nested in both a list and a set.
const Type& fuzzType() {
  static const Type t = [] {
    // Used at two depths: in the top-level disks, and in the disks inside each nested block.
    SchemaMap inner = {
        {"size", {.Type = TypeInt, .Optional = true}},
        {"name", {.Type = TypeString, .Optional = true}},
        {"tags", {.Type = TypeSet, .Optional = true, .Elem = Schema{.Type = TypeString}}}};
    SchemaMap m = {
        {"id", {.Type = TypeString, .Computed = true}},
        {"flag", {.Type = TypeBool, .Optional = true}},
        {"ratio", {.Type = TypeFloat, .Optional = true}},
        {"labels", {.Type = TypeMap, .Optional = true}},
        {"ids", {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
        {"disks", {.Type = TypeList, .Optional = true, .Elem = Resource{.Schema = inner}}},
        {"nested",
         {.Type = TypeSet,
          .Optional = true,
          .Elem = Resource{.Schema = {{"disks",
                                       {.Type = TypeList,
                                        .Optional = true,
                                        .Elem = Resource{.Schema = inner}}}}}}},
    };
    return coreTypeOf(m);
  }();
  return t;
}

// Expects a value that was decoded against fuzzType(). Such a value has to encode, so a failure
// here aborts instead of counting as refused input.
void roundTrip(const Value& v) {
  auto enc = encodeMsgpack(v, fuzzType());
  if (!enc) std::abort();
  auto again = decodeMsgpack(*enc, fuzzType());
  if (!again || !(*again == v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The same bytes are tried in both wire forms, and refusal by either is normal. What JSON yields
  // is also checked through msgpack.
  if (auto v = decodeMsgpack(in, fuzzType())) roundTrip(*v);
  if (auto v = decodeJSON(in, fuzzType(), true)) roundTrip(*v);
  return 0;
}
