// The immutable-attribute guard over plans built the way the framework builds them.
#include "drelm/guard.h"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drelm/provider.h"

namespace {

using namespace sdk::schema;

// The ranks run cloudspace_id 1, customer_id 2, image_id 3, cdrom_id 4, private_ip 5, the same
// order as kMachineKeys. Sorted by name, cdrom_id would come first, so a test can tell rank order
// from name order. The attribute name carries no mark and may change freely.
std::shared_ptr<const SchemaMap> machineLikeSchema() {
  return std::make_shared<const SchemaMap>(SchemaMap{
      {"customer_id", drelm::immutable(2, {.Type = TypeString, .Required = true})},
      {"cloudspace_id", drelm::immutable(1, {.Type = TypeString, .Required = true})},
      {"name", {.Type = TypeString, .Required = true}},
      {"image_id", drelm::immutable(3, {.Type = TypeInt, .Optional = true, .Computed = true})},
      {"cdrom_id", drelm::immutable(4, {.Type = TypeInt, .Optional = true})},
      {"private_ip", drelm::immutable(5, {.Type = TypeString, .Optional = true})},
  });
}

// Starts from a typed null for id and every attribute of machineLikeSchema, then lays attrs over
// it, so a partial map still gives an object of the full type. An attribute added to that schema
// needs its null here too.
Value object(ValueMap attrs) {
  ValueMap full = {
      {"id", Value::null(Type::string())},
      {"customer_id", Value::null(Type::string())},
      {"cloudspace_id", Value::null(Type::string())},
      {"name", Value::null(Type::string())},
      {"image_id", Value::null(Type::number())},
      {"cdrom_id", Value::null(Type::number())},
      {"private_ip", Value::null(Type::string())},
  };
  // The key is already present with a null, which a plain insert would leave in place;
  // insert_or_assign replaces it.
  for (auto& [k, v] : attrs) full.insert_or_assign(k, v);
  return Value::object(full);
}

// Holds a non-null value for every attribute but id, which the tests add where the object exists.
// Setting one key to null is therefore a real drop, not a value that was missing all along.
const ValueMap kBase = {{"customer_id", "c1"}, {"cloudspace_id", "cs1"},
                        {"name", "m"},         {"image_id", 7},
                        {"cdrom_id", 3},       {"private_ip", "10.0.0.5"}};

// Takes m by value, so kBase and the other shared maps stay as they are, and on a shared key the
// entry of changes wins. Calls nest: the outer changes are applied last.
ValueMap with(ValueMap m, const ValueMap& changes) {
  for (const auto& [k, v] : changes) m.insert_or_assign(k, v);
  return m;
}

// The order is part of what is tested: when customer_id and private_ip both change, the error
// names customer_id because it stands earlier here.
const std::vector<std::string> kMachineKeys = {"cloudspace_id", "customer_id", "image_id",
                                               "cdrom_id", "private_ip"};

// An empty id makes the row a new object and leaves prior unused. An error of nullopt means the
// guard must accept the plan, and an empty forced means that no key may ask for a replacement.
struct GuardCase {
  const char* name;
  std::string id;
  ValueMap prior;
  ValueMap planned;
  std::vector<std::string> keys;
  std::optional<std::string> error;
  bool imported = false;            // the prior object carries the import mark
  std::vector<std::string> forced;  // keys that plan a replacement
};

// Both optional keys are null here while kBase sets them. As the prior of a plan for kBase it
// passes with the import mark and is refused without it, naming cdrom_id since that precedes
// private_ip in kMachineKeys.
const ValueMap kNeverHeld = with(kBase, {{"private_ip", Value::null(Type::string())},
                                         {"cdrom_id", Value::null(Type::number())}});

// Null and zero count as the same value: cdrom_id going from null to 0, or from 0 to null, is
// accepted, while 3 to null is refused. An unknown planned value is not refused but forces a new
// object, on existing objects only.
TEST(CheckCustomizeDiffVars, Table) {
  const std::vector<GuardCase> cases = {
      {"new object with every key set", "", {}, kBase, kMachineKeys, std::nullopt},
      {"existing object, nothing changed", "42", kBase, kBase, kMachineKeys, std::nullopt},
      {"only a mutable key changed", "42", kBase, with(kBase, {{"name", "other"}}), kMachineKeys,
       std::nullopt},
      {"cdrom_id dropped from the configuration", "42", kBase,
       with(kBase, {{"cdrom_id", Value::null(Type::number())}}), kMachineKeys,
       "cannot change \"cdrom_id\" value on existing resource"},
      {"first key in list order is named", "42", kBase,
       with(kBase, {{"customer_id", "c2"}, {"private_ip", "10.0.0.6"}}), kMachineKeys,
       "cannot change \"customer_id\" value on existing resource"},
      {"string key changed", "42", kBase, with(kBase, {{"private_ip", "10.0.0.6"}}), kMachineKeys,
       "cannot change \"private_ip\" value on existing resource"},
      {"imported object whose read never filled the keys", "42", kNeverHeld, kBase, kMachineKeys,
       std::nullopt, true},
      {"imported object, a key it holds changed", "42", kNeverHeld,
       with(kBase, {{"customer_id", "c2"}}), kMachineKeys,
       "cannot change \"customer_id\" value on existing resource", true},
      {"imported object, a key it holds dropped", "42", kBase,
       with(kBase, {{"private_ip", Value::null(Type::string())}}), kMachineKeys,
       "cannot change \"private_ip\" value on existing resource", true},
      {"not imported, a key the configuration drops", "42", kBase,
       with(kBase, {{"private_ip", Value::null(Type::string())}}), kMachineKeys,
       "cannot change \"private_ip\" value on existing resource"},
      {"created without the keys, later configured", "42", kNeverHeld, kBase, kMachineKeys,
       "cannot change \"cdrom_id\" value on existing resource"},
      {"created without the key, later configured as zero", "42", kNeverHeld,
       with(kNeverHeld, {{"cdrom_id", 0}}), kMachineKeys, std::nullopt},
      {"empty key list", "42", kBase, with(kBase, {{"customer_id", "c2"}}), {}, std::nullopt},
      {"unset to zero is no change", "42", with(kBase, {{"cdrom_id", 0}}),
       with(kBase, {{"cdrom_id", Value::null(Type::number())}}), kMachineKeys, std::nullopt},
      // The cloudspace it names is being made anew: its identifier is known only then.
      {"unknown planned value replaces the object",
       "42",
       kBase,
       with(kBase, {{"cloudspace_id", Value::unknown(Type::string())}}),
       kMachineKeys,
       std::nullopt,
       false,
       {"cloudspace_id"}},
      {"unknown over a key never held replaces too",
       "42",
       kNeverHeld,
       with(kNeverHeld, {{"cdrom_id", Value::unknown(Type::number())}}),
       kMachineKeys,
       std::nullopt,
       false,
       {"cdrom_id"}},
      {"unknown and a known change: the change is refused",
       "42",
       kBase,
       with(kBase, {{"cloudspace_id", Value::unknown(Type::string())}, {"private_ip", "10.0.0.6"}}),
       kMachineKeys,
       "cannot change \"private_ip\" value on existing resource",
       false,
       {"cloudspace_id"}},
      {"unknown on a new object is no concern of the guard",
       "",
       {},
       with(kBase, {{"cloudspace_id", Value::unknown(Type::string())}}),
       kMachineKeys,
       std::nullopt},
  };
  auto schema = machineLikeSchema();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null of the full object type stands for "no object yet". For an existing object the id
    // goes into the prior state as well as through SetId below.
    Value prior =
        c.id.empty() ? Value::null(object({}).type()) : object(with(c.prior, {{"id", c.id}}));
    ResourceData view(schema, object(c.planned), prior);
    view.SetId(c.id);
    // The import mark lives in the private data as JSON, and has to be in place before view is
    // moved into the diff.
    view.setPrivateData(c.imported ? R"({"imported":"true"})" : "");
    ResourceDiff diff(std::move(view));
    auto r = drelm::checkCustomizeDiffVars(diff, c.keys);
    // The assertion leaves the whole test at the first wrongly accepted row, because reading the
    // error of a success on the next step would make no sense.
    if (c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), *c.error);
    } else {
      EXPECT_TRUE(r.has_value()) << r.error().text();
    }
    // Checked for refused rows too: with cloudspace_id unknown and private_ip changed, the guard
    // returns the error for private_ip and still has cloudspace_id among the forced keys.
    EXPECT_EQ(diff.forcedNew(), c.forced);
  }
}

