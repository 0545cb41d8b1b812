// The read budget, shown at budgets a few entities pass: what a read builds of an answer, the
// entities and the lists nested in them, counted as it is built, on from the decoded form.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drelm/data_source_common.h"

namespace {

using drelm::ReadBudget;
using drelm::Rows;
using drelm::datasource::setRecords;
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

// The records of rows within budget, or the budget's refusal.
template <class T, class F>
sdk::core::Result<sdk::schema::ValueList> entities(ReadBudget& budget, const Rows<T>& rows,
                                                   F&& toRecord) {
  sdk::schema::ValueList out = budget.records(rows, std::forward<F>(toRecord));
  if (auto r = budget.check(); !r) return sdk::core::fail(r.error());
  return out;
}

std::string refusal(size_t limit) {
  return fmt::format("listThings: what the answer makes in memory would pass {} bytes ({} MiB)",
                     limit, limit >> 20);
}

TEST(ReadBudget, RefusesOnceWhatTheReadBuildsWouldPassItNamingTheCall) {
  int built = 0;
  auto toRecord = [&](const Row& r) {
    ++built;
    return ValueMap{{"name", Value(r.name)}};
  };
  Rows<Row> rows = rowsOf(100);
  rows->push_back(nullptr);  // a null row makes no entity and takes nothing but its slot
  ReadBudget probe("listThings");
  ASSERT_TRUE(entities(probe, rows, toRecord));
  const size_t all = probe.used();
  const size_t one = Value(toRecord(*rows->front())).footprint();
  ASSERT_GT(one, 100u) << "an entity's footprint counts its text";
  ASSERT_GE(all, 100 * one) << "every entity is counted at its size";

  ReadBudget fits("listThings", all);
  auto whole = entities(fits, rows, toRecord);
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(whole->size(), 100u);

  built = 0;
  ReadBudget tight("listThings", all - 1);
  auto refused = entities(tight, rows, toRecord);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), refusal(all - 1));
  EXPECT_EQ(built, 100) << "the refusal comes with the entity that passes the budget";

  // What the answer's decoded form took is counted first.
  ReadBudget afterDecode("listThings", all, 1);
  EXPECT_FALSE(entities(afterDecode, rows, toRecord));

  // More rows than the budget holds slots for are refused before any is built.
  built = 0;
  ReadBudget small("listThings", sizeof(Value) * 10);
  auto early = entities(small, rowsOf(11), toRecord);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().text(), refusal(sizeof(Value) * 10));
  EXPECT_EQ(built, 0);
  ReadBudget none("listThings", 0);
  EXPECT_TRUE(entities(none, Rows<Row>{}, toRecord)) << "an absent list is no entity";
}

// What the list data sources store: every row's record under the key when the budget holds
// them, and nothing when it does not, the refusal naming the call; a read that stores nothing
// names no object.
TEST(ReadBudget, RecordsAreStoredWholeOrNotAtAll) {
  using sdk::schema::ResourceData;
  using sdk::schema::SchemaMap;
  auto schema = std::make_shared<const SchemaMap>(SchemaMap{
      {"entities", drelm::computedList({{"name", drelm::computed(sdk::schema::TypeString)}})}});
  auto fresh = [&] { return ResourceData(schema, Value::null(sdk::schema::coreTypeOf(*schema))); };
  auto toRecord = [](const Row& r) { return ValueMap{{"name", Value(r.name)}}; };
  Rows<Row> rows = rowsOf(100);
  rows->push_back(nullptr);

  ResourceData probed = fresh();
  ReadBudget probe("listThings");
  ASSERT_TRUE(setRecords(probed, "entities", probe, rows, toRecord));
  ASSERT_EQ(probed.Get("entities").size(), 100u);

  ResourceData fits = fresh();
  ReadBudget whole("listThings", probe.used());
  auto stored = setRecords(fits, "entities", whole, rows, toRecord);
  ASSERT_TRUE(stored) << stored.error().text();
  EXPECT_EQ(fits.Get("entities").size(), 100u);
  EXPECT_EQ(fits.Get("entities").asList().back()["name"].asString(), std::string(100, 'x'));

  ResourceData refused = fresh();
  ReadBudget tight("listThings", probe.used() - 1);
  auto r = setRecords(refused, "entities", tight, rows, toRecord);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), refusal(probe.used() - 1));
  EXPECT_EQ(refused.Get("entities").size(), 0u) << "a refused read stored part of the list";

  ResourceData named = fresh();
  EXPECT_FALSE(drelm::datasource::store(named, "c1", {{"no_such_key", Value(1)}}));
  EXPECT_EQ(named.Id(), "") << "a read that stored nothing named its object";
  ASSERT_TRUE(drelm::datasource::store(named, "c1", {{"entities", sdk::schema::ValueList{}}}));
  EXPECT_EQ(named.Id(), "c1");
}

// One row may hold more than all the others: a list nested in an entity is counted before it
// is built, so a row of a million identifiers is refused without making a million values, and
// is read whole where the budget holds it.
TEST(ReadBudget, ANestedListIsCountedBeforeItIsBuilt) {
  struct Machine {
    std::optional<std::vector<int64_t>> disks;
  };
  constexpr size_t kIDs = 1'000'000;
  Rows<Machine> rows = std::vector<std::shared_ptr<Machine>>{
      std::make_shared<Machine>(Machine{std::vector<int64_t>(kIDs, 7)})};
  size_t made = 0;
  auto machines = [&](ReadBudget& budget) {
    return entities(budget, rows, [&](const Machine& m) {
      Value disks = budget.list(m.disks);
      made += disks.size();
      return ValueMap{{"disks", disks}};
    });
  };

  ReadBudget small("listThings", kIDs * sizeof(Value) / 2);
  auto refused = machines(small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), refusal(kIDs * sizeof(Value) / 2));
  EXPECT_EQ(made, 0u) << "the list past the budget was built";

  ReadBudget roomy("listThings", 4 * kIDs * sizeof(Value));
  auto read = machines(roomy);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ((*read)[0]["disks"].size(), kIDs);
  EXPECT_GE(roomy.used(), kIDs * sizeof(Value));
  EXPECT_EQ(roomy.used(), (*read)[0].footprint()) << "the entity is counted at its size, once";
}

// A read of several pages holds what they make together to one budget: the entities of every
// page read so far count, which no one answer held.
TEST(ReadBudget, PagesCountTogether) {
  const Value entity(ValueMap{{"name", Value(std::string(100, 'x'))}});
  auto pages = [&](ReadBudget& budget, sdk::schema::ValueList& out, int n) {
    for (int i = 0; i < n; ++i) {
      if (!budget.add(out, [&] { return entity; })) return false;
    }
    return true;
  };
  ReadBudget probe("getCustomerDnsRecords");
  sdk::schema::ValueList all;
  ASSERT_TRUE(pages(probe, all, 3));

  ReadBudget budget("getCustomerDnsRecords", probe.used());
  sdk::schema::ValueList out;
  ASSERT_TRUE(pages(budget, out, 3));
  EXPECT_FALSE(pages(budget, out, 1));
  auto refused = budget.check();
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().text(),
      fmt::format("getCustomerDnsRecords: what the answer makes in memory would pass {} bytes "
                  "(0 MiB)",
                  probe.used()));
  EXPECT_EQ(out.size(), 3u);
}

}  // namespace
