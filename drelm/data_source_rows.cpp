/*
 * Lists a customer's images and locations and turns locations and prices into records, next to the
 * schemas that describe them. An image listing is fetched, then narrowed by a name pattern, and
 * keeps its answer alive beside pointers to the rows that passed. Location rows pass through
 * locationRecord, which nests the unit prices. The record builders and schemas are separate
 * functions that must agree on keys and types, and some of the matching builders are templates in
 * the header.
 */
#include "drelm/data_source_rows.h"

#include "drelm/data_source_common.h"
#include "drelm/data_source_name_filter.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/images_locations.h"

namespace drelm::datasource {

// Since the call comes before the pattern is compiled, a read with both a failing call and a bad
// pattern reports the call's error.
Result<MatchingImages> matchingImages(const Calls& calls, const ResourceData& d) {
  cust::ListCustomerImagesParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.Location = d.Get("location").asString();
  auto images = calls.call(p);
  if (!images) return fail(images.error());
  auto filter = NameFilter::compile(d.Get("name_regex").asString());
  if (!filter) return fail(filter.error());
  // The answer is moved into out before the loop, and the loop walks out.answer, not images, which
  // has been moved from. The collected pointers refer to rows owned by that answer, so a caller
  // must keep it as long as it uses rows.
  MatchingImages out{std::move(*images), {}};
  for (const models::ImagesModel& im : rows(out.answer->Result)) {
    if (filter->passes(im.Name)) out.rows.push_back(&im);
  }
  return out;
}

Result<Answer<LocationPrices>> listLocations(const Calls& calls, const std::string& customerID) {
  cust::ListCustomerLocationsParams p;
  p.CustomerID = customerID;
  return calls.call(p);
}

ValueList priceRecords(
    const api::models::TessmarStructsDataclassesPricingResourcePricesStruct& prices) {
  // After this an absent price and a price of zero look alike: no value gives 0, while 0.5 stays
  // 0.5. Piu is passed without it below.
  auto price = [](const std::optional<double>& v) { return v.value_or(0); };
  return ValueList{ValueMap{{"mu", price(prices.Mu)},
                            {"nu", price(prices.Nu)},
                            {"ou", price(prices.Ou)},
                            {"piu", prices.Piu},
                            {"su", price(prices.Su)},
                            {"tu", price(prices.Tu)},
                            {"vcu", price(prices.Vcu)},
                            {"wu", price(prices.Wu)}}};
}

// The eight names repeat the keys of priceRecords and share one type, so a price added there must
// be added here.
sdk::schema::Schema priceRecordsSchema() {
  return computedList(computedAll(TypeFloat, {"mu", "nu", "ou", "piu", "su", "tu", "vcu", "wu"}));
}

ValueMap locationRecord(const LocationRow& row) {
  return {{"location", text(row.Location)}, {"resources", priceRecords(row.Resources)}};
}

sdk::schema::SchemaMap locationSchema() {
  return {{"location", computed(TypeString)}, {"resources", priceRecordsSchema()}};
}

// creation_time is a float and update_time an integer, so the types are spelled out one by one.
// The keys pair with cloudspaceRecord.
sdk::schema::SchemaMap cloudspaceSchema() {
  return {{"cloudspace_id", computed(TypeString)}, {"cloudspace_mode", computed(TypeString)},
          {"creation_time", computed(TypeFloat)},  {"external_network_ip", computed(TypeString)},
          {"location", computed(TypeString)},      {"name", computed(TypeString)},
          {"router_type", computed(TypeString)},   {"status", computed(TypeString)},
          {"update_time", computed(TypeInt)}};
}

sdk::schema::SchemaMap externalNetworkSchema() {
  return {{"external_network_id", computed(TypeInt)}, {"dhcp", computed(TypeBool)},
          {"gateway", computed(TypeString)},          {"name", computed(TypeString)},
          {"network", computed(TypeString)},          {"public", computed(TypeBool)},
          {"subnetmask", computed(TypeString)}};
}

sdk::schema::Schema objectspaceCloudspacesSchema() {
  return computedList(computedAll(TypeString, {"name", "cloudspace_id", "ip_address",
                                               "external_ip_address", "status", "mode"}));
}

// The objectspaces listing lays optional versions of the ID and name over these computed ones.
sdk::schema::SchemaMap objectspaceSchema() {
  return {{"objectspace_id", computed(TypeString)},
          {"objectspace_name", computed(TypeString)},
          {"status", computed(TypeString)},
          {"location", computed(TypeString)},
          {"cloudspaces", objectspaceCloudspacesSchema()}};
}

}  // namespace drelm::datasource
