// The location data source: the one location of the customer whose name matches a pattern,
// with the currency and unit prices the platform bills there.
#include "drelm/data_source_common.h"
#include "drelm/data_source_name_filter.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"

namespace drelm {

namespace {

using datasource::LocationRow;

Result<void> dataSourceDrelmLocationRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  auto answer = datasource::listLocations(calls, customerID);
  if (!answer) return fail(answer.error());
  auto filter = datasource::NameFilter::compile(d.Get("name_regex").asString());
  if (!filter) return fail(filter.error());

  // A row without a name cannot be chosen by name, not even by the empty pattern.
  std::vector<const LocationRow*> kept;
  for (const LocationRow& row : rows((*answer)->Locations)) {
    if (row.Location && filter->passes(*row.Location)) kept.push_back(&row);
  }
  if (kept.empty()) return fail("no locations were found with given criteria");
  if (kept.size() > 1)
    return fail("more than one location matches given criteria, try more specific criteria");

  return datasource::store(d, customerID,
                           overlaid(datasource::locationRecord(*kept.front()),
                                    {{"currency", datasource::text((*answer)->Currency)}}));
}

}  // namespace

Resource dataSourceDrelmLocation() {
  return Resource{
      .Schema = overlaid(datasource::locationSchema(),
                         {
                             {"customer_id", {.Type = TypeString, .Required = true}},
                             {"name_regex", {.Type = TypeString, .Required = true}},
                             {"currency", computed(TypeString)},
                         }),
      .Read = withCalls(dataSourceDrelmLocationRead),
  };
}

}  // namespace drelm
