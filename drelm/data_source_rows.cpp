#include "drelm/data_source_rows.h"

#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/images_locations_service.h"
#include "swagger/generated/client/customers/list_customer_images_parameters.h"
#include "swagger/generated/client/customers/list_customer_images_responses.h"
#include "swagger/generated/client/customers/list_customer_locations_parameters.h"
#include "swagger/generated/client/customers/list_customer_locations_responses.h"

namespace drelm::datasource {

Result<std::shared_ptr<const api::models::Images>> listImages(const sdk::core::Context& ctx,
                                                              const drelmClient& c,
                                                              const std::string& customerID,
                                                              const std::string& location) {
  auto p = params<cust::ListCustomerImagesParams>(ctx, c);
  p.CustomerID = customerID;
  p.Location = location;
  auto answer = checked(ctx, "listCustomerImages",
                        c.c.Customers.ImagesLocations->ListCustomerImages(p, c.getAuthInfo()));
  if (!answer) return fail(answer.error());
  return ownedPayloadOrEmpty((*answer)->Payload);
}

Result<std::shared_ptr<const LocationPrices>> listLocations(const sdk::core::Context& ctx,
                                                            const drelmClient& c,
                                                            const std::string& customerID) {
  auto p = params<cust::ListCustomerLocationsParams>(ctx, c);
  p.CustomerID = customerID;
  auto answer = checked(ctx, "listCustomerLocations",
                        c.c.Customers.ImagesLocations->ListCustomerLocations(p, c.getAuthInfo()));
  if (!answer) return fail(answer.error());
  return ownedPayloadOrEmpty((*answer)->Payload);
}

ValueList priceRecords(
    const api::models::TessmarStructsDataclassesPricingResourcePricesStruct& prices) {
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

sdk::schema::Schema priceRecordsSchema() {
  sdk::schema::SchemaMap record;
  for (const char* unit : {"mu", "nu", "ou", "piu", "su", "tu", "vcu", "wu"})
    record.emplace(unit, computed(TypeFloat));
  return computedList(std::move(record));
}

sdk::schema::Schema objectspaceCloudspacesSchema() {
  sdk::schema::SchemaMap record;
  for (const char* key :
       {"name", "cloudspace_id", "ip_address", "external_ip_address", "status", "mode"}) {
    record.emplace(key, computed(TypeString));
  }
  return computedList(std::move(record));
}

}  // namespace drelm::datasource
