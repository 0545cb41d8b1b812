#include "sdk/schema/codec.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using namespace sdk::schema;

Type diskType() {
  return Type::object(
      {{"size", Type::number()}, {"name", Type::string()}, {"boot", Type::boolean()}});
}

Type stateType() {
  return Type::object({
      {"id", Type::string()},
      {"count", Type::number()},
      {"ratio", Type::number()},
      {"enabled", Type::boolean()},
      {"tags", Type::map(Type::string())},
      {"ids", Type::set(Type::number())},
      {"names", Type::list(Type::string())},
      {"disks", Type::list(diskType())},
  });
}

Value disk(int64_t size, std::string name) {
  return Value::object(diskType(), {{"size", size}, {"name", std::move(name)}, {"boot", false}});
}

Value num(std::string_view text) { return Value(*Number::parse(text)); }

struct RoundTrip {
  const char* name;
  Value value;
  Type type;
  bool json;  // JSON cannot carry unknowns
};

std::vector<RoundTrip> roundTrips() {
  Type t = stateType();
  return {
      {"string", Value("héllo \"x\"\n"), Type::string(), true},
      {"empty string", Value(""), Type::string(), true},
      {"bool", Value(true), Type::boolean(), true},
      {"int64 max", Value(std::numeric_limits<int64_t>::max()), Type::number(), true},
      {"int64 min", Value(std::numeric_limits<int64_t>::min()), Type::number(), true},
      {"small negative", Value(-33), Type::number(), true},
      {"float 0.1", Value(0.1), Type::number(), true},
      {"float 1e300", Value(1e300), Type::number(), true},
      {"decimal 0.1", num("0.1"), Type::number(), true},
      {"decimal 1e300", num("1e300"), Type::number(), true},
      {"big integer", num("123456789012345678901234567890"), Type::number(), true},
      {"uint64 above int64", num("18446744073709551615"), Type::number(), true},
      {"null string", Value::null(Type::string()), Type::string(), true},
      {"unknown number", Value::unknown(Type::number()), Type::number(), false},
      {"null object", Value::null(t), t, true},
      {"unknown list", Value::unknown(Type::list(diskType())), Type::list(diskType()), false},
      {"object",
       Value::object(t, {{"id", "42"},
                         {"count", 3},
                         {"ratio", 0.5},
                         {"enabled", Value::null(Type::boolean())},
                         {"tags", Value::map(Type::string(), {{"env", "prod"}, {"a b", ""}})},
                         {"ids", Value::set(Type::number(), {1, 2, 3})},
                         {"names", Value::list(Type::string(), {"a", "b"})},
                         {"disks", Value::list(diskType(), {disk(10, "boot"), disk(0, "")})}}),
       t, true},
      {"object with unknowns",
       Value::object(
           t, {{"id", Value::unknown(Type::string())},
               {"count", 3},
               {"ratio", Value::null(Type::number())},
               {"enabled", true},
               {"tags", Value::null(Type::map(Type::string()))},
               {"ids", Value::unknown(Type::set(Type::number()))},
               {"names", Value::list(Type::string(), {})},
               {"disks",
                Value::list(diskType(),
                            {Value::object(diskType(), {{"size", Value::unknown(Type::number())},
                                                        {"name", "x"},
                                                        {"boot", true}})})}}),
       t, false},
      {"long list", Value::list(Type::number(), ValueList(70000, Value(1))),
       Type::list(Type::number()), true},
      {"long string", Value(std::string(70000, 'x')), Type::string(), true},
  };
}

TEST(Codec, RoundTripsThroughMsgpackAndJSON) {
  for (const auto& c : roundTrips()) {
    SCOPED_TRACE(c.name);
    auto enc = encodeMsgpack(c.value, c.type);
    ASSERT_TRUE(enc) << enc.error().text();
    auto dec = decodeMsgpack(*enc, c.type);
    ASSERT_TRUE(dec) << dec.error().text();
    EXPECT_TRUE(*dec == c.value);
    if (!c.json) continue;
    auto js = encodeJSON(c.value);
    ASSERT_TRUE(js) << js.error().text();
    auto back = decodeJSON(*js, c.type);
    ASSERT_TRUE(back) << back.error().text() << " in " << *js;
    EXPECT_TRUE(*back == c.value) << *js;
  }
}