// The guard of a resource's plan is made from its schema: what it marks immutable is refused on
// an existing object, anything else goes on to the plan of the computed attributes.
TEST(ImmutableAttributesGuard, IsThePlanCustomisationFunction) {
  // changes is laid over kBase to make the planned state; the prior state is kBase itself, so an
  // empty map is a plan without a change.
  struct Case {
    const char* name;
    ValueMap changes;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"a marked attribute",
       {{"customer_id", "c2"}},
       "cannot change \"customer_id\" value on existing resource"},
      {"another marked one",
       {{"cdrom_id", 4}},
       "cannot change \"cdrom_id\" value on existing resource"},
      {"several: the lowest rank is named, not the first by name",
       {{"private_ip", "10.0.0.6"}, {"cdrom_id", 4}, {"customer_id", "c2"}},
       "cannot change \"customer_id\" value on existing resource"},
      {"an attribute the schema leaves unmarked", {{"name", "m2"}}, std::nullopt},
      {"no change", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the calls of the wrapped function, which must run once when the guard accepts the
    // plan and not at all when it refuses.
    int planned = 0;
    auto f = drelm::immutableAttributesGuard([&](ResourceDiff&) -> sdk::core::Result<void> {
      ++planned;
      return {};
    });
    // Both states carry id 1, so the only differences are those of the case. With private_ip (rank
    // 5), cdrom_id (4) and customer_id (2) changed together, rank 2 is named, though cdrom_id
    // sorts first.
    ResourceData view(machineLikeSchema(), object(with(with(kBase, c.changes), {{"id", "1"}})),
                      object(with(kBase, {{"id", "1"}})));
    view.SetId("1");
    ResourceDiff diff(std::move(view));
    auto r = f(sdk::core::Context::background(), diff, std::any());
    if (c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), *c.error);
      // A refusal returns before the wrapped function, so no computed attribute is planned for a
      // change that cannot happen.
      EXPECT_EQ(planned, 0);
    } else {
      EXPECT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(planned, 1);
    }
  }
}

