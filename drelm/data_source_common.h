#pragma once
// What the data sources share: their constructors (the registry calls them), rows stored as
// records within the read's budget, the end of a read that found its object, a list data source
// declared by its listing, its record and its entity's schema, absent nested objects read as
// zero records, and the lookup of one object by identifier or by exact name, then its get.
#include <fmt/format.h>

#include <any>
#include <cstdint>
#include <functional>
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

// The end of a read that found its object: stores each of attrs (the first failure returned),
// then names the read by id.
inline sdk::core::Result<void> store(sdk::schema::ResourceData& d, std::string id,
                                     const sdk::schema::ValueMap& attrs) {
  sdk::core::Result<void> first;
  for (const auto& [key, value] : attrs) {
    if (auto r = d.Set(key, value); !r && first) first = r;
  }
  if (!first) return first;
  d.SetId(std::move(id));
  return {};
}

// What a list data source lists within its customer: the keys that fill members of the listing's
// params record (each key a required text), the params' other members as the listing asks for
// them, and the key whose value names the read.
template <class P>
struct Listing {
  std::vector<std::pair<const char*, std::string P::*>> scope = {};
  P params = {};
  const char* namedBy = "customer_id";
};

// A list data source: the rows of the listing that a params record P asks for, of the customer
// customer_id names and within the listing's scope, stored under `entities` as records of the
// schema entity, within the read's budget. A toRecord that takes the budget too,
// toRecord(budget, row), counts the lists it builds in a record.
template <class P, class F>
sdk::schema::Resource listingDataSource(F toRecord, sdk::schema::SchemaMap entity,
                                        Listing<P> listing = {}) {
  using sdk::schema::TypeString;
  sdk::schema::SchemaMap schema{{"customer_id", {.Type = TypeString, .Required = true}},
                                {"entities", computedList(std::move(entity))}};
  for (const auto& [key, member] : listing.scope)
    schema.emplace(key, sdk::schema::Schema{.Type = TypeString, .Required = true});
  auto read = [toRecord = std::move(toRecord), listing = std::move(listing)](
                  const Calls& calls, sdk::schema::ResourceData& d) -> sdk::core::Result<void> {
    P params = listing.params;
    params.CustomerID = d.Get("customer_id").asString();
    for (const auto& [key, member] : listing.scope) params.*member = d.Get(key).asString();
    auto answer = calls.call(std::move(params));
    if (!answer) return sdk::core::fail(answer.error());
    ReadBudget budget(*answer);
    auto record = [&](const auto& row) {
      if constexpr (std::is_invocable_v<const F&, ReadBudget&, decltype(row)>) {
        return toRecord(budget, row);
      } else {
        return toRecord(row);
      }
    };
    if (auto r = setRecords(d, "entities", budget, (*answer)->Result, record); !r) return r;
    d.SetId(d.Get(listing.namedBy).asString());
    return {};
  };
  return sdk::schema::Resource{.Schema = std::move(schema), .Read = withCalls(std::move(read))};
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

// How a data source is given the one object it reads: by its identifier (of type idType) or by
// its exact name, two keys that conflict with each other. Where the read stores the one not
// given, both are computed too.
struct ByIDOrName {
  const char* idKey;
  sdk::schema::ValueType idType;
  const char* nameKey;
  const char* what;  // as in NameLookup
  bool storesOther = false;

  // The schemas of the two keys.
  sdk::schema::SchemaMap schema() const {
    using sdk::schema::Schema;
    return {{idKey, Schema{.Type = idType,
                           .Optional = true,
                           .Computed = storesOther,
                           .ConflictsWith = {nameKey}}},
            {nameKey, Schema{.Type = sdk::schema::TypeString,
                             .Optional = true,
                             .Computed = storesOther,
                             .ConflictsWith = {idKey}}}};
  }
  NameLookup lookup(std::function<std::string(const std::string& name)> noMatch) const {
    return {nameKey, idKey, what, std::move(noMatch)};
  }
};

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

// An object found by identifier or by exact name, and the answer of its get.
template <class ID, class A>
struct Found {
  ID id;
  A answer;
};

// The object that d names (as findByIDOrName finds it, the candidates the rows of the listing
// `list` asks for, read from their members name and id), then its get: get with its member getID
// set to the identifier found. A failed lookup or get fails it.
template <class L, class Row, class ID, class G>
auto findThenGet(const Calls& calls, const sdk::schema::ResourceData& d, const NameLookup& lookup,
                 L list, std::string Row::*name, ID Row::*id, G get, ID G::*getID)
    -> sdk::core::Result<Found<ID, std::remove_cvref_t<decltype(*calls.call(get))>>> {
  auto found = findByIDOrName<ID>(
      d, lookup, [&] { return listedCandidates(calls, std::move(list), name, id); });
  if (!found) return sdk::core::fail(found.error());
  get.*getID = *found;
  auto answer = calls.call(std::move(get));
  if (!answer) return sdk::core::fail(answer.error());
  return Found<ID, std::remove_cvref_t<decltype(*answer)>>{*found, std::move(*answer)};
}

// findThenGet among the objects of the customer customer_id names: the listing L and the get of
// the customer, the no-match message naming the customer.
template <class L, class Row, class G>
auto customerObject(const Calls& calls, const sdk::schema::ResourceData& d, const ByIDOrName& given,
                    std::string Row::*name, std::string Row::*id, std::string G::*getID) {
  std::string customerID = d.Get("customer_id").asString();
  NameLookup lookup = given.lookup([what = given.what, customerID](const std::string& wanted) {
    return fmt::format("no {} with name {} was found for customer {}", what,
                       sdk::core::quote(wanted), sdk::core::quote(customerID));
  });
  L list;
  list.CustomerID = customerID;
  G get;
  get.CustomerID = customerID;
  return findThenGet(calls, d, lookup, std::move(list), name, id, std::move(get), getID);
}

}  // namespace datasource
}  // namespace drelm
