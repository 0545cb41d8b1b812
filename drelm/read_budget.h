#pragma once
// The one budget of what a read builds from one answer: its decoded form (counted by the
// decoder as it decodes), then the values made of it, the entities of a data source and the
// nested lists and maps of a resource alike, each counted as it is built. A read fails, naming
// the call, as soon as the count passes the budget, before the rest is built.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "drelm/answers.h"
#include "sdk/core/result.h"
#include "sdk/schema/value.h"
#include "sdk/schema/value_budget.h"

namespace drelm {

// What one read may build from one answer, its decoded form included (Terraform's copy of the
// values in the state, and the framework's typed copy of them, take about as much again). The
// call's share of the process's memory budget bounds it as well, with the same text: half the
// budget, this much by default (sdk/core/memory_budget.h). An
// answer's bytes are bounded (32 MiB), but not what is made of them: a row that holds nothing
// ("{}") still makes an entity with every attribute, some KiB, and a one-digit number in a list
// a whole value, 136 bytes. Full rows make less of 32 MiB than this: a listing of 39,700
// machines with every member the platform fills (32 MB) is read whole within it.
inline constexpr size_t kMaxReadBytes = size_t{512} << 20;

class ReadBudget {
 public:
  // The values a read builds from the answer of the platform call `call` (its operation ID),
  // counted on from what the answer's decoded form took.
  explicit ReadBudget(std::string_view call, size_t limit = kMaxReadBytes, size_t decoded = 0)
      : call_(call), values_(limit, decoded) {}
  // The values a read builds from answer, counted on from what its decoded form took.
  template <class T>
  explicit ReadBudget(const Answer<T>& answer, size_t limit = kMaxReadBytes)
      : ReadBudget(answer.operation(), limit, answer.decodedBytes()) {}

  // A list of the answer's primitives (identifiers, names), counted before it is built.
  template <class T>
  sdk::schema::Value list(const std::optional<std::vector<T>>& elems) {
    return values_.list(elems);
  }

  // One record per row that is not null, in the answer's order, each counted as it is built
  // (the lists it holds while they are built); none past the budget once the count has passed
  // it.
  template <class T, class F>
  sdk::schema::ValueList records(const Rows<T>& list, F&& toRecord) {
    sdk::schema::ValueList out;
    if (!list || !values_.take(list->size() * sizeof(sdk::schema::Value))) return out;
    out.reserve(list->size());
    for (const T& row : rows(list)) {
      if (!add(out, [&] { return toRecord(row); })) break;
    }
    return out;
  }

  // Appends the record build() makes, counted at its size as built; false, appending nothing,
  // once the count has passed the budget. The slot it takes in out is counted with out's
  // growth (records counts all of them first).
  template <class F>
  bool add(sdk::schema::ValueList& out, F&& build) {
    constexpr size_t kSlot = sizeof(sdk::schema::Value);
    if (out.size() == out.capacity() && !values_.take(std::max<size_t>(out.capacity(), 1) * kSlot))
      return false;
    const size_t mark = values_.mark();
    sdk::schema::Value record(build());
    if (!values_.settle(mark, record.footprint() - kSlot)) return false;
    out.push_back(std::move(record));
    return true;
  }

  // Fails once anything counted has passed the budget, naming the call and the budget.
  sdk::core::Result<void> check() const {
    if (!values_.passed()) return {};
    if (const auto& refused = values_.refused())
      return sdk::core::fail(sdk::core::Error::wrap(call_, *refused));
    return sdk::core::fail(
        fmt::format("{}: what the answer makes in memory would pass {} bytes ({} MiB)", call_,
                    values_.limit(), values_.limit() >> 20));
  }

  size_t used() const { return values_.used(); }

 private:
  std::string_view call_;
  sdk::schema::ValueBudget values_;
};

}  // namespace drelm
