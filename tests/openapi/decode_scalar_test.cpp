// What a read of a scalar field leaves: the error text, whole, for each kind of bad value, and
// what every field holds after a null or a failed read. The texts are the decoder's as it read a
// value's JSON type first: a read that tries the typed getter first must end the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/openapi/json_codec.h"
#include "sdk/openapi/model.h"

namespace {

namespace so = sdk::openapi;

// A record with a field of every scalar kind, each holding a value before the read, so that
// what a read leaves in it shows.
struct Row {
  std::string S = "kept";
  int64_t I{7};
  int32_t I32{8};
  double D{2.5};
  bool B{true};
  std::optional<int64_t> OI = 9;
  std::vector<int64_t> LI{3};
  std::shared_ptr<Row> R;
  static const so::ModelInfo& info();
};
const so::ModelInfo& Row::info() {
  static constexpr so::FieldInfo kFields[] = {
      so::field<&Row::S>("s", "S", 0),       so::field<&Row::I>("i", "I", 0),
      so::field<&Row::I32>("i32", "I32", 0), so::field<&Row::D>("d", "D", 0),
      so::field<&Row::B>("b", "B", 0),       so::field<&Row::OI>("oi", "OI", 0),
      so::field<&Row::LI>("li", "LI", 0),    so::field<&Row::R>("r", "R", 0)};
  static constexpr auto kInfo = so::modelInfo("Row", kFields);
  return kInfo;
}

TEST(DecodeScalar, TextsAndWhatFieldsHold) {
  struct Case {
    const char* json;
    const char* error;  // "ok" when the read succeeds
    const char* after;  // the record, written back
  } cases[] = {
      {R"({"i":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":nul})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":true})", R"(json: cannot unmarshal bool into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":tru})", R"(json: cannot unmarshal bool into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":"1"})", R"(json: cannot unmarshal string into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":1.0})", R"(json: cannot unmarshal number 1.0 into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":-0})", "ok",
       R"({"s":"kept","i":0,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":1e2})", R"(json: cannot unmarshal number 1e2 into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":9223372036854775807})", "ok",
       R"({"s":"kept","i":9223372036854775807,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":9223372036854775808})",
       R"(json: cannot unmarshal number 9223372036854775808 into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":-9223372036854775809})",
       R"(json: cannot unmarshal number -9223372036854775809 into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":01})", R"(json: cannot unmarshal number 01 into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":-})", R"(json: cannot unmarshal number - into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":[]})", R"(json: cannot unmarshal array into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i":{}})", R"(json: cannot unmarshal object into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i32":2147483647})", "ok",
       R"({"s":"kept","i":7,"i32":2147483647,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i32":2147483648})",
       R"(json: cannot unmarshal number 2147483648 into field Row.i32 of type int32)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i32":-2147483649})",
       R"(json: cannot unmarshal number -2147483649 into field Row.i32 of type int32)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i32":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"i32":1.5})", R"(json: cannot unmarshal number 1.5 into field Row.i32 of type int32)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":-0})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":-0,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":1e400})", R"(json: cannot unmarshal number 1e400 into field Row.d of type float64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":1e-400})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":0,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":9223372036854775808})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":9223372036854775808,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":"1"})", R"(json: cannot unmarshal string into field Row.d of type float64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":true})", R"(json: cannot unmarshal bool into field Row.d of type float64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":1.})", R"(json: cannot unmarshal number 1. into field Row.d of type float64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":-})", R"(json: cannot unmarshal number - into field Row.d of type float64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"d":nul})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":nul})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":nulll})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":tru})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":truex})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":fals})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":false})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":false,"oi":9,"li":[3],"r":null})"},
      {R"({"b":0})", R"(json: cannot unmarshal number into field Row.b of type bool)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"b":"true"})", R"(json: cannot unmarshal string into field Row.b of type bool)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":nul})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":true})", R"(json: cannot unmarshal bool into field Row.s of type string)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":1})", R"(json: cannot unmarshal number into field Row.s of type string)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":"a\u00e9"})", "ok",
       R"({"s":"aé","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":"\x"})", R"(json: Problem while parsing a string)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":"\uD800"})", "ok",
       R"({"s":"�","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"s":[]})", R"(json: cannot unmarshal array into field Row.s of type string)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"oi":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":null,"li":[3],"r":null})"},
      {R"({"oi":nul})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"oi":"1"})", R"(json: cannot unmarshal string into field Row.oi of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":0,"li":[3],"r":null})"},
      {R"({"oi":1.0})", R"(json: cannot unmarshal number 1.0 into field Row.oi of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":0,"li":[3],"r":null})"},
      {R"({"oi":5})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":5,"li":[3],"r":null})"},
      {R"({"li":[null]})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[0],"r":null})"},
      {R"({"li":[1,null,2]})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[1,0,2],"r":null})"},
      {R"({"li":[1.0]})", R"(json: cannot unmarshal number 1.0 into field Row.li of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[0],"r":null})"},
      {R"({"li":["1"]})", R"(json: cannot unmarshal string into field Row.li of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[0],"r":null})"},
      {R"({"li":[nul]})", R"(json: The JSON element does not have the requested type.)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[0],"r":null})"},
      {R"({"li":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[],"r":null})"},
      {R"({"r":null})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null})"},
      {R"({"r":{}})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":{"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null}})"},
      {R"({"r":{"i":null}})", "ok",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":{"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null}})"},
      {R"({"r":{"i":"x"}})", R"(json: cannot unmarshal string into field Row.i of type int64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":{"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null}})"},
      {R"({"r":{"d":1e400}})",
       R"(json: cannot unmarshal number 1e400 into field Row.d of type float64)",
       R"({"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":{"s":"kept","i":7,"i32":8,"d":2.5,"b":true,"oi":9,"li":[3],"r":null}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Row row;
    auto r = so::decodeJSON(so::EmbeddedOf<Row>::info, &row, c.json);
    EXPECT_EQ(r ? std::string("ok") : r.error().text(), c.error);
    std::string out;
    ASSERT_TRUE(so::encodeJSON(so::EmbeddedOf<Row>::info, &row, out, false).has_value());
    EXPECT_EQ(out, c.after);
  }
}

}  // namespace