TEST(Codec, NumbersKeepTheirExactForm) {
  // A decimal that no float64 holds travels as text, as Terraform sends it.
  auto enc = encodeMsgpack(num("0.1"), Type::number());
  ASSERT_TRUE(enc);
  EXPECT_EQ(*enc, std::string("\xa3"
                              "0.1"));
  EXPECT_EQ(*encodeJSON(num("123456789012345678901234567890")), "123456789012345678901234567890");
  EXPECT_EQ(*encodeJSON(Value(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(*encodeJSON(Value(0.1)), "0.1");
  EXPECT_EQ(*encodeJSON(num("+.5e-3")), "0.5e-3");
}

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(Codec, AcceptsEveryMsgpackNumberForm) {
  double d = 2.5;
  uint64_t bits = 0;
  std::memcpy(&bits, &d, 8);
  std::string f64 = "\xcb";
  for (int i = 7; i >= 0; --i) f64 += static_cast<char>((bits >> (8 * i)) & 0xff);
  struct Case {
    std::string in;
    Value want;
  } cases[] = {
      {bytes({0x05}), Value(5)},
      {bytes({0xff}), Value(-1)},
      {bytes({0xcc, 0xff}), Value(255)},
      {bytes({0xcd, 0x01, 0x00}), Value(256)},
      {bytes({0xce, 0x00, 0x01, 0x00, 0x00}), Value(65536)},
      {bytes({0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), num("18446744073709551615")},
      {bytes({0xd0, 0x80}), Value(-128)},
      {bytes({0xd1, 0x80, 0x00}), Value(-32768)},
      {bytes({0xd2, 0x80, 0x00, 0x00, 0x00}), Value(-2147483648LL)},
      {bytes({0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}), Value(std::numeric_limits<int64_t>::min())},
      {bytes({0xca, 0x40, 0x20, 0x00, 0x00}), Value(2.5)},
      {f64, Value(2.5)},
      {bytes({0xa2, '4', '2'}), Value(42)},
      {bytes({0xa5, '1', 'e', '+', '2', '0'}), num("1e+20")},
  };
  for (const auto& c : cases) {
    auto v = decodeMsgpack(c.in, Type::number());
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_TRUE(*v == c.want) << c.want.asString();
  }
}

TEST(Codec, UnknownExtensionsIncludingRefinedReadAsUnknown) {
  for (const auto& in : {bytes({0xd4, 0x00, 0x00}), bytes({0xc7, 0x03, 0x0c, 0x81, 0x01, 0xc3}),
                         bytes({0xd5, 0x0c, 0x01, 0x02})}) {
    auto v = decodeMsgpack(in, Type::string());
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_FALSE(v->isKnown());
  }
}

TEST(Codec, BadInputIsAnErrorNamingThePath) {
  Type t = Type::object({{"disks", Type::list(diskType())}, {"name", Type::string()}});
  auto obj = [](std::string body, int n) {
    return std::string(1, static_cast<char>(0x80 | n)) + body;
  };
  std::string disksKey = bytes({0xa5}) + "disks";
  std::string nameKey = bytes({0xa4}) + "name";
  std::string goodDisk = obj(bytes({0xa4}) + "boot" + bytes({0xc2}) + nameKey + bytes({0xa1, 'x'}) +
                                 bytes({0xa4}) + "size" + bytes({0x01}),
                             3);
  std::string badDisk = obj(bytes({0xa4}) + "boot" + bytes({0xc2}) + nameKey + bytes({0xa1, 'x'}) +
                                bytes({0xa4}) + "size" + bytes({0xa1, 'x'}),
                            3);
  struct Case {
    const char* name;
    std::string in;
    const char* want;
  } cases[] = {
      {"empty", "", "msgpack: unexpected end of data"},
      {"wrong type at depth",
       obj(disksKey + bytes({0x92}) + goodDisk + badDisk + nameKey + bytes({0xc0}), 2),
       "msgpack: .disks[1].size: number is required"},
      {"missing attribute", obj(nameKey + bytes({0xc0}), 1),
       "msgpack: an object with 2 attributes is required (1 given)"},
      {"unknown attribute", obj(nameKey + bytes({0xc0}) + bytes({0xa3}) + "zzz" + bytes({0xc0}), 2),
       "msgpack: .zzz: unsupported attribute"},
      {"duplicate attribute", obj(nameKey + bytes({0xc0}) + nameKey + bytes({0xc0}), 2),
       "msgpack: .name: duplicate attribute"},
      {"truncated string", obj(disksKey + bytes({0xc0}) + nameKey + bytes({0xa5, 'a'}), 2),
       "msgpack: .name: string is required"},
      {"forged array length",
       obj(disksKey + bytes({0xdd, 0xff, 0xff, 0xff, 0xff}) + nameKey + bytes({0xc0}), 2),
       "msgpack: .disks: a list is required"},
      {"forged map length", bytes({0xdf, 0xff, 0xff, 0xff, 0xff}),
       "msgpack: an object is required"},
      {"not an object", bytes({0x91, 0xc0}), "msgpack: an object is required"},
      {"trailing bytes", obj(nameKey + bytes({0xc0}) + disksKey + bytes({0xc0}), 2) + bytes({0xc0}),
       "msgpack: extra data after the value"},
      {"other extension", bytes({0xd4, 0x05, 0x00}), "msgpack: unsupported extension type 5"},
      {"forged extension length", bytes({0xc9, 0xff, 0xff, 0xff, 0xff, 0x00}),
       "msgpack: unexpected end of data"},
  };
  for (const auto& c : cases) {
    auto v = decodeMsgpack(c.in, t);
    ASSERT_FALSE(v) << c.name;
    EXPECT_EQ(v.error().text(), c.want) << c.name;
  }
}

TEST(Codec, ObjectAttributesReadInAnyOrder) {
  // Terraform writes attributes in name order; any other order reads the same, and a name
  // given twice is refused wherever the second one comes.
  Type t = Type::object({{"a", Type::string()}, {"b", Type::number()}, {"c", Type::boolean()}});
  auto key = [](char k) { return bytes({0xa1, k}); };
  std::string a = key('a') + bytes({0xa1, 'x'}), b = key('b') + bytes({0x07}),
              c = key('c') + bytes({0xc3});
  auto obj = [](const std::string& body) { return bytes({0x83}) + body; };
  auto want = decodeMsgpack(obj(a + b + c), t);
  ASSERT_TRUE(want) << want.error().text();
  for (const auto& in : {obj(c + b + a), obj(b + a + c), obj(a + c + b)}) {
    auto v = decodeMsgpack(in, t);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_TRUE(*v == *want);
  }
  struct Case {
    std::string in;
    const char* want;
  } refused[] = {
      {obj(b + a + b), "msgpack: .b: duplicate attribute"},
      {obj(a + c + a), "msgpack: .a: duplicate attribute"},
  };
  for (const auto& r : refused) {
    auto v = decodeMsgpack(r.in, t);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text(), r.want);
  }
}

TEST(Codec, DeeplyNestedInputFailsWithoutRecursingPastTheType) {
  std::string deep(200000, '\x91');
  EXPECT_FALSE(decodeMsgpack(deep, Type::list(Type::list(Type::string()))));
  std::string json(200000, '[');
  EXPECT_FALSE(decodeJSON(json, Type::list(Type::string())));
}

TEST(Codec, JSONStrictAndLenient) {
  Type t = Type::object({{"a", Type::string()}, {"b", Type::number()}});
  EXPECT_EQ(decodeJSON(R"({"a":"x","b":1,"gone":true})", t).error().text(),
            "json: .gone: unsupported attribute");
  EXPECT_EQ(decodeJSON(R"({"a":"x"})", t).error().text(), "json: .b: attribute is missing");
  EXPECT_EQ(decodeJSON(R"({"a":[1],"b":1})", t).error().text(), "json: .a: string is required");
  auto v = decodeJSON(R"({"a":"x","gone":{"deep":[1,2]}})", t, true);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)["a"].asString(), "x");
  EXPECT_TRUE((*v)["b"].isNull());
  EXPECT_FALSE(decodeJSON(R"({"a":"x"} {"a":"y"})", t, true));
  EXPECT_FALSE(decodeJSON(R"({"a":"x")", t, true));
}

// Primitives of another JSON type convert as Terraform's JSON decoding converts them; anything
// else is refused at its path.
TEST(Codec, JSONConvertsPrimitivesAsTerraformDoes) {
  struct Case {
    std::string json;
    Type type;
    Value want;       // null: refused
    std::string err;  // the refusal's text
  } cases[] = {
      {R"("true")", Type::boolean(), Value(true), ""},
      {R"("false")", Type::boolean(), Value(false), ""},
      {R"("1")", Type::boolean(), Value(true), ""},
      {R"("0")", Type::boolean(), Value(false), ""},
      {"false", Type::boolean(), Value(false), ""},
      {R"("True")", Type::boolean(), Value(),
       R"(json: .x: bool is required; to convert from string, use lowercase "true")"},
      {R"("FALSE")", Type::boolean(), Value(),
       R"(json: .x: bool is required; to convert from string, use lowercase "false")"},
      {R"("yes")", Type::boolean(), Value(), "json: .x: bool is required"},
      {R"("")", Type::boolean(), Value(), "json: .x: bool is required"},
      {"1", Type::boolean(), Value(), "json: .x: bool is required"},
      {"5", Type::string(), Value("5"), ""},
      {"-5.50", Type::string(), Value("-5.50"), ""},  // the number's text as written
      {"1e3 ", Type::string(), Value("1e3"), ""},
      {"true", Type::string(), Value("true"), ""},
      {"false", Type::string(), Value("false"), ""},
      {"{}", Type::string(), Value(), "json: .x: string is required"},
      {"1abc", Type::string(), Value(), "json: .x: malformed number"},
      {"01", Type::string(), Value(), "json: .x: malformed number"},
      {"1.", Type::string(), Value(), "json: .x: malformed number"},
      {"-", Type::string(), Value(), "json: .x: malformed number"},
      {"1e+", Type::string(), Value(), "json: .x: malformed number"},
      {"-0.5E-7", Type::string(), Value("-0.5E-7"), ""},
      {R"("12")", Type::number(), Value(12), ""},
      {R"("1.5e1")", Type::number(), Value(15), ""},
      {R"("twelve")", Type::number(), Value(), "json: .x: number is required"},
      {"true", Type::number(), Value(), "json: .x: number is required"},
  };
  for (const auto& c : cases) {
    Type t = Type::object({{"x", c.type}});
    auto v = decodeJSON(fmt::format(R"({{"x":{}}})", c.json), t);
    if (c.want.isNull()) {
      ASSERT_FALSE(v) << c.json;
      EXPECT_EQ(v.error().text(), c.err) << c.json;
      continue;
    }
    ASSERT_TRUE(v) << c.json << ": " << v.error().text();
    EXPECT_TRUE((*v)["x"] == c.want) << c.json << " read as " << (*v)["x"].asString();
    EXPECT_TRUE((*v)["x"].type() == c.type) << c.json;
  }
  // Inside collections too, and in the lenient decoding of a prior state.
  Type t = Type::object({{"m", Type::map(Type::string())}, {"l", Type::list(Type::boolean())}});
  auto v = decodeJSON(R"({"m":{"a":1,"b":true},"l":["1",false,"false"],"gone":1})", t, true);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)["m"]["a"].asString(), "1");
  EXPECT_EQ((*v)["m"]["b"].asString(), "true");
  EXPECT_TRUE((*v)["l"] == Value::list(Type::boolean(), {Value(true), Value(false), Value(false)}));
  EXPECT_EQ(decodeJSON(R"({"m":{},"l":["no"]})", t, true).error().text(),
            "json: .l[0]: bool is required");
}

