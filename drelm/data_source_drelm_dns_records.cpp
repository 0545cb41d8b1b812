// The dns_record data source: despite its key, the list of the customer's DNS records under
// `entities` (the platform's first page, as a request without paging values gets it).
#include "drelm/data_source_common.h"
#include "drelm/prelude.h"
#include "swagger/generated/client/alpha/dns_service.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_responses.h"
#include "swagger/generated/models/dns_records.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resources_dns_record_customer_resource_dns_record_struct.h"

namespace drelm {

namespace alpha = api::client::alpha;

namespace {

using DNSRecord =
    models::TessmarStructsDrelmDataclassesResourcesDNSRecordCustomerResourceDNSRecordStruct;

// Every member is text, a missing or null one the empty text; the record's cloudspace is not
// part of the entity.
ValueMap recordOf(const DNSRecord& r) {
  using datasource::text;
  return {{"value", text(r.Value)},     {"domain_name", text(r.DomainName)},
          {"nic_ip", text(r.NicIP)},    {"type", text(r.Type)},
          {"service", text(r.Service)}, {"protocol", text(r.Protocol)},
          {"weight", text(r.Weight)},   {"priority", text(r.Priority)},
          {"port", text(r.Port)},       {"tag", text(r.Tag)},
          {"flag", text(r.Flag)},       {"caa_domain", text(r.CaaDomain)},
          {"vm_id", text(r.VMID)}};
}

Result<void> dataSourceDrelmDNSRecordsRead(const Context& ctx, ResourceData& d,
                                           const std::any& meta) {
  auto c = requireClient(meta);
  if (!c) return fail(c.error());
  const drelmClient& client = **c;
  std::string customerID = d.Get("customer_id").asString();

  auto p = datasource::params<alpha::GetCustomerDNSRecordsParams>(ctx, client);
  p.CustomerID = customerID;
  auto answer = checked(ctx, "getCustomerDnsRecords",
                        client.c.Alpha.DNS->GetCustomerDNSRecords(p, client.getAuthInfo()));
  if (!answer) return fail(answer.error());

  auto entities = datasource::records(ownedPayloadOrEmpty((*answer)->Payload)->Data, recordOf);
  if (auto r = d.Set("entities", entities); !r) return r;
  d.SetId(customerID);
  return {};
}

}  // namespace

Resource dataSourceDrelmDNSRecords() {
  using datasource::computed;
  sdk::schema::SchemaMap record;
  for (const char* key : {"caa_domain", "domain_name", "flag", "nic_ip", "port", "priority",
                          "protocol", "service", "tag", "type", "vm_id", "value", "weight"}) {
    record.emplace(key, computed(TypeString));
  }
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"entities", datasource::computedList(std::move(record))},
          },
      .Read = dataSourceDrelmDNSRecordsRead,
  };
}

}  // namespace drelm
