#pragma once
// What a singular data source and its list sibling read alike: the listings of images and of
// locations, and the records, with their schemas, of cloudspaces, external networks,
// objectspaces and their connections, locations and prices.
#include <memory>
#include <string>
#include <vector>

#include "drelm/answers.h"
#include "drelm/api_call.h"
#include "drelm/read_budget.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"
#include "sdk/schema/schema.h"
#include "sdk/schema/value.h"
#include "swagger/generated/models/images.h"
#include "swagger/generated/models/images_model.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_pricing_with_active_flag_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_resource_prices_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_pricing_tovin_with_active_flag_struct.h"

namespace drelm::datasource {

// The images of the customer's location (include_logo left to the platform) whose names pass
// the filter name_regex, in the answer's order, with the answer they are rows of. The listing is
// asked for before the pattern is compiled.
struct MatchingImages {
  Answer<api::models::Images> answer;
  std::vector<const api::models::ImagesModel*> rows;
};
sdk::core::Result<MatchingImages> matchingImages(const Calls& calls,
                                                 const sdk::schema::ResourceData& d);

// The customer's locations with the currency of their prices.
using LocationPrices = api::models::TessmarStructsDataclassesPricingPricingWithActiveFlagStruct;
sdk::core::Result<Answer<LocationPrices>> listLocations(const Calls& calls,
                                                        const std::string& customerID);

// The `resources` attribute of a location: exactly one record of unit prices. A price the
// answer leaves out reads as 0.
sdk::schema::ValueList priceRecords(
    const api::models::TessmarStructsDataclassesPricingResourcePricesStruct& prices);
sdk::schema::Schema priceRecordsSchema();

// A location with its unit prices, from a row of the customer's locations.
using LocationRow = api::models::TessmarStructsDataclassesPricingTovinWithActiveFlagStruct;
sdk::schema::ValueMap locationRecord(const LocationRow& row);
sdk::schema::SchemaMap locationSchema();

// The attributes of a cloudspace that a row of the list and the answer of a get share (two
// models of one shape).
template <class Cloudspace>
sdk::schema::ValueMap cloudspaceRecord(const Cloudspace& cs) {
  return {{"cloudspace_id", cs.CloudspaceID}, {"cloudspace_mode", cs.CloudspaceMode},
          {"creation_time", cs.CreationTime}, {"external_network_ip", cs.ExternalNetworkIP},
          {"location", cs.Location},          {"name", cs.Name},
          {"router_type", cs.RouterType},     {"status", cs.Status},
          {"update_time", cs.UpdateTime}};
}
// The schema of those attributes, all set by the platform.
sdk::schema::SchemaMap cloudspaceSchema();

// The seven attributes of an external network, from a row of the list or the answer of a get
// (two models of one shape). The platform's `subnet_mask` is the attribute `subnetmask`.
template <class Network>
sdk::schema::ValueMap externalNetworkRecord(const Network& n) {
  return {{"external_network_id", n.ExternalNetworkID},
          {"dhcp", n.Dhcp},
          {"gateway", n.Gateway},
          {"name", n.Name},
          {"network", n.Network},
          {"public", n.Public},
          {"subnetmask", n.SubnetMask}};
}
// The schema of those seven attributes, all set by the platform.
sdk::schema::SchemaMap externalNetworkSchema();

// A cloudspace connected to an objectspace, from the objectspace's get or list answer.
template <class Connection>
sdk::schema::ValueMap objectspaceCloudspaceRecord(const Connection& c) {
  return {{"name", c.Name},
          {"cloudspace_id", c.CloudspaceID},
          {"ip_address", c.IPAddress},
          {"external_ip_address", c.ExternalIPAddress},
          {"status", c.Status},
          {"mode", c.Mode}};
}
sdk::schema::Schema objectspaceCloudspacesSchema();

// The attributes of an objectspace that a row of the list and the answer of a get share, its
// connected cloudspaces counted in the read's budget.
template <class Objectspace>
sdk::schema::ValueMap objectspaceRecord(ReadBudget& budget, const Objectspace& os) {
  return {{"objectspace_id", os.ObjectspaceID},
          {"objectspace_name", os.ObjectspaceName},
          {"status", os.Status},
          {"location", os.Location},
          {"cloudspaces", budget.records(os.Cloudspaces, [](const auto& c) {
             return objectspaceCloudspaceRecord(c);
           })}};
}
// The schema of those attributes, all set by the platform.
sdk::schema::SchemaMap objectspaceSchema();

}  // namespace drelm::datasource
