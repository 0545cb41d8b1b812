#include "drelm/dns_record_pages.h"

#include <fmt/format.h>

#include <cstddef>
#include <set>

#include "drelm/api_call.h"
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

sdk::core::Result<std::unique_ptr<alpha::GetCustomerDNSRecordsOK>> listPage(
    const sdk::core::Context& ctx, const drelmClient& client,
    const alpha::GetCustomerDNSRecordsParams& p) {
  return checked(ctx, "getCustomerDnsRecords",
                 client.c.Alpha.DNS->GetCustomerDNSRecords(p, client.getAuthInfo()));
}

}  // namespace

sdk::core::Result<DNSWalkEnd> forEachDNSRecord(const sdk::core::Context& ctx,
                                               const drelmClient& client,
                                               const std::string& customerID,
                                               std::optional<int64_t> pageSize,
                                               const std::function<bool(const DNSRecord&)>& visit) {
  // Digests of the pages, not the pages: a walk of large pages would otherwise keep them all.
  std::set<size_t> pagesRead;
  int64_t recordsRead = 0;
  std::optional<int64_t> limit = pageSize;
  for (int page = 0; page < kMaxDNSRecordPages; ++page) {
    auto p = boundParams<alpha::GetCustomerDNSRecordsParams>(ctx, client);
    p.CustomerID = customerID;
    p.Limit = limit;
    if (page > 0) p.StartAfter = recordsRead;
    auto r = listPage(ctx, client, p);
    if (!r) return sdk::core::fail(r.error());
    const auto& answer = (*r)->Payload;
    if (!answer || !answer->Data || answer->Data->empty()) return DNSWalkEnd::ListEnd;
    if (!pagesRead.insert(std::hash<std::string>{}(pageKey(answer->Data))).second)
      return DNSWalkEnd::ListEnd;
    for (const auto& rec : *answer->Data) {
      if (rec && visit(*rec)) return DNSWalkEnd::Visited;
    }
    recordsRead += int64_t(answer->Data->size());
    if (answer->Pagination.Pages <= page + 1) return DNSWalkEnd::ListEnd;
    if (!pageSize && answer->Pagination.Limit > 0) limit = answer->Pagination.Limit;
  }
  return DNSWalkEnd::PageBound;
}

sdk::core::Result<std::optional<DNSRecord>> findDNSRecord(
    const sdk::core::Context& ctx, const drelmClient& client, const std::string& customerID,
    const std::string& name, std::string_view what,
    const std::function<bool(const DNSRecord&)>& matches) {
  auto p = boundParams<alpha::GetCustomerDNSRecordsParams>(ctx, client);
  p.CustomerID = customerID;
  p.Search = name;
  p.Limit = kDNSSearchLimit;
  auto r = listPage(ctx, client, p);
  if (!r) return sdk::core::fail(r.error());
  if (const auto& answer = (*r)->Payload; answer && answer->Data) {
    for (const auto& rec : *answer->Data) {
      if (rec && matches(*rec)) return std::optional<DNSRecord>(*rec);
    }
  }
  std::optional<DNSRecord> found;
  int64_t read = 0;
  auto walked =
      forEachDNSRecord(ctx, client, customerID, kDNSWalkPageSize, [&](const DNSRecord& rec) {
        ++read;
        if (matches(rec)) found = rec;
        return found.has_value();
      });
  if (!walked) return sdk::core::fail(walked.error());
  if (*walked == DNSWalkEnd::PageBound) {
    return sdk::core::fail(fmt::format(
        "{}: not found among the first {} DNS records of customer {} ({} pages, as far as the "
        "provider reads), and the platform lists more: whether it exists cannot be told",
        what, read, customerID, kMaxDNSRecordPages));
  }
  return found;
}

}  // namespace drelm
