// The external-network data source: one external network of a customer's location, found by
// its ID or its exact name, with its addressing settings.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/external_networks.h"
#include "swagger/generated/models/external_network_model.h"
#include "swagger/generated/models/external_networks.h"
#include "swagger/generated/models/external_networks_model.h"

namespace drelm {

using sdk::core::quote;

namespace {

// Found by either key, the read storing the other.
constexpr datasource::ByIDOrName kGiven{.idKey = "external_network_id",
                                        .idType = TypeInt,
                                        .nameKey = "name",
                                        .what = "external network",
                                        .storesOther = true};

// Stores a network's attributes in the order the lookup promises; `external_network_id` only
// when the lookup went by name, so a configured identifier stays as it was given.
Result<void> storeNetwork(ResourceData& d, const ValueMap& record, bool byName) {
  d.SetId(fmt::format("{}", record.at("external_network_id").asInt()));
  for (const char* key :
       {"external_network_id", "dhcp", "gateway", "name", "network", "public", "subnetmask"}) {
    if (byName || std::string_view(key) != "external_network_id") {
      if (auto stored = d.Set(key, record.at(key)); !stored) return stored;
    }
  }
  return {};
}

Result<void> dataSourceDrelmExternalNetworkRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();
  std::string location = d.Get("location").asString();

  // The name lookup already holds the whole row, so it needs no second call.
  std::vector<models::ExternalNetworksModel> listed;
  bool byName = false;
  auto list = [&]() -> Result<datasource::Candidates<int64_t>> {
    cust::ListExternalNetworksParams p;
    p.CustomerID = customerID;
    p.Location = location;
    auto listing = calls.call(p);
    if (!listing) return fail(listing.error());
    byName = true;
    datasource::Candidates<int64_t> out;
    for (const models::ExternalNetworksModel& n : rows((*listing)->Result)) {
      // The row's position is its candidate identifier: two rows may share a network ID.
      out.emplace_back(n.Name, static_cast<int64_t>(listed.size()));
      listed.push_back(n);
    }
    return out;
  };
  auto lookup = kGiven.lookup([&](const std::string& name) {
    return fmt::format("no external network with name {} is accessible for customer {}",
                       quote(name), quote(customerID));
  });
  auto found = datasource::findByIDOrName<int64_t>(d, lookup, list);
  if (!found) return fail(found.error());
  if (byName) return storeNetwork(d, datasource::externalNetworkRecord(listed[*found]), true);

  cust::GetExternalNetworkParams p;
  p.CustomerID = customerID;
  p.ExternalNetworkID = *found;
  p.Location = location;
  auto network = calls.call(p);
  if (!network) return fail(network.error());
  return storeNetwork(d, datasource::externalNetworkRecord(**network), false);
}

}  // namespace

Resource dataSourceDrelmExternalNetwork() {
  return Resource{
      .Schema = overlaid(datasource::externalNetworkSchema(), kGiven.schema(),
                         {
                             {"customer_id", {.Type = TypeString, .Required = true}},
                             {"location", {.Type = TypeString, .Required = true}},
                         }),
      .Read = withCalls(dataSourceDrelmExternalNetworkRead),
  };
}

}  // namespace drelm
