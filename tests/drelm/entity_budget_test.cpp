// The list data sources' entity budget, shown at budgets a few entities pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drelm/data_source_common.h"

namespace {

using drelm::datasource::entities;
using drelm::datasource::Rows;
using sdk::schema::Value;
using sdk::schema::ValueMap;

struct Row {
  std::string name;
};

Rows<Row> rowsOf(int n) {
  Rows<Row> rows = std::vector<std::shared_ptr<Row>>{};
  for (int i = 0; i < n; ++i) rows->push_back(std::make_shared<Row>(Row{std::string(100, 'x')}));
  return rows;
}

TEST(EntityBudget, RefusesOnceTheEntitiesWouldPassItNamingTheCall) {
  int built = 0;
  auto toRecord = [&](const Row& r) {
    ++built;
    return Value(ValueMap{{"name", Value(r.name)}});
  };
  Rows<Row> rows = rowsOf(100);
  rows->push_back(nullptr);  // a null row makes no entity and takes nothing
  const size_t one = toRecord(*rows->front()).footprint();
  ASSERT_GT(one, 100u) << "an entity's footprint counts its text";

  auto all = entities("listThings", rows, toRecord, one * 100);
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_EQ(all->size(), 100u);

  built = 0;
  auto refused = entities("listThings", rows, toRecord, one * 100 - 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().text(),
      fmt::format("listThings: the entities of the answer's 101 rows would pass {} bytes (0 MiB)",
                  one * 100 - 1));
  EXPECT_EQ(built, 100) << "the refusal comes with the entity that passes the budget";

  // More rows than the budget holds entities of the least size are refused before any is built.
  built = 0;
  auto early = entities("listThings", rowsOf(11), toRecord, sizeof(Value) * 10);
  ASSERT_FALSE(early);
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(entities("listThings", Rows<Row>{}, toRecord, 0)) << "an absent list is no entity";
}

// A read of several pages holds what they make together to one budget: its refusal counts the
// rows of every page read so far, which no one answer held.
TEST(EntityBudget, OverPagesCountsTheRowsOfThePagesSoFar) {
  const Value entity(ValueMap{{"name", Value(std::string(100, 'x'))}});
  auto budget =
      drelm::datasource::EntityBudget::overPages("getCustomerDnsRecords", entity.footprint() * 3);
  sdk::schema::ValueList out;
  for (size_t rows = 1; rows <= 3; ++rows) ASSERT_TRUE(budget.add(out, entity, rows));
  auto refused = budget.add(out, entity, 4);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            fmt::format("getCustomerDnsRecords: the entities of the first 4 rows of its pages "
                        "would pass {} bytes (0 MiB)",
                        entity.footprint() * 3));
  EXPECT_EQ(out.size(), 3u);
}

}  // namespace
