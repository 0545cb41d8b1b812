// Configuration mistakes the framework refuses before any callback runs: numbers an integer
// attribute cannot hold, and values for attributes only the provider sets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sdk/schema/codec.h"
#include "sdk/schema/grpc_provider.h"
#include "sdk/schema/internal.h"
#include "test_env.h"

namespace {

using namespace sdk::schema;
namespace pl = sdk::protocol;
using sdk::core::Result;

// seen: what the crate's check last saw.
std::shared_ptr<Provider> boxProvider(std::shared_ptr<std::optional<ValueMap>> seen) {
  // The schemas below are test data: the tables in the tests rely on their exact flags, limits and
  // defaults, so changing an attribute here can turn a refusal into an acceptance or add a second
  // diagnostic. The one provider setting takes its default from the environment, with 120 as the
  // fallback when the variable is not set.
  auto p = std::make_shared<Provider>();
  p->Schema = {
      {"timeout",
       {.Type = TypeInt,
        .Optional = true,
        .DefaultFunc = EnvDefaultFunc("SCHEMA_TEST_TIMEOUT_VAR", 120)}},
  };
  // The integer type appears here as a plain attribute, as a list, set and map element, and inside
  // a block, because a refusal words its message and path differently in each place. "label" is
  // both optional and computed, so a configuration may set it; "serial", "host" and "slot" are
  // computed only.
  p->ResourcesMap["box"] = Resource{
      .Schema =
          {
              {"count", {.Type = TypeInt, .Optional = true}},
              {"pin", {.Type = TypeInt, .Optional = true, .Sensitive = true}},
              {"sizes", {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
              {"ids", {.Type = TypeSet, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
              {"limits", {.Type = TypeMap, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
              {"label", {.Type = TypeString, .Optional = true, .Computed = true}},
              {"serial", {.Type = TypeInt, .Computed = true}},
              {"host", {.Type = TypeString, .Computed = true}},
              {"part",
               {.Type = TypeList,
                .Optional = true,
                .Elem = Resource{.Schema = {{"size", {.Type = TypeInt, .Required = true}},
                                            {"slot", {.Type = TypeInt, .Computed = true}}}}}},
          },
      .Create = [](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        d.SetId("b1");
        return {};
      },
  };
  // Checks of its own over the configuration alone; what the last one saw.
  p->ResourcesMap["crate"] = Resource{
      .Schema =
          {
              {"a", {.Type = TypeInt, .Optional = true}},
              {"b", {.Type = TypeInt, .Optional = true}},
              {"size", {.Type = TypeInt, .Optional = true, .Default = 5}},
          },
      .ValidateRawResourceConfig = [seen](const RawConfig& c) -> Result<void> {
        *seen = ValueMap{{"a", c.Get("a")}, {"b", c.Get("b")}, {"size", c.Get("size")}};
        Value a = c.Get("a");
        // The order matters: an unknown or null value holds no integer, so both are ruled out
        // before asInt reads it.
        if (a.isKnown() && !a.isNull() && a.asInt() == 0)
          return sdk::core::fail(diag::attributeProblem({{PathStep::Kind::Attr, "a", 0}},
                                                        "\"a\" cannot be 0", "Give 1 or more."));
        // An unknown "a" does not count as null here. A configuration with "a" unknown and "b"
        // unset therefore passes, since "a" may still turn out to be set.
        if (a.isNull() && c.Get("b").isNull())
          return sdk::core::fail("\"a\" or \"b\" should be set");
        return {};
      },
  };
  // The other refusals of the schema, each about one attribute.
  p->ResourcesMap["rack"] = Resource{
      .Schema =
          {
              {"name", {.Type = TypeString, .Required = true}},
              {"left", {.Type = TypeString, .Optional = true, .ConflictsWith = {"right"}}},
              {"right", {.Type = TypeString, .Optional = true}},
              {"slots",
               {.Type = TypeList,
                .Optional = true,
                .Elem = Schema{.Type = TypeInt},
                .MaxItems = 2,
                .MinItems = 1}},
              {"zone",
               {.Type = TypeString,
                .Optional = true,
                .DefaultFunc = []() -> Result<Value> { return sdk::core::fail("no zone today"); }}},
              {"shelf",
               {.Type = TypeList,
                .Optional = true,
                .Elem = Resource{.Schema = {{"depth", {.Type = TypeInt, .Required = true}},
                                            {"bins",
                                             {.Type = TypeList,
                                              .Optional = true,
                                              .Elem = Schema{.Type = TypeString},
                                              .MaxItems = 1}}}},
                .MaxItems = 2}},
          },
  };
  return p;
}

// Parses from text so that digits a double would round, such as 9223372036854775807, arrive
// exactly, and so that a spelling such as 25e-1 can be expected back in the message. The result is
// dereferenced unchecked: the text must be a valid number.
Value num(std::string_view text) { return Value(*Number::parse(text)); }

// Flattens a path into one string that a table can hold: the steps "part", 1, "slot" become
// .part[1].slot, and a map key becomes .limits["cpu"]. An absent path gives "(none)", which keeps
// it apart from a path that is present but has no steps.
std::string pathText(const std::optional<pl::AttributePath>& p) {
  if (!p) return "(none)";
  std::string out;
  for (const auto& s : *p) {
    switch (s.kind) {
      case pl::AttributePathStep::Kind::AttributeName:
        out += "." + s.name;
        break;
      case pl::AttributePathStep::Kind::ElementKeyString:
        out += "[\"" + s.name + "\"]";
        break;
      case pl::AttributePathStep::Kind::ElementKeyInt:
        out += "[" + std::to_string(s.index) + "]";
        break;
    }
  }
  return out;
}

// GoogleTest builds a new fixture object for each test, so the provider, the server and the record
// of the crate's check start afresh every time.
class ConfigMistakes : public ::testing::Test {
 protected:
  // The members initialize in the order they are declared and each later one uses an earlier one:
  // the provider's check captures this pointer, the server wraps the provider, and the type is
  // derived from the schema. Keep that order.
  std::shared_ptr<std::optional<ValueMap>> crateSaw = std::make_shared<std::optional<ValueMap>>();
  std::shared_ptr<Provider> provider = boxProvider(crateSaw);
  std::unique_ptr<pl::ProviderServer> server = newProviderServer(provider);
  SchemaMap schema = withImplicitId(provider->ResourcesMap["box"].Schema);
  Type type = coreTypeOf(schema);

  // The configuration as Terraform sends it: what it was given, typed but not converted to
  // the attributes' schema (a fraction stays a fraction), the rest null, unset blocks empty.
  pl::DynamicValue config(const Type& t, const SchemaMap& m, const ValueMap& attrs) {
    // The loop walks the type's attributes, not the given ones, so a misspelt name in attrs is
    // dropped without any failure and the case would test a different configuration. The type must
    // be derived from the same schema map, because m.at looks up each attribute that was not
    // given.
    ValueMap full;
    for (const auto& [k, at] : t.attributes()) {
      auto it = attrs.find(k);
      if (it != attrs.end()) {
        auto c = convert(it->second, at);
        EXPECT_TRUE(c) << k << ": " << c.error().text();
        // A failed conversion has already been recorded by the expectation above; a null stands in
        // so that the object still has every attribute its type names and can be encoded.
        full.emplace(k, c ? *c : Value::null(at));
      } else {
        full.emplace(k, isNestedBlock(m.at(k)) ? Value::list(at.element(), {}) : Value::null(at));
      }
    }
    pl::DynamicValue out;
    out.msgpack = *encodeMsgpack(Value::object(t, std::move(full)), t);
    return out;
  }
  // Sends one configuration through the server's own request, encoded as the protocol carries it,
  // so the tests judge the diagnostics Terraform would receive. The implicit id is added first,
  // which is what lets a case try to set "id".
  Diagnostics validate(const ValueMap& attrs, const std::string& typeName = "box") {
    pl::ValidateResourceTypeConfigRequest req;
    req.typeName = typeName;
    SchemaMap m = withImplicitId(provider->ResourcesMap[typeName].Schema);
    req.config = config(coreTypeOf(m), m, attrs);
    return server->validateResourceTypeConfig(req).diagnostics;
  }
};

// One configuration and the single diagnostic it should give. With an empty summary the detail and
// path are not looked at; with a summary given, an empty detail means the diagnostic's detail must
// be empty too.
struct Mistake {
  const char* name;
  ValueMap attrs;
  const char* summary;  // empty: accepted
  const char* detail;
  const char* path;
};

// d is the refusal c names, or no diagnostic at all where it names none.
void expectRefusal(const Diagnostics& d, const Mistake& c) {
  if (*c.summary == '\0') {
    // The streamed message is evaluated only when the expectation fails, that is when d has an
    // entry, so d[0] is not read from an empty list.
    EXPECT_TRUE(d.empty()) << d[0].summary << ": " << d[0].detail;
    return;
  }
  // Guards the d[0] reads below. A failed ASSERT returns from this helper alone, so the calling
  // loop goes on to its next case.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].severity, pl::Diagnostic::Severity::Error);
  EXPECT_EQ(d[0].summary, c.summary);
  EXPECT_EQ(d[0].detail, c.detail);
  EXPECT_EQ(pathText(d[0].attribute), c.path);
}

// The closing check expects four diagnostics: one for "count", two for the elements 0.5 and 1.5 of
// "sizes", and one for "host".
TEST_F(ConfigMistakes, RefusedAtValidationNamingTheAttributeAndValue) {
  const char* kInt = "Invalid integer value";
  const char* kComputed = "Value for a computed attribute";
  // Being whole decides, not the spelling: 25e1 is 250 and passes, 25e-1 is 2.5 and is refused. A
  // whole number outside 64 bits, such as 1e300, gets the message that names the range instead.
  // Set elements have no index, so their path stops at .ids, while a list element adds its
  // position. For the sensitive "pin" the message leaves the value out.
  const std::vector<Mistake> cases = {
      {"whole number", {{"count", 2}}, "", "", ""},
      {"whole number written as a float", {{"count", 2.0}}, "", "", ""},
      {"whole number with an exponent", {{"count", num("25e1")}}, "", "", ""},
      {"64-bit limits",
       {{"sizes", ValueList{num("-9223372036854775808"), num("9223372036854775807")}}},
       "",
       "",
       ""},
      {"fraction", {{"count", 1.5}}, kInt, "\"count\" must be a whole number, got 1.5.", ".count"},
      {"fraction under one",
       {{"count", -0.25}},
       kInt,
       "\"count\" must be a whole number, got -0.25.",
       ".count"},
      {"fraction with an exponent",
       {{"count", num("25e-1")}},
       kInt,
       "\"count\" must be a whole number, got 25e-1.",
       ".count"},
      {"float past 64 bits",
       {{"count", 1e300}},
       kInt,
       "\"count\" must be a whole number from -9223372036854775808 to 9223372036854775807, got "
       "1e+300.",
       ".count"},
      {"decimal past 64 bits",
       {{"count", num("18446744073709551616")}},
       kInt,
       "\"count\" must be a whole number from -9223372036854775808 to 9223372036854775807, got "
       "18446744073709551616.",
       ".count"},
      {"one below the 64-bit range",
       {{"count", num("-9223372036854775809")}},
       kInt,
       "\"count\" must be a whole number from -9223372036854775808 to 9223372036854775807, got "
       "-9223372036854775809.",
       ".count"},
      {"sensitive fraction, value kept out",
       {{"pin", 12.5}},
       kInt,
       "\"pin\" must be a whole number.",
       ".pin"},
      {"list element",
       {{"sizes", ValueList{1, 2.5}}},
       kInt,
       "element 1 of \"sizes\" must be a whole number, got 2.5.",
       ".sizes[1]"},
      {"set element",
       {{"ids", ValueList{2.5}}},
       kInt,
       "each element of \"ids\" must be a whole number, got 2.5.",
       ".ids"},
      {"map element",
       {{"limits", ValueMap{{"cpu", 0.5}}}},
       kInt,
       "element \"cpu\" of \"limits\" must be a whole number, got 0.5.",
       ".limits[\"cpu\"]"},
      {"inside a block",
       {{"part", ValueList{ValueMap{{"size", 1.5}}}}},
       kInt,
       "\"size\" must be a whole number, got 1.5.",
       ".part[0].size"},
      {"optional computed attribute may be set", {{"label", "mine"}}, "", "", ""},
      {"computed integer",
       {{"serial", 7}},
       kComputed,
       "The argument \"serial\" is computed by the provider and cannot be set in the "
       "configuration: remove it.",
       ".serial"},
      {"computed text",
       {{"host", "my-host"}},
       kComputed,
       "The argument \"host\" is computed by the provider and cannot be set in the configuration: "
       "remove it.",
       ".host"},
      {"implicit id",
       {{"id", "b1"}},
       kComputed,
       "The argument \"id\" is computed by the provider and cannot be set in the configuration: "
       "remove it.",
       ".id"},
      {"computed attribute inside a block",
       {{"part", ValueList{ValueMap{{"size", 1}}, ValueMap{{"size", 2}, {"slot", 3}}}}},
       kComputed,
       "The argument \"slot\" is computed by the provider and cannot be set in the configuration: "
       "remove it.",
       ".part[1].slot"},
      {"unknown values wait until known",
       {{"count", Value::unknown(Type::number())},
        {"host", Value::unknown(Type::string())},
        {"sizes", ValueList{Value::unknown(Type::number())}}},
       "",
       "",
       ""},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure reported in this iteration, including those raised
    // inside the helper.
    SCOPED_TRACE(c.name);
    expectRefusal(validate(c.attrs), c);
  }
  // Every mistake of one configuration is reported, not only the first.
  EXPECT_EQ(validate({{"count", 1.5}, {"sizes", ValueList{0.5, 1.5}}, {"host", "h"}}).size(), 4u);
}

// Every refusal of the schema names the attribute it is about, inside a block too, so that
// Terraform shows that attribute's line, never the block's first one.
TEST_F(ConfigMistakes, EveryRefusalPointsAtItsAttribute) {
  // "zone" is given because its default fails: without it, every case would gain a second
  // diagnostic and miss the expected count of one. The last case leaves it out on purpose.
  ValueMap named = {{"name", "r1"}, {"zone", "z1"}};
  // Works on a copy of the base attributes, so one case cannot leak into the next; an extra with
  // the same name replaces the base value.
  auto with = [&](ValueMap extra) {
    ValueMap m = named;
    for (auto& [k, v] : extra) m.insert_or_assign(k, v);
    return m;
  };
  // An empty "slots" list is a given value with 0 items and falls short of the minimum of 1,
  // whereas "slots" left unset is null and passes, as the first case shows. Only "left" declares
  // the conflict, and the refusal is placed there. Block indexes count from 0, so the second shelf
  // is .shelf[1].
  const std::vector<Mistake> cases = {
      {"all given", named, "", "", ""},
      {"missing required argument",
       {{"zone", "z1"}},
       "Missing required argument",
       "The argument \"name\" is required, but no definition was found.",
       ".name"},
      {"conflicting arguments", with({{"left", "l"}, {"right", "r"}}),
       "Conflicting configuration arguments", "\"left\": conflicts with right", ".left"},
      {"too many list items", with({{"slots", ValueList{1, 2, 3}}}), "Too many list items",
       "Attribute supports 2 item maximum, but config has 3 declared.", ".slots"},
      {"not enough list items", with({{"slots", ValueList{}}}), "Not enough list items",
       "Attribute requires 1 item minimum, but config has only 0 declared.", ".slots"},
      {"too many blocks",
       with({{"shelf",
              ValueList{ValueMap{{"depth", 1}}, ValueMap{{"depth", 2}}, ValueMap{{"depth", 3}}}}}),
       "Too many list items", "Attribute supports 2 item maximum, but config has 3 declared.",
       ".shelf"},
      {"missing inside a block",
       with({{"shelf", ValueList{ValueMap{{"depth", 1}}, ValueMap{{"bins", ValueList{"a"}}}}}}),
       "Missing required argument",
       "The argument \"depth\" is required, but no definition was found.", ".shelf[1].depth"},
      {"too many items inside a block",
       with({{"shelf", ValueList{ValueMap{{"depth", 1}, {"bins", ValueList{"a", "b"}}}}}}),
       "Too many list items", "Attribute supports 1 item maximum, but config has 2 declared.",
       ".shelf[0].bins"},
      {"integer inside a block", with({{"shelf", ValueList{ValueMap{{"depth", 0.5}}}}}),
       "Invalid integer value", "\"depth\" must be a whole number, got 0.5.", ".shelf[0].depth"},
      {"a default that fails", {{"name", "r1"}}, "default of \"zone\": no zone today", "", ".zone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRefusal(validate(c.attrs, "rack"), c);
  }
}

// A resource's own checks see the configuration as written: a default not filled in, a value
// still unknown as unknown. Their refusal keeps its text, and its attribute and detail where it
// names them; they never run on what the schema already refused.
TEST_F(ConfigMistakes, ResourceChecksSeeTheConfigurationAsWritten) {
  auto& seen = *crateSaw;
  Value unknown = Value::unknown(Type::number());
  struct Case {
    Mistake mistake;
    // Whether the resource's own check is expected to have run, which is separate from whether the
    // configuration is accepted: "a" = 0 is refused by that check, "a" = 1.5 before it.
    bool checked;
  };
  const std::vector<Case> cases = {
      {{"one of the two", {{"b", 2}}, "", "", ""}, true},
      {{"neither", {}, "\"a\" or \"b\" should be set", "", "(none)"}, true},
      {{"with its attribute", {{"a", 0}}, "\"a\" cannot be 0", "Give 1 or more.", ".a"}, true},
      {{"unknown", {{"a", unknown}}, "", "", ""}, true},
      {{"refused by the schema first",
        {{"a", 1.5}},
        "Invalid integer value",
        "\"a\" must be a whole number, got 1.5.",
        ".a"},
       false},
  };
  for (const auto& [c, checked] : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the record left by the case before would make the last case look as if the
    // check had run.
    seen.reset();
    expectRefusal(validate(c.attrs, "crate"), c);
    EXPECT_EQ(seen.has_value(), checked);
    // An empty record is right for the case the schema refuses; dereferencing it below would be
    // undefined.
    if (!seen) continue;
    EXPECT_TRUE((*seen)["size"].isNull()) << "the check saw the default";
    // Null counts as known, so an "a" that was not given is expected to be known. The count test
    // comes first and keeps at from being asked for a missing key.
    EXPECT_EQ((*seen)["a"].isKnown(), c.attrs.count("a") == 0 || c.attrs.at("a").isKnown());
  }
}

// A value known only once another object is applied reaches the plan unvalidated: the plan
// refuses it before the create could cut it off.
TEST_F(ConfigMistakes, PlanRefusesWhatValidationCouldNotSee) {
  pl::PlanResourceChangeRequest req;
  req.typeName = "box";
  // A null prior state means the object does not exist yet, so this plan is for a create.
  req.priorState.msgpack = *encodeMsgpack(Value::null(type), type);
  req.config = config(type, schema, {{"count", 1.5}});
  req.proposedNewState = req.config;
  auto r = server->planResourceChange(req);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].detail, "\"count\" must be a whole number, got 1.5.");
  // The refusal comes with no planned state, so there is nothing to hand on to an apply.
  EXPECT_TRUE(r.plannedState.msgpack.empty());

  // The same request with only the value changed, 2 for 1.5, must plan cleanly; this ties the
  // refusal above to the fraction and not to how the request is built.
  req.config = config(type, schema, {{"count", 2}});
  req.proposedNewState = req.config;
  EXPECT_TRUE(server->planResourceChange(req).diagnostics.empty());
}

TEST_F(ConfigMistakes, ProviderIntegerFromBlockOrEnvironment) {
  // The provider's own schema gets no implicit id, so the type and the map passed to config both
  // come from it unchanged.
  Type pt = coreTypeOf(provider->Schema);
  auto prepare = [&](const ValueMap& attrs) {
    pl::PrepareProviderConfigRequest req;
    req.config = config(pt, provider->Schema, attrs);
    return server->prepareProviderConfig(req);
  };
  auto r = prepare({{"timeout", 2.5}});
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].detail, "\"timeout\" must be a whole number, got 2.5.");
  EXPECT_EQ(pathText(r.diagnostics[0].attribute), ".timeout");

  // A default is what a user wrote too: cut off, it would be a timeout nobody asked for.
  setenv("SCHEMA_TEST_TIMEOUT_VAR", "2.5", 1);
  // "timeout" is left out, so its default is used. The provider was built before the variable was
  // set, so these results depend on the variable being read during each call.
  r = prepare({});
  setenv("SCHEMA_TEST_TIMEOUT_VAR", "1e30", 1);
  auto big = prepare({});
  setenv("SCHEMA_TEST_TIMEOUT_VAR", "30", 1);
  auto fine = prepare({});
  setenv("SCHEMA_TEST_TIMEOUT_VAR", "soon", 1);
  auto text = prepare({});
  // All four responses are collected before the next ASSERT, so a failing one cannot return early
  // and leave the variable set for later tests.
  unsetenv("SCHEMA_TEST_TIMEOUT_VAR");
  // Read as the same number in the block reads, the default named as such.
  const std::vector<std::pair<pl::PrepareProviderConfigResponse*, const char*>> refused = {
      {&r, "default of \"timeout\" must be a whole number, got 2.5."},
      {&big,
       "default of \"timeout\" must be a whole number from -9223372036854775808 to "
       "9223372036854775807, got 1e30."},
  };
  // The number is quoted as the variable spelled it, 1e30, and the path is the attribute's even
  // though the value did not come from the block.
  for (const auto& [got, detail] : refused) {
    ASSERT_EQ(got->diagnostics.size(), 1u);
    EXPECT_EQ(got->diagnostics[0].summary, "Invalid integer value");
    EXPECT_EQ(got->diagnostics[0].detail, detail);
    EXPECT_EQ(pathText(got->diagnostics[0].attribute), ".timeout");
  }
  // Text that is no number fails while the default is being read, so the reason sits in the
  // summary after the attribute's name, in the same form as a default function that fails by
  // itself.
  ASSERT_EQ(text.diagnostics.size(), 1u);
  EXPECT_EQ(text.diagnostics[0].summary,
            "default of \"timeout\": a number is required, got a text that is no number");
  EXPECT_EQ(pathText(text.diagnostics[0].attribute), ".timeout");
  ASSERT_TRUE(fine.diagnostics.empty()) << fine.diagnostics[0].summary;
  auto prepared = decodeMsgpack(fine.preparedConfig.msgpack, pt);
  ASSERT_TRUE(prepared);
  // The variable's text "30" comes back as the integer 30 in the prepared configuration: here
  // defaults are filled in, unlike in what a resource's own check is shown.
  EXPECT_EQ((*prepared)["timeout"].asInt(), 30);
}

}  // namespace
