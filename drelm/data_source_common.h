#pragma once
// What the data sources share: their constructors (the registry calls them), the client object
// and a fresh parameter record per call, answer rows with null entries skipped, absent nested
// objects read as zero records, and the lookup of one object by identifier or by exact name.
#include <fmt/format.h>

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "drelm/answers.h"
#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/schema_shorthand.h"
#include "drelm/state.h"
#include "sdk/core/format.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"
#include "sdk/schema/value.h"

namespace drelm {

// The seventeen data-source definitions, one per registry key.
sdk::schema::Resource dataSourceDrelmMachine();             // machine
sdk::schema::Resource dataSourceDrelmMachines();            // machines
sdk::schema::Resource dataSourceDrelmCloudSpace();          // cloudspace
sdk::schema::Resource dataSourceDrelmCloudSpaces();         // cloudspaces
sdk::schema::Resource dataSourceDrelmLocation();            // location
sdk::schema::Resource dataSourceDrelmLocations();           // locations
sdk::schema::Resource dataSourceDrelmDisk();                // disk
sdk::schema::Resource dataSourceDrelmPortForwarding();      // port_forwarding
sdk::schema::Resource dataSourceDrelmImage();               // image
sdk::schema::Resource dataSourceDrelmImages();              // images
sdk::schema::Resource dataSourceDrelmExternalNetwork();     // external_network
sdk::schema::Resource dataSourceDrelmExternalNetworks();    // external_networks
sdk::schema::Resource dataSourceDrelmObjectSpace();         // objectspace
sdk::schema::Resource dataSourceDrelmObjectSpaces();        // objectspaces
sdk::schema::Resource dataSourceDrelmObjectSpaceBucket();   // objectspace_bucket
sdk::schema::Resource dataSourceDrelmObjectSpaceBuckets();  // objectspace_buckets
sdk::schema::Resource dataSourceDrelmDNSRecords();          // dns_record

namespace datasource {

// A fresh parameter record bounded by the read's context and client_api_timeout, with nothing
// else set; the caller fills the parameters its lookup names and nothing else, so the
// platform's defaults decide the rest.
template <class Params>
Params params(const sdk::core::Context& ctx, const drelmClient& c) {
  return boundParams<Params>(ctx, c);
}

using drelm::computed;
using drelm::computedList;

// A list of model references as the decoder leaves it: absent, or with null entries where the
// answer held null.
template <class T>
using Rows = std::optional<std::vector<std::shared_ptr<T>>>;

// Calls f on every row that is not null, in the answer's order.
template <class T, class F>
void forEachRow(const Rows<T>& rows, F&& f) {
  for (const T* row : presentElements(rows)) f(*row);
}

// One record per row that is not null, in the answer's order.
template <class T, class F>
sdk::schema::ValueList records(const Rows<T>& rows, F&& toRecord) {
  sdk::schema::ValueList out;
  if (rows) out.reserve(rows->size());
  forEachRow(rows, [&](const T& row) { out.emplace_back(toRecord(row)); });
  return out;
}

// What the entities one read builds from an answer may take in memory, as built (Terraform's
// copy of them in the state takes about as much again). An answer's bytes are bounded, but a
// row that holds nothing ("{}") still makes an entity with every attribute, some KiB; full rows
// make far less than this of 32 MiB of them (20,000 machines about 110 MiB).
inline constexpr size_t kMaxEntityBytes = size_t{512} << 20;

// The entities a read builds from the answer of the platform call `call` (its operation ID),
// within limit bytes.
class EntityBudget {
 public:
  explicit EntityBudget(std::string_view call, size_t limit = kMaxEntityBytes)
      : call_(call), limit_(limit) {}
  // The budget of a read whose entities come from several pages of answers of `call`: its
  // refusal counts the rows of the pages read so far, not of one answer.
  static EntityBudget overPages(std::string_view call, size_t limit = kMaxEntityBytes) {
    EntityBudget b(call, limit);
    b.paged_ = true;
    return b;
  }

  // Appends entity to out; fails once the entities appended would pass the budget, naming
  // the call, the rows (rows: those of the answer, or of the pages so far) and the budget.
  sdk::core::Result<void> add(sdk::schema::ValueList& out, sdk::schema::Value entity, size_t rows) {
    bytes_ += entity.footprint();
    if (bytes_ > limit_) return tooLarge(rows);
    out.push_back(std::move(entity));
    return {};
  }
  // Fails when rows entities would pass the budget before any is built.
  sdk::core::Result<void> room(size_t rows) const {
    if (rows > limit_ / sizeof(sdk::schema::Value)) return tooLarge(rows);
    return {};
  }

