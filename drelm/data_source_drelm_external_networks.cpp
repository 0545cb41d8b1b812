// The external-networks data source: every external network of a customer's location, in the
// platform's order.
#include "drelm/data_source_common.h"
#include "drelm/data_source_rows.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/customers/external_networks_service.h"
#include "swagger/generated/client/customers/list_external_networks_parameters.h"
#include "swagger/generated/client/customers/list_external_networks_responses.h"
#include "swagger/generated/models/external_networks.h"
#include "swagger/generated/models/external_networks_model.h"

namespace drelm {

namespace {

Result<void> dataSourceDrelmExternalNetworksRead(const Context& ctx, ResourceData& d,
                                                 const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string customerID = d.Get("customer_id").asString();

  auto p = datasource::params<cust::ListExternalNetworksParams>(ctx, client);
  p.CustomerID = customerID;
  p.Location = d.Get("location").asString();
  auto answer =
      checked(ctx, "listExternalNetworks",
              client.c.Customers.ExternalNetworks->ListExternalNetworks(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());

  ReadBudget budget("listExternalNetworks", **answer);
  auto entities =
      datasource::entities(budget, ownedPayloadOrEmpty((*answer)->Payload)->Result,
                           datasource::externalNetworkRecord<models::ExternalNetworksModel>);
  if (!entities) return fail(entities.error());
  if (auto r = d.Set("entities", *entities); !r) return r;
  d.SetId(customerID);
  return {};
}

}  // namespace

Resource dataSourceDrelmExternalNetworks() {
  using datasource::computed;
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"location", {.Type = TypeString, .Required = true}},
              {"entities", datasource::computedList({
                               {"external_network_id", computed(TypeInt)},
                               {"network", computed(TypeString)},
                               {"gateway", computed(TypeString)},
                               {"dhcp", computed(TypeBool)},
                               {"subnetmask", computed(TypeString)},
                               {"name", computed(TypeString)},
                               {"public", computed(TypeBool)},
                           })},
          },
      .Read = dataSourceDrelmExternalNetworksRead,
  };
}

}  // namespace drelm
