#include "sdk/schema/codec.h"

namespace sdk::schema {

sdk::core::Result<Value> decodeMsgpack(std::string_view, const Type&) { return sdk::core::fail("msgpack: not implemented"); }
sdk::core::Result<std::string> encodeMsgpack(const Value&, const Type&) { return sdk::core::fail("msgpack: not implemented"); }
sdk::core::Result<Value> decodeJSON(std::string_view, const Type&, bool) { return sdk::core::fail("json: not implemented"); }
sdk::core::Result<std::string> encodeJSON(const Value&) { return sdk::core::fail("json: not implemented"); }
sdk::core::Result<Value> decodeFlatmap(const std::map<std::string, std::string>&, const Type&) {
  return sdk::core::fail("flatmap: not implemented");
}

}  // namespace sdk::schema
