// The locations data source: every location of the customer with its unit prices, in the
// platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"

namespace drelm {

namespace {

// The currency belongs to the answer as a whole, not to a location, so it is stored once beside
// the list.
Result<void> dataSourceDrelmLocationsRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  auto answer = datasource::listLocations(calls, customerID);
  if (!answer) return fail(answer.error());

  if (auto r = d.Set("currency", datasource::text((*answer)->Currency)); !r) return r;
  ReadBudget budget(*answer);
  // Converts and stores the rows in one step, under a budget opened on the same answer.
  if (auto r = datasource::setRecords(d, "locations", budget, (*answer)->Locations,
                                      datasource::locationRecord);
      !r) {
    return r;
  }
  // The ID is set last, so a failure while storing the currency or the list returns before this
  // read sets one.
  d.SetId(customerID);
  return {};
}

}  // namespace

// The nested records use the schema that the single-location data source has at its top level.
Resource dataSourceDrelmLocations() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"currency", computed(TypeString)},
              {"locations", computedList(datasource::locationSchema())},
          },
      .Read = withCalls(dataSourceDrelmLocationsRead),
  };
}

}  // namespace drelm