// The mark's life: every object an import makes carries it, and the first create or update
// applied to the object drops it; a read leaves it.
TEST(ImportMark, SetByTheImporterClearedByAnApply) {
  Resource r{
      .Schema = {{"name", {.Type = TypeString, .Optional = true}}},
      .Read = [](const sdk::core::Context&, ResourceData&,
                 const std::any&) -> sdk::core::Result<void> { return {}; },
      .Importer = sdk::schema::ResourceImporter{
          .StateContext = [](const sdk::core::Context&, ResourceData& d,
                             const std::any&) -> sdk::core::Result<std::vector<ResourceData>> {
            // Two objects come back from one import, so marking only the first would be noticed.
            return std::vector<ResourceData>{d, d};
          }}};
  // Wraps the functions the resource has and supplies Create and Update, which the literal above
  // leaves unset; the loop at the end calls both.
  r = drelm::withImportMark(std::move(r));
  auto schema = std::make_shared<const SchemaMap>(r.Schema);
  auto ctx = sdk::core::Context::background();
  ResourceData in(schema, Value());
  in.SetId("7");
  auto imported = r.Importer->StateContext(ctx, in, std::any());
  ASSERT_TRUE(imported);
  ASSERT_EQ(imported->size(), 2u);
  for (auto& one : *imported) {
    EXPECT_EQ(one.privateData(), R"({"imported":"true"})");
    // Read runs on the marked object itself, so the comparison after it shows that the wrapped
    // resource leaves the mark through a refresh.
    ASSERT_TRUE(r.Read(ctx, one, std::any()));
    EXPECT_EQ(one.privateData(), R"({"imported":"true"})");
  }
  // The resource has no update of its own: the one added only drops the mark.
  for (auto* f : {&r.Create, &r.Update}) {
    ResourceData applied(schema, Value());
    // The second key shows that an apply removes just the mark and keeps whatever else the private
    // data holds.
    applied.setPrivateData(R"({"imported":"true","other":"kept"})");
    ASSERT_TRUE((*f)(ctx, applied, std::any()));
    EXPECT_EQ(applied.privateData(), R"({"other":"kept"})");
    // Asks again through a diff, the form in which a plan would look for the mark.
    EXPECT_FALSE(drelm::isMarkedImported(ResourceDiff(applied)));
  }
}

}  // namespace

