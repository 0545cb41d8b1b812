// The immutable-attribute guard over plans built the way the framework builds them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drelm/common.h"

namespace {

using namespace sdk::schema;

std::shared_ptr<const SchemaMap> machineLikeSchema() {
  return std::make_shared<const SchemaMap>(SchemaMap{
      {"customer_id", {.Type = TypeString, .Required = true}},
      {"cloudspace_id", {.Type = TypeString, .Required = true}},
      {"name", {.Type = TypeString, .Required = true}},
      {"image_id", {.Type = TypeInt, .Optional = true, .Computed = true}},
      {"cdrom_id", {.Type = TypeInt, .Optional = true}},
      {"private_ip", {.Type = TypeString, .Optional = true}},
  });
}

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
  for (auto& [k, v] : attrs) full.insert_or_assign(k, v);
  return Value::object(full);
}

const ValueMap kBase = {{"customer_id", "c1"}, {"cloudspace_id", "cs1"}, {"name", "m"},
                        {"image_id", 7},       {"cdrom_id", 3},          {"private_ip", "10.0.0.5"}};

ValueMap with(ValueMap m, const ValueMap& changes) {
  for (const auto& [k, v] : changes) m.insert_or_assign(k, v);
  return m;
}

const std::vector<std::string> kMachineKeys = {"cloudspace_id", "customer_id", "image_id", "cdrom_id",
                                               "private_ip"};

struct GuardCase {
  const char* name;
  std::string id;
  ValueMap prior;
  ValueMap planned;
  std::vector<std::string> keys;
  std::optional<std::string> error;
};

TEST(CheckCustomizeDiffVars, Table) {
  const std::vector<GuardCase> cases = {
      {"new object with every key set", "", {}, kBase, kMachineKeys, std::nullopt},
      {"existing object, nothing changed", "42", kBase, kBase, kMachineKeys, std::nullopt},
      {"only a mutable key changed", "42", kBase, with(kBase, {{"name", "other"}}), kMachineKeys, std::nullopt},
      {"cdrom_id dropped from the configuration", "42", kBase,
       with(kBase, {{"cdrom_id", Value::null(Type::number())}}), kMachineKeys,
       "cannot change \"cdrom_id\" value on existing resource"},
      {"first key in list order is named", "42", kBase,
       with(kBase, {{"customer_id", "c2"}, {"private_ip", "10.0.0.6"}}), kMachineKeys,
       "cannot change \"customer_id\" value on existing resource"},
      {"string key changed", "42", kBase, with(kBase, {{"private_ip", "10.0.0.6"}}), kMachineKeys,
       "cannot change \"private_ip\" value on existing resource"},
      {"imported object whose prior never held the key", "42",
       with(kBase, {{"private_ip", Value::null(Type::string())}, {"cdrom_id", Value::null(Type::number())}}),
       kBase, kMachineKeys, std::nullopt},
      {"empty key list", "42", kBase, with(kBase, {{"customer_id", "c2"}}), {}, std::nullopt},
      {"unset to zero is no change", "42", with(kBase, {{"cdrom_id", 0}}),
       with(kBase, {{"cdrom_id", Value::null(Type::number())}}), kMachineKeys, std::nullopt},
  };
  auto schema = machineLikeSchema();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value prior = c.id.empty() ? Value::null(object({}).type()) : object(with(c.prior, {{"id", c.id}}));
    ResourceData view(schema, object(c.planned), prior);
    view.SetId(c.id);
    auto r = drelm::checkCustomizeDiffVars(ResourceDiff(std::move(view)), c.keys);
    if (c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), *c.error);
    } else {
      EXPECT_TRUE(r.has_value()) << r.error().text();
    }
  }
}

TEST(ImmutableAttributesGuard, IsThePlanCustomisationFunction) {
  auto f = drelm::immutableAttributesGuard({"customer_id"});
  ResourceData view(machineLikeSchema(), object(with(kBase, {{"customer_id", "c2"}})), object(with(kBase, {{"id", "1"}})));
  view.SetId("1");
  auto r = f(sdk::core::Context::background(), ResourceDiff(std::move(view)), std::any());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "cannot change \"customer_id\" value on existing resource");
}

}  // namespace
