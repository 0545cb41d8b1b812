// The dns_record data source: despite its key, the list of the customer's DNS records under
// `entities`, every page of them in the platform's order.
#include <fmt/format.h>

#include "drelm/data_source_common.h"
#include "drelm/dns_record_pages.h"
#include "drelm/prelude.h"
#include "sdk/core/log.h"
#include "swagger/generated/client/alpha/dns.h"

namespace drelm {

namespace {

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

Result<void> dataSourceDrelmDNSRecordsRead(const Calls& calls, ResourceData& d) {
  std::string customerID = d.Get("customer_id").asString();

  // The pages of one walk are one answer to the budget: each page's decode is bounded, what they
  // make together is not.
  sdk::schema::ValueList entities;
  ReadBudget budget(api::client::Operation<api::client::alpha::GetCustomerDNSRecordsParams>::ID);
  auto walked = forEachDNSRecord(
      calls.ctx, calls.client, customerID, DNSPages{},
      [&](const DNSRecord& r) { return !budget.add(entities, [&] { return recordOf(r); }); });
  if (!walked) return fail(walked.error());
  if (auto r = budget.check(); !r) return r;
  // A list that may miss records, or hold some twice, is not the customer's list.
  if (*walked == DNSWalkEnd::Unsure) {
    return fail(fmt::format(
        "DNS records of customer {}: the platform's pages did not add up to its list (a page "
        "answered again or out of order, or fewer records than it counts), so the list cannot "
        "be told",
        customerID));
  }
  if (*walked == DNSWalkEnd::PageBound) {
    sdk::core::logf("[WARN] DNS records of customer {}: stopped after {} pages", customerID,
                    kMaxDNSRecordPages);
  }

  return datasource::store(d, customerID, {{"entities", std::move(entities)}});
}

}  // namespace

Resource dataSourceDrelmDNSRecords() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"entities", datasource::computedList(computedAll(
                               TypeString, {"caa_domain", "domain_name", "flag", "nic_ip", "port",
                                            "priority", "protocol", "service", "tag", "type",
                                            "vm_id", "value", "weight"}))},
          },
      .Read = withCalls(dataSourceDrelmDNSRecordsRead),
  };
}

}  // namespace drelm