namespace {

// A value of the attribute's type for the case's turn (0 or 1): two turns differ.
std::optional<Value> sample(const Schema& s, int turn) {
  // Turn 0 and turn 1 give "before" and "after", 1 and 2, 1.5 and 2.5, false and true. The numbers
  // avoid zero, which the guard does not tell from null.
  switch (s.Type) {
    case TypeString:
      return Value(turn == 0 ? "before" : "after");
    case TypeInt:
      return Value(static_cast<int64_t>(turn + 1));
    case TypeFloat:
      return Value(turn + 1.5);
    case TypeBool:
      return Value(turn == 1);
    // Lists, sets and maps have no sample. The caller reports a marked attribute of such a type as
    // a failure instead of passing over it.
    default:
      return std::nullopt;
  }
}

// The state of an existing object of schema, with key at the turn's value and each other
// attribute marked immutable at the same value in both, so only key changes.
Value existing(const std::shared_ptr<const SchemaMap>& schema, const std::string& key, int turn) {
  ResourceData d(schema, Value());
  for (const auto& [k, s] : *schema) {
    // The id is set through SetId below, and unmarked attributes stay unset in both states, so
    // they cannot add a difference.
    if (k == "id" || s.Immutable <= 0) continue;
    auto v = sample(s, k == key ? turn : 0);
    if (v) {
      EXPECT_TRUE(d.Set(k, *v)) << k;
    }
  }
  d.SetId("1");
  return d.state();
}

// The marks are what the resource types' plans refuse: for each type, a change of each attribute
// its schema marks immutable, on an existing object, is refused by its plan customisation naming
// that attribute; and no two of a type's marks share a rank, so which one a plan refuses never
// depends on the order of the schema's keys.
TEST(ImmutableAttributesGuard, EveryMarkIsRefusedByItsTypesPlan) {
  for (const auto& [type, r] : drelm::SupportedResources()) {
    SCOPED_TRACE(type);
    SchemaMap m = r.Schema;
    // The schema is copied so that id can be added; emplace leaves an id the type declares itself
    // untouched.
    m.emplace("id", Schema{.Type = TypeString, .Computed = true});
    auto schema = std::make_shared<const SchemaMap>(std::move(m));
    // Maps each rank to the first key seen with it. When emplace finds the rank taken, at points
    // to that earlier key, and the failure can name both.
    std::map<int, std::string> ranks;
    for (const auto& [key, s] : *schema) {
      if (s.Immutable <= 0) continue;
      auto [at, fresh] = ranks.emplace(s.Immutable, key);
      EXPECT_TRUE(fresh) << type << ": " << key << " and " << at->second << " share rank "
                         << s.Immutable;
      // This and the next check record a failure and go on, so one attribute that cannot be tried
      // does not hide the others of its type.
      if (!sample(s, 0)) {
        ADD_FAILURE() << type << ": no sample value for " << key;
        continue;
      }
      if (!r.CustomizeDiff) {
        ADD_FAILURE() << type << " marks " << key << " immutable, but has no plan customisation";
        continue;
      }
      // For the key under test these hold turn 0 and turn 1, and every other marked attribute is
      // equal in both, so a correct refusal can name only this key.
      Value prior = existing(schema, key, 0);
      Value planned = existing(schema, key, 1);
      ResourceData view(schema, planned, prior);
      view.SetId("1");
      ResourceDiff diff(std::move(view), planned);
      auto res = r.CustomizeDiff(sdk::core::Context::background(), diff, std::any());
      ASSERT_FALSE(res) << type << " marks " << key
                        << " immutable, but its plan customisation lets it change: build it with "
                           "immutableAttributesGuard";
      EXPECT_EQ(res.error().text(), "cannot change \"" + key + "\" value on existing resource")
          << type;
    }
  }
}

}  // namespace