TEST(Codec, FlatmapState) {
  Type t = Type::object({{"id", Type::string()},
                         {"count", Type::number()},
                         {"on", Type::boolean()},
                         {"tags", Type::map(Type::string())},
                         {"names", Type::list(Type::string())},
                         {"disks", Type::list(diskType())},
                         {"ids", Type::set(Type::number())},
                         {"none", Type::list(Type::string())}});
  std::map<std::string, std::string> m = {
      {"id", "7"},           {"count", "12"},           {"on", "true"},   {"tags.%", "1"},
      {"tags.env", "prod"},  {"names.#", "11"},         {"disks.#", "1"}, {"disks.0.size", "10"},
      {"disks.0.name", "b"}, {"disks.0.boot", "false"}, {"ids.#", "2"},   {"ids.1234", "5"},
      {"ids.99", "6"},
  };
  for (int i = 0; i < 11; ++i) m[fmt::format("names.{}", i)] = fmt::format("n{}", i);
  auto v = decodeFlatmap(m, t);
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ((*v)["count"].asInt(), 12);
  EXPECT_TRUE((*v)["on"].asBool());
  EXPECT_EQ((*v)["tags"]["env"].asString(), "prod");
  ASSERT_EQ((*v)["names"].size(), 11u);
  EXPECT_EQ((*v)["names"].asList()[10].asString(), "n10");  // numeric order, not text order
  EXPECT_EQ((*v)["disks"].asList()[0]["size"].asInt(), 10);
  EXPECT_EQ((*v)["ids"].size(), 2u);
  EXPECT_TRUE((*v)["none"].isNull());
  EXPECT_FALSE(decodeFlatmap({{"count", "x"}}, t));
}

TEST(Codec, TypeNotation) {
  Type t = Type::object(
      {{"a", Type::list(Type::number())}, {"b", Type::map(Type::set(Type::boolean()))}});
  EXPECT_EQ(t.json(), R"(["object",{"a":["list","number"],"b":["map",["set","bool"]]}])");
  auto back = Type::parseJSON(t.json());
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_TRUE(*back == t);
  EXPECT_EQ(Type::string().json(), "\"string\"");
  EXPECT_FALSE(Type::parseJSON(R"(["tuple","x"])"));
}

}  // namespace

namespace {
TEST(Values, SetsDropDuplicatesAndCompareUnordered) {
  using namespace sdk::schema;
  Value a = Value::set(Type::number(), {1, 2, Value(2.0), 3});
  EXPECT_EQ(a.size(), 3u);
  EXPECT_TRUE(a == Value::set(Type::number(), {3, 1, 2}));
  EXPECT_FALSE(a == Value::set(Type::number(), {3, 1, 4}));
  ValueList many;
  for (int i = 0; i < 200000; ++i) many.push_back(Value(i % 1000));
  EXPECT_EQ(Value::set(Type::number(), many).size(), 1000u);  // linear, not quadratic
}
}  // namespace