 private:
  sdk::core::Result<void> tooLarge(size_t rows) const {
    return sdk::core::fail(fmt::format("{}: the entities of {} would pass {} bytes ({} MiB)", call_,
                                       paged_ ? fmt::format("the first {} rows of its pages", rows)
                                              : fmt::format("the answer's {} rows", rows),
                                       limit_, limit_ >> 20));
  }

  std::string_view call_;
  size_t limit_;
  size_t bytes_ = 0;
  bool paged_ = false;
};

// One entity per row that is not null, in the answer's order, within the entity budget of a
// read of the answer of `call`.
template <class T, class F>
sdk::core::Result<sdk::schema::ValueList> entities(std::string_view call, const Rows<T>& rows,
                                                   F&& toRecord, size_t limit = kMaxEntityBytes) {
  sdk::schema::ValueList out;
  if (!rows) return out;
  EntityBudget budget(call, limit);
  if (auto r = budget.room(rows->size()); !r) return sdk::core::fail(r.error());
  out.reserve(rows->size());
  for (const auto& row : *rows) {
    if (!row) continue;
    if (auto r = budget.add(out, toRecord(*row), rows->size()); !r) {
      return sdk::core::fail(r.error());
    }
  }
  return out;
}

// A single nested object stored as a list of exactly one record; an absent object reads as
// the record of a zero object.
template <class T, class F>
sdk::schema::ValueList oneRecord(const std::shared_ptr<T>& object, F&& toRecord) {
  return sdk::schema::ValueList{toRecord(object ? *object : T{})};
}

// A text member that may be absent or null in the answer: the empty text then.
inline std::string text(const std::optional<std::string>& v) { return v.value_or(std::string()); }

// The identifier type of a lookup: a platform integer or a text.
template <class ID>
ID identifierOf(const sdk::schema::Value& v) {
  if constexpr (std::is_same_v<ID, int64_t>) {
    return v.asInt();
  } else {
    return v.asString();
  }
}

// Lookup of one object by identifier or by exact name. The neither-given and several-match
// messages share their form across data sources; the no-match message does not, so the data
// source formats it.
struct NameLookup {
  const char* nameKey;
  const char* idKey;
  const char* what;  // "machine", "cloudspace", "external network", "objectspace"
  std::function<std::string(const std::string& name)> noMatch;
};

// A lookup among one customer's objects: the no-match message names the customer.
inline NameLookup customerLookup(const char* nameKey, const char* idKey, const char* what,
                                 std::string customerID) {
  return {nameKey, idKey, what,
          [what, customerID = std::move(customerID)](const std::string& name) {
            return fmt::format("no {} with name {} was found for customer {}", what,
                               sdk::core::quote(name), sdk::core::quote(customerID));
          }};
}

// A candidate of a name lookup: its name and identifier.
template <class ID>
using Candidates = std::vector<std::pair<std::string, ID>>;

// The identifier when it is given (0 and the like count as given), else the identifier of the
// one candidate whose name equals the given name byte for byte. list is called only for a name
// lookup; its error is returned unchanged.
template <class ID>
sdk::core::Result<ID> findByIDOrName(
    const sdk::schema::ResourceData& d, const NameLookup& lookup,
    const std::function<sdk::core::Result<Candidates<ID>>()>& list) {
  using sdk::core::fail;
  using sdk::core::quote;
  auto name = d.GetOkExists(lookup.nameKey);
  auto id = d.GetOkExists(lookup.idKey);
  if (!name && !id) {
    return fail(fmt::format("either {} or {} should be given to define {} datasource",
                            quote(lookup.nameKey), quote(lookup.idKey), lookup.what));
  }
  if (id) return identifierOf<ID>(*id);
  std::string wanted = name->asString();
  auto candidates = list();
  if (!candidates) return fail(candidates.error());
  std::optional<ID> found;
  for (auto& [candidate, candidateID] : *candidates) {
    if (candidate != wanted) continue;
    if (found)
      return fail(
          fmt::format("more than one {} was found with name {}", lookup.what, quote(wanted)));
    found = std::move(candidateID);
  }
  if (!found) return fail(lookup.noMatch(wanted));
  return *found;
}

}  // namespace datasource
}  // namespace drelm
