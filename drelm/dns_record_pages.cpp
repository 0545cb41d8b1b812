#include "drelm/dns_record_pages.h"

#include <cstdint>
#include <optional>
#include <set>

#include "drelm/api_call.h"
#include "sdk/core/log.h"
#include "swagger/generated/client/alpha/dns_service.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_responses.h"
#include "swagger/generated/models/dns_records.h"

namespace drelm {

namespace alpha = api::client::alpha;

namespace {

using Records = std::optional<std::vector<std::shared_ptr<DNSRecord>>>;

// A page's records as one text: every member of every record, absent and null told apart, so
// that a platform answering the same page again is noticed.
std::string pageKey(const Records& data) {
  std::string key;
  auto add = [&](const std::optional<std::string>& v) {
    if (!v) {
      key += '\x01';
      return;
    }
    key += std::to_string(v->size());
    key += ':';
    key += *v;
  };
  for (const auto& r : *data) {
    if (!r) {
      key += '\x02';
      continue;
    }
    for (const auto* v : {&r->CaaDomain, &r->CloudspaceID, &r->DomainName, &r->Flag, &r->NicIP,
                          &r->Port, &r->Priority, &r->Protocol, &r->Service, &r->Tag, &r->Type,
                          &r->Value, &r->VMID, &r->Weight}) {
      add(*v);
    }
    key += '\x03';
  }
  return key;
}

}  // namespace

sdk::core::Result<void> forEachDNSRecord(const sdk::core::Context& ctx, const drelmClient& client,
                                         const std::string& customerID,
                                         const std::function<bool(const DNSRecord&)>& visit) {
  std::set<std::string> pagesRead;
  int64_t recordsRead = 0;
  std::optional<int64_t> limit;
  for (int page = 0; page < kMaxDNSRecordPages; ++page) {
    auto p = boundParams<alpha::GetCustomerDNSRecordsParams>(ctx, client);
    p.CustomerID = customerID;
    if (page > 0) {
      p.StartAfter = recordsRead;
      p.Limit = limit;
    }
    auto r = checked(ctx, "getCustomerDnsRecords",
                     client.c.Alpha.DNS->GetCustomerDNSRecords(p, client.getAuthInfo()));
    if (!r) return sdk::core::fail(r.error());
    const auto& answer = (*r)->Payload;
    if (!answer || !answer->Data || answer->Data->empty()) return {};
    if (!pagesRead.insert(pageKey(answer->Data)).second) return {};
    for (const auto& rec : *answer->Data) {
      if (rec && visit(*rec)) return {};
    }
    recordsRead += int64_t(answer->Data->size());
    if (answer->Pagination.Pages <= page + 1) return {};
    if (answer->Pagination.Limit > 0) limit = answer->Pagination.Limit;
  }
  sdk::core::logf("[WARN] DNS records of customer {}: stopped after {} pages", customerID,
                  kMaxDNSRecordPages);
  return {};
}

}  // namespace drelm
