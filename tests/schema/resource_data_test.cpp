#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>

#include "sdk/schema/internal.h"
#include "sdk/schema/provider.h"
#include "test_env.h"

namespace {

using namespace sdk::schema;

std::shared_ptr<const SchemaMap> schema() {
  return std::make_shared<const SchemaMap>(withImplicitId({
      {"name", {.Type = TypeString, .Optional = true}},
      {"count", {.Type = TypeInt, .Optional = true}},
      {"ratio", {.Type = TypeFloat, .Optional = true}},
      {"flag", {.Type = TypeBool, .Optional = true}},
      {"gateway", {.Type = TypeBool, .Optional = true, .Default = true}},
      {"ids", {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
      {"tags", {.Type = TypeMap, .Optional = true}},
      {"disks",
       {.Type = TypeList,
        .Optional = true,
        .Elem = Resource{.Schema = {{"size", {.Type = TypeInt, .Optional = true}},
                                    {"name", {.Type = TypeString, .Optional = true}}}}}},
  }));
}

Value object(ValueMap m) {
  auto s = schema();
  auto c = convertForNode(SchemaNode{nullptr, s.get()}, Value(std::move(m)), false);
  EXPECT_TRUE(c) << c.error().text();
  return *c;
}

TEST(ResourceData, GetVariants) {
  ResourceData d(schema(), object({{"name", ""},
                                   {"count", 0},
                                   {"ratio", Value::unknown(Type::number())},
                                   {"ids", ValueList{Value(3), Value(4)}},
                                   {"disks", ValueList{ValueMap{{"size", 10}}}}}));
  struct Case {
    const char* key;
    Value get;
    bool ok;      // GetOk
    bool exists;  // GetOkExists
  } cases[] = {
      {"name", Value(""), false, true},   // empty text: present, but zero
      {"count", Value(0), false, true},   // 0 counts as present for get-if-present
      {"ratio", Value(0), false, false},  // unknown reads as zero and is absent
      {"flag", Value(false), false, false},
      {"gateway", Value(true), true, true},  // a declared default stands in for null
      {"ids.1", Value(4), true, true},
      {"ids.#", Value(2), true, true},
      {"disks.0.size", Value(10), true, true},
      {"disks.0.name", Value(""), false, false},
      {"disks.5.size", Value(0), false, false},
      {"nope", Value(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(d.Get(c.key) == c.get) << d.Get(c.key).asString();
    EXPECT_EQ(d.GetOk(c.key).has_value(), c.ok);
    EXPECT_EQ(d.GetOkExists(c.key).has_value(), c.exists);
  }
  // A nested block reads with every key of its schema.
  auto disk = d.Get("disks").asList().at(0).asMap();
  EXPECT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk.at("name").asString(), "");
}

// Every accessor that takes a key keeps the uses of one the schema does not declare, however
// deep the path goes wrong, and only those: the framework fails the call with them.
TEST(ResourceData, KeysTheSchemaLacksAreKept) {
  Value v = object({{"name", "a"}, {"ids", ValueList{Value(3)}}});
  struct Case {
    const char* what;
    std::function<void(ResourceData&)> use;
    std::vector<std::string> refused;
  };
  const std::vector<Case> cases = {
      {"declared keys",
       [](ResourceData& d) {
         (void)d.Get("name");
         (void)d.GetOk("disks.0.size");
         (void)d.GetOkExists("ids.#");
         (void)d.GetRaw("tags.env");
         (void)d.HasChange("ids.7");
         (void)d.GetChange("disks.#");
         (void)d.GetRawChange("gateway");
         (void)d.GetDefault("gateway");
         (void)d.Set("count", 1);
         (void)d.Set("id", "x");  // declared, but never a callback's to set
       },
       {}},
      {"Get", [](ResourceData& d) { (void)d.Get("nmae"); }, {"Get(\"nmae\")"}},
      {"GetOk", [](ResourceData& d) { (void)d.GetOk("nmae"); }, {"GetOk(\"nmae\")"}},
      {"GetOkExists",
       [](ResourceData& d) { (void)d.GetOkExists("nmae"); },
       {"GetOkExists(\"nmae\")"}},
      {"GetRaw", [](ResourceData& d) { (void)d.GetRaw("nmae"); }, {"GetRaw(\"nmae\")"}},
      {"HasChange", [](ResourceData& d) { (void)d.HasChange("nmae"); }, {"HasChange(\"nmae\")"}},
      {"HasChanges",
       [](ResourceData& d) {
         (void)d.HasChanges({"name", "nmae"});
       },
       {"HasChange(\"nmae\")"}},
      {"GetChange", [](ResourceData& d) { (void)d.GetChange("nmae"); }, {"GetChange(\"nmae\")"}},
      {"GetRawChange",
       [](ResourceData& d) { (void)d.GetRawChange("nmae"); },
       {"GetRawChange(\"nmae\")"}},
      {"GetDefault", [](ResourceData& d) { (void)d.GetDefault("nmae"); }, {"GetDefault(\"nmae\")"}},
      {"Set", [](ResourceData& d) { EXPECT_FALSE(d.Set("nmae", "a")); }, {"Set(\"nmae\")"}},
      {"a nested member",
       [](ResourceData& d) { (void)d.Get("disks.0.sise"); },
       {"Get(\"disks.0.sise\")"}},
      {"an index that is no number",
       [](ResourceData& d) { (void)d.Get("ids.first"); },
       {"Get(\"ids.first\")"}},
      {"a path into a text", [](ResourceData& d) { (void)d.Get("name.0"); }, {"Get(\"name.0\")"}},
      {"a count of a text", [](ResourceData& d) { (void)d.Get("name.#"); }, {"Get(\"name.#\")"}},
      {"each use once, in order",
       [](ResourceData& d) {
         (void)d.Get("b");
         (void)d.Get("a");
         (void)d.Get("b");
       },
       {"Get(\"b\")", "Get(\"a\")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResourceData d(schema(), v, v);
    c.use(d);
    EXPECT_EQ(d.refusedKeys(), c.refused);
    // A plan's view keeps them as well.
    ResourceDiff diff(d);
    EXPECT_EQ(diff.refusedKeys(), c.refused);
  }
  // The configuration as given, which a plan and a validation read, keeps them too.
  ResourceDiff diff(ResourceData(schema(), v, v), v);
  (void)diff.GetRawConfig("name");
  (void)diff.GetRawConfig("nmae");
  (void)diff.Get("count");
  (void)diff.Get("cuont");
  EXPECT_EQ(diff.refusedKeys(),
            (std::vector<std::string>{"Get(\"cuont\")", "GetRawConfig(\"nmae\")"}));
  // A validation's own RawConfig is read with Get, and its uses are named so.
  RawConfig raw(v, schema());
  EXPECT_TRUE(raw.Get("nmae").isNull());
  EXPECT_EQ(raw.Get("name").asString(), "a");
  EXPECT_EQ(raw.refusedKeys(), std::vector<std::string>{"Get(\"nmae\")"});
  // A record without a schema has nothing to check against.
  ResourceData none;
  (void)none.Get("nmae");
  EXPECT_TRUE(none.refusedKeys().empty());
}

// Each refused use is reported as the call the provider's code made, with what is wrong with
// it; a plan's own calls that take a key refuse one the schema lacks as the readers do.
TEST(ResourceData, ARefusalNamesTheCallAndItsFault) {
  Value v = object({{"name", "a"}});
  const std::string undeclared = " names no attribute of its schema";
  struct Case {
    const char* what;
    std::function<void(ResourceDiff&)> use;
    std::vector<std::string> refusals;
  } cases[] = {
      {"GetRawConfig with a key",
       [](ResourceDiff& d) { (void)d.GetRawConfig("nmae"); },
       {"GetRawConfig(\"nmae\")" + undeclared}},
      {"Get of the configuration",
       [](ResourceDiff& d) { (void)d.GetRawConfig().Get("nmae"); },
       {"GetRawConfig().Get(\"nmae\")" + undeclared}},
      {"GetRawConfig with a declared key",
       [](ResourceDiff& d) { (void)d.GetRawConfig("name"); },
       {}},
      {"SetNew",
       [](ResourceDiff& d) { EXPECT_FALSE(d.SetNew("nmae", "x")); },
       {"SetNew(\"nmae\")" + undeclared}},
      {"SetNewComputed",
       [](ResourceDiff& d) { EXPECT_FALSE(d.SetNewComputed("nmae")); },
       {"SetNewComputed(\"nmae\")" + undeclared}},
      {"ForceNew",
       [](ResourceDiff& d) { EXPECT_FALSE(d.ForceNew("nmae.0")); },
       {"ForceNew(\"nmae.0\")" + undeclared}},
      {"KeepInPlace",
       [](ResourceDiff& d) { EXPECT_FALSE(d.KeepInPlace("nmae")); },
       {"KeepInPlace(\"nmae\")" + undeclared}},
      {"declared, though not what the call takes",
       [](ResourceDiff& d) {
         EXPECT_FALSE(d.SetNew("name", "x"));
         EXPECT_FALSE(d.ForceNew("disks.0.size"));
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResourceDiff diff(ResourceData(schema(), v, v), v);
    c.use(diff);
    EXPECT_EQ(diff.refusals(), c.refusals);
    EXPECT_EQ(diff.refusedKeys().size(), c.refusals.size());
  }
  // GetDefault takes top-level keys: a nested one the schema declares is not said to be missing.
  ResourceData d(schema(), v, v);
  EXPECT_FALSE(d.GetDefault("disks.0.size"));
  EXPECT_FALSE(d.GetDefault("nmae"));
  EXPECT_EQ(d.refusals(), (std::vector<std::string>{
                              "GetDefault(\"disks.0.size\") names a nested attribute: GetDefault "
                              "takes top-level keys only",
                              "GetDefault(\"nmae\")" + undeclared}));
}

// A map's keys are the configuration's to choose, dots and all: a path to one the map holds
// names a declared attribute, reads its value and is no provider fault.
TEST(ResourceData, AMapKeyWithADotIsDeclared) {
  Value v = object({{"tags", ValueMap{{"example.com", Value("x")}, {"env", Value("prod")}}}});
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {{"tags.env", "prod"}, {"tags.example.com", "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ResourceData d(schema(), v, v);
    Value got = d.Get(c.key);
    EXPECT_TRUE(d.refusedKeys().empty()) << d.refusedKeys()[0];
    EXPECT_EQ(got.isNull() ? std::string("<null>") : got.asString(), c.want);
  }
}

// An Immutable mark holds only where a guard reads it, on a top-level attribute: one inside a
// block or on a list's element is refused, naming the type and the path, before anything runs.
TEST(InternalValidate, AnImmutableMarkBelowTheTopLevelIsRefused) {
  auto block = [](Schema member) {
    return Schema{.Type = TypeList,
                  .Optional = true,
                  .Elem = Resource{.Schema = {{"size", std::move(member)}}}};
  };
  struct Case {
    const char* what;
    Schema attr;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"top level", {.Type = TypeString, .Required = true, .Immutable = 1}, ""},
      {"unmarked block", block({.Type = TypeInt, .Optional = true}), ""},
      {"a block's member", block({.Type = TypeInt, .Optional = true, .Immutable = 1}),
       "thing: disks.size is marked Immutable"},
      {"a list's element",
       {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeInt, .Immutable = 1}},
       "thing: disks is marked Immutable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool dataSource : {false, true}) {
      Provider p;
      (dataSource ? p.DataSourcesMap : p.ResourcesMap)["thing"] =
          Resource{.Schema = {{"disks", c.attr}}};
      auto r = InternalValidate(p);
      if (c.refusal.empty()) {
        EXPECT_TRUE(r) << r.error().text();
      } else {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text().rfind(c.refusal, 0), 0u) << r.error().text();
      }
    }
  }
}

TEST(ResourceData, DataSourceEmptyTextIsAbsent) {
  ResourceData d(schema(), object({{"name", ""}, {"count", 0}}));
  d.markDataSource();
  EXPECT_FALSE(d.GetOkExists("name"));
  EXPECT_TRUE(d.GetOkExists("count"));
}

TEST(ResourceData, SetConvertsAndFailsCleanly) {
  ResourceData d(schema(), object({}));
  struct Case {
    const char* key;
    Value in;
    bool ok;
    Value want;
  } cases[] = {
      {"count", Value(7.9), true, Value(7)},
      {"count", Value(-7.9), true, Value(-7)},
      {"count", Value(1e300), false, Value()},
      {"count", Value(std::numeric_limits<double>::quiet_NaN()), false, Value()},
      {"count", Value(*Number::parse("99999999999999999999")), false, Value()},
      {"count", Value("12"), false, Value()},
      {"ratio", Value(std::numeric_limits<int64_t>::max()), true,
       Value(std::numeric_limits<int64_t>::max())},
      {"ratio", Value(std::numeric_limits<double>::infinity()), false, Value()},
      {"name", Value(5), false, Value()},
      {"flag", Value(true), true, Value(true)},
      {"ids", std::vector<double>{1.5, 2.5}, true, Value::list(Type::number(), {1, 2})},
      {"tags", std::map<std::string, std::string>{{"a", "b"}}, true,
       Value::map(Type::string(), {{"a", "b"}})},
      {"disks", ValueList{ValueMap{{"size", 1}}}, true, Value()},
      {"disks", ValueList{ValueMap{{"bogus", 1}}}, false, Value()},
      {"id", Value("x"), false, Value()},
      {"unknown_key", Value(1), false, Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " <- " + c.in.asString());
    auto r = d.Set(c.key, c.in);
    EXPECT_EQ(r.has_value(), c.ok) << (r ? "" : r.error().text());
    if (c.ok && !c.want.isNull()) {
      EXPECT_TRUE(d.Get(c.key) == c.want) << d.Get(c.key).asString();
    }
  }
  EXPECT_EQ(d.Get("disks.0.name").asString(), "");
  EXPECT_EQ(d.Get("disks.0.size").asInt(), 1);
  EXPECT_EQ(d.Set("count", Value(1e300)).error().text(),
            ".count: value 1e+300 is out of range for an integer");
  // A value refused deep inside is named by its whole path, whichever element holds it.
  struct Refused {
    const char* key;
    Value in;
    const char* want;
  } refused[] = {
      {"ids", ValueList{Value(1), Value(1e300)},
       ".ids[1]: value 1e+300 is out of range for an integer"},
      {"disks", ValueList{ValueMap{{"size", 1}}, ValueMap{{"size", 1e300}}},
       ".disks[1].size: value 1e+300 is out of range for an integer"},
      {"tags", ValueMap{{"a", "b"}, {"c", ValueList{}}}, ".tags[\"c\"]: string required"},
  };
  for (const auto& r : refused) {
    auto got = d.Set(r.key, r.in);
    ASSERT_FALSE(got) << r.key;
    EXPECT_EQ(got.error().text(), r.want);
  }
}

TEST(ResourceData, SetRefusedDeepInsideNamesItsWholePath) {
  // A value refused at the bottom of blocks nested ten deep is named by its path from the top.
  constexpr int kDepth = 10;
  SchemaMap m{{"n", {.Type = TypeInt, .Optional = true}}};
  for (int i = 0; i < kDepth; ++i) {
    m = SchemaMap{{"n", {.Type = TypeInt, .Optional = true}},
                  {"l", {.Type = TypeList, .Optional = true, .Elem = Resource{.Schema = m}}}};
  }
  Value in = ValueList{ValueMap{{"n", 1e300}}};
  std::string want = "[0].n: value 1e+300 is out of range for an integer";
  for (int i = 1; i < kDepth; ++i) {
    in = ValueList{ValueMap{{"n", 1}, {"l", in}}};
    want = "[0].l" + want;
  }
  want = ".l" + want;
  ResourceData d(std::make_shared<const SchemaMap>(m), Value());
  auto got = d.Set("l", in);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), want);
}

TEST(ResourceData, HasChange) {
  Value prior = object({{"name", "a"},
                        {"count", Value::null(Type::number())},
                        {"flag", true},
                        {"ids", ValueList{Value(1)}}});
  Value planned = object({{"name", "a"},
                          {"count", 0},
                          {"flag", false},
                          {"ratio", Value::unknown(Type::number())},
                          {"ids", ValueList{Value(1), Value(2)}}});
  ResourceData d(schema(), planned, prior);
  EXPECT_FALSE(d.HasChange("name"));
  EXPECT_FALSE(d.HasChange("count"));  // null and zero are equal
  EXPECT_TRUE(d.HasChange("flag"));    // true to false is a change
  EXPECT_TRUE(d.HasChange("ratio"));   // unknown planned value
  EXPECT_TRUE(d.HasChange("ids"));
  EXPECT_FALSE(d.HasChange("ids.0"));
  EXPECT_TRUE(d.HasChange("ids.1"));
  EXPECT_FALSE(d.HasChange("tags"));  // null and empty map
  EXPECT_TRUE(d.HasChanges({"name", "flag"}));
  EXPECT_FALSE(d.HasChanges({"name", "count"}));
  auto [before, after] = d.GetChange("flag");
  EXPECT_TRUE(before.asBool());
  EXPECT_FALSE(after.asBool());
  // A flag going from true to unset reads as false, and that is a change.
  ResourceData unset(schema(), object({}), object({{"flag", true}}));
  EXPECT_TRUE(unset.HasChange("flag"));
  ResourceData offToUnset(schema(), object({}), object({{"flag", false}}));
  EXPECT_FALSE(offToUnset.HasChange("flag"));
}

TEST(ResourceData, EnvDefaultFunc) {
  const char* var = "SDK_SCHEMA_TEST_ENV_DEFAULT";
  auto f = EnvDefaultFunc(var, 120);
  auto none = EnvDefaultFunc(var);
  unsetenv(var);
  EXPECT_EQ(f()->asInt(), 120);
  EXPECT_TRUE(none()->isNull());
  setenv(var, "", 1);
  EXPECT_EQ(f()->asInt(), 120);
  setenv(var, "30", 1);
  EXPECT_EQ(f()->asString(), "30");
  Schema s{.Type = TypeInt, .Optional = true, .DefaultFunc = f};
  auto v = convertForSchema(s, *s.defaultValue(), true);
  ASSERT_TRUE(v);
  EXPECT_TRUE(*v == Value(30));
  unsetenv(var);
}

TEST(ResourceData, StateCarriesIdAndWrites) {
  ResourceData d(schema(), object({{"name", "a"}}));
  EXPECT_EQ(d.Id(), "");
  d.SetId("9");
  ASSERT_TRUE(d.Set("count", 3));
  Value st = d.state();
  EXPECT_EQ(st["id"].asString(), "9");
  EXPECT_EQ(st["count"].asInt(), 3);
  EXPECT_EQ(st["name"].asString(), "a");
  EXPECT_TRUE(d.wasSet("count"));
  EXPECT_FALSE(d.wasSet("name"));
}

TEST(StopContext, OnlyFrameworkContextsCarryIt) {
  EXPECT_FALSE(StopContext(Context::background()));
}

}  // namespace
