#pragma once
// What the data sources share: their constructors (the registry calls them), rows stored as
// records within the read's budget (a list data source's whole read among them), the end of a
// read that found its object, absent nested objects read as zero records, and the lookup of one
// object by identifier or by exact name.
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
#include "drelm/read_budget.h"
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

using drelm::computed;
using drelm::computedList;

using drelm::Rows;

// Stores under key one record per row that is not null, in the answer's order, within the
// read's budget: fails, storing nothing, as soon as what the budget counts (the answer's decoded
// form, what was built of it before, these records) would pass it.
template <class T, class F>
sdk::core::Result<void> setRecords(sdk::schema::ResourceData& d, const char* key,
                                   ReadBudget& budget, const Rows<T>& rows, F&& toRecord) {
  sdk::schema::ValueList records = budget.records(rows, std::forward<F>(toRecord));
  if (auto r = budget.check(); !r) return r;
  return d.Set(key, std::move(records));
}

// The end of a read that found its object: stores attrs as setAll does (each one, the first
// failure returned), then names the read by id.
inline sdk::core::Result<void> store(
    sdk::schema::ResourceData& d, std::string id,
    std::initializer_list<std::pair<const char*, sdk::schema::Value>> attrs) {
  if (auto r = setAll(d, attrs); !r) return r;
  d.SetId(std::move(id));
  return {};
}

// The read of a list data source: the rows of the listing that params asks for, stored under
// `entities` within the read's budget, the read named by the customer it lists for. A toRecord
// that takes the budget too, toRecord(budget, row), counts the lists it builds in a record.
template <class P, class F>
sdk::core::Result<void> readEntities(const Calls& calls, sdk::schema::ResourceData& d,
                                     const P& params, F&& toRecord) {
  auto listing = calls.call(params);
  if (!listing) return sdk::core::fail(listing.error());
  ReadBudget budget(*listing);
  auto record = [&](const auto& row) {
    if constexpr (std::is_invocable_v<F&, ReadBudget&, decltype(row)>) {
      return toRecord(budget, row);
    } else {
      return toRecord(row);
    }
  };
  if (auto r = setRecords(d, "entities", budget, (*listing)->Result, record); !r) return r;
  d.SetId(params.CustomerID);
  return {};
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

// The candidates of a name lookup among the rows of the listing that params asks for: each
// row's name and identifier, read from the members name and id. A failed call fails the lookup.
template <class P, class Row, class ID>
sdk::core::Result<Candidates<ID>> listedCandidates(const Calls& calls, P params,
                                                   std::string Row::*name, ID Row::*id) {
  auto answer = calls.call(std::move(params));
  if (!answer) return sdk::core::fail(answer.error());
  Candidates<ID> out;
  for (const Row& row : rows((*answer)->Result)) out.emplace_back(row.*name, row.*id);
  return out;
}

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
