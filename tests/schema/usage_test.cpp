// Provider code as the README shows it: definitions built with designated initializers,
// records read and written through ResourceData.
#include <gtest/gtest.h>

#include "sdk/schema/provider.h"

namespace {

using namespace sdk::schema;
using sdk::core::Result;

Resource machineResource() {
  return Resource{
      .Schema =
          {
              {"name", {.Type = TypeString, .Required = true}},
              {"memory", {.Type = TypeInt, .Required = true, .ForceNew = true}},
              {"image_id", {.Type = TypeInt, .Optional = true, .Computed = true}},
              {"act_as_default_gateway", {.Type = TypeBool, .Optional = true, .Default = false}},
              {"data_disks", {.Type = TypeList, .Optional = true, .Elem = Schema{.Type = TypeInt}}},
              {"disks",
               {.Type = TypeList,
                .Computed = true,
                .Elem =
                    Resource{.Schema = {{"disk_id", {.Type = TypeInt, .Computed = true}},
                                        {"disk_name", {.Type = TypeString, .Computed = true}}}}}},
          },
      .Create = [](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        d.SetId("42");
        // disk_name is left out on purpose of the test below, which expects it to read as an empty
        // string.
        return d.Set("disks", ValueList{ValueMap{{"disk_id", 7}}});
      },
      .Read = [](const Context&, ResourceData&, const std::any&) -> Result<void> { return {}; },
      .CustomizeDiff = [](const Context&, const ResourceDiff& diff,
                          const std::any&) -> Result<void> {
        // The ID is empty while the machine is still to be created, and a new name is fine then.
        // Only renaming an existing machine is refused.
        if (!diff.Id().empty() && diff.HasChange("name"))
          return sdk::core::fail("cannot change \"name\"");
        return {};
      },
  };
}

TEST(Usage, DefinitionsCompileAndRecordsRead) {
  Resource r = machineResource();
  // A copy, because "id" is added to it and machineResource declares none.
  auto schema = std::make_shared<SchemaMap>(r.Schema);
  (*schema)["id"] = Schema{.Type = TypeString, .Computed = true};
  ResourceData d(schema, Value::object({{"name", "vm"}, {"memory", 1024}}));
  EXPECT_EQ(d.Get("name").asString(), "vm");
  EXPECT_EQ(d.Get("memory").asInt(), 1024);
  // The record holds only name and memory, so this false doesn't come from its data; the schema's
  // default is false too.
  EXPECT_FALSE(d.Get("act_as_default_gateway").asBool());
  EXPECT_FALSE(d.GetOk("image_id"));
  // The empty meta is enough because Create ignores it. The checks below need the ID and the disks
  // it sets, hence ASSERT.
  ASSERT_TRUE(r.Create(Context::background(), d, {}));
  EXPECT_EQ(d.Id(), "42");
  auto disks = d.Get("disks").asList();
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].asMap().size(), 2u);  // every key of the block
  EXPECT_EQ(disks[0]["disk_id"].asInt(), 7);
  EXPECT_EQ(disks[0]["disk_name"].asString(), "");
  // A dotted path reaches into the list: attribute, index, then field.
  EXPECT_EQ(d.Get("disks.0.disk_id").asInt(), 7);
  // Iterating the list of a temporary must not dangle.
  int64_t sum = 0;
  // Before C++23 a range-for keeps only the final result alive, not the Value that Get returns.
  // asList on a temporary therefore has to hand out a list that doesn't refer into it.
  for (const auto& disk : d.Get("disks").asList()) sum += disk["disk_id"].asInt();
  EXPECT_EQ(sum, 7);
  // "#" in place of an index reads the number of elements.
  EXPECT_EQ(d.Get("disks.#").asInt(), 1);
}

}  // namespace
