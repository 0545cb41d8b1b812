#include "drelm/dns_record_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

#include "drelm/answers.h"
#include "drelm/api_call.h"
#include "swagger/generated/client/alpha/dns.h"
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

// A walk's requests may carry a context that Stop does not end (a lost create's): it ends on
// Stop between its requests, as a wait does.
sdk::core::Result<void> notStopped(const DNSPages& pages) {
  if (pages.stop == nullptr || !pages.stop->done()) return {};
  return sdk::core::fail(waitError(*pages.stop, pages.what));
}

// The name without one trailing dot: "example.com." and "example.com" are one name.
std::string_view withoutRootDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalFoldingCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerASCII(x) == lowerASCII(y);
         });
}

}  // namespace

bool sameDNSName(std::string_view a, std::string_view b) {
  return equalFoldingCase(withoutRootDot(a), withoutRootDot(b));
}

bool sameDNSType(std::string_view a, std::string_view b) { return equalFoldingCase(a, b); }

std::string serverDNSName(std::string_view name) {
  std::string out(withoutRootDot(name));
  std::transform(out.begin(), out.end(), out.begin(), lowerASCII);
  return out;
}

std::string serverDNSType(std::string_view type) {
  std::string out(type);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return out;
}

sdk::core::Result<DNSWalkEnd> forEachDNSRecord(const sdk::core::Context& ctx,
                                               const drelmClient& client,
                                               const std::string& customerID, const DNSPages& pages,
                                               const std::function<bool(const DNSRecord&)>& visit) {
  // Digests of the pages, not the pages: a walk of large pages would otherwise keep them all.
  std::set<size_t> pagesRead;
  int64_t recordsRead = 0;
  std::optional<int64_t> limit = pages.firstPageSize ? pages.firstPageSize : pages.pageSize;
  for (int page = 0; page < kMaxDNSRecordPages; ++page) {
    if (page > 0) {
      if (auto r = notStopped(pages); !r) return sdk::core::fail(r.error());
    }
    alpha::GetCustomerDNSRecordsParams p;
    p.CustomerID = customerID;
    p.Limit = limit;
    if (!pages.search.empty()) p.Search = pages.search;
    if (page > 0) p.StartAfter = recordsRead;
    auto answer = call(ctx, client, p);
    if (!answer) return sdk::core::fail(answer.error());
    const auto& data = (*answer)->Data;
    const auto& paging = (*answer)->Pagination;
    // The count the platform gives is what the pages must add up to: a walk that ends short of
    // it has missed records, whatever made its pages end.
    const int64_t count = paging.Count;
    if (!data || data->empty())
      return count > recordsRead ? DNSWalkEnd::Unsure : DNSWalkEnd::ListEnd;
    if (!pagesRead.insert(std::hash<std::string>{}(pageKey(data))).second)
      return DNSWalkEnd::Unsure;
    for (const DNSRecord& rec : rows(data)) {
      if (visit(rec)) return DNSWalkEnd::Visited;
    }
    const auto size = int64_t(data->size());
    recordsRead += size;
    // The last page is the one that reaches the count, or without one, the page count at this
    // page's own size: the sizes asked for may differ from page to page, so the pages' number
    // alone says nothing.
    if (count > 0) {
      if (recordsRead >= count) return DNSWalkEnd::ListEnd;
      // A page short of its size before the count is reached is out of the list's order.
      if (paging.Limit > 0 && size < paging.Limit) return DNSWalkEnd::Unsure;
    } else if (paging.Limit > 0 && paging.Pages > 0
                   ? size < paging.Limit || recordsRead >= paging.Pages * paging.Limit
                   : paging.Pages <= page + 1) {
      return DNSWalkEnd::ListEnd;
    }
    if (pages.pageSize) {
      limit = pages.pageSize;
    } else if (paging.Limit > 0) {
      limit = paging.Limit;
    }
  }
  return DNSWalkEnd::PageBound;
}

namespace {

// The searches of a lookup: the name as given, then as a platform that lower-cases names keeps
// it; a search that matches on the letters' case alike answers the first.
std::vector<std::string> searchTexts(const std::string& name) {
  std::string asGiven(withoutRootDot(name));
  std::string lowered = asGiven;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lowerASCII);
  std::vector<std::string> searches;
  if (!asGiven.empty()) searches.push_back(asGiven);
  if (lowered != asGiven) searches.push_back(lowered);
  return searches;
}

// How a search-then-walk went: settled by a search, or the end of the whole list's walk and the
// records that walk read.
struct DNSLook {
  bool settled = false;
  DNSWalkEnd end = DNSWalkEnd::ListEnd;
  int64_t read = 0;
};

// The searches for name, each read to its end, then the customer's whole list, unless a
// search's end settles the look first. begin is called before each walk, so that each counts
// alone: one that ends short of its list may list a record again.
sdk::core::Result<DNSLook> searchThenWalk(const sdk::core::Context& ctx,
                                          const sdk::core::Context& stop, const drelmClient& client,
                                          const std::string& customerID, const std::string& name,
                                          std::string_view what,
                                          const std::function<bool(const DNSRecord&)>& visit,
                                          const std::function<bool(DNSWalkEnd)>& settles,
                                          const std::function<void()>& begin) {
  const std::string looking = fmt::format("looking for {}", what);
  bool first = true;
  auto walk = [&](const DNSPages& pages, int64_t* read) -> sdk::core::Result<DNSWalkEnd> {
    if (!first) {
      if (auto r = notStopped(pages); !r) return sdk::core::fail(r.error());
    }
    first = false;
    begin();
    return forEachDNSRecord(ctx, client, customerID, pages, [&](const DNSRecord& rec) {
      if (read) ++*read;
      return visit(rec);
    });
  };
  for (const auto& text : searchTexts(name)) {
    auto searched = walk(DNSPages{.search = text,
                                  .firstPageSize = kDNSSearchLimit,
                                  .pageSize = kDNSWalkPageSize,
                                  .stop = &stop,
                                  .what = looking},
                         nullptr);
    if (!searched) return sdk::core::fail(searched.error());
    if (settles(*searched)) return DNSLook{.settled = true};
  }
  DNSLook look;
  auto walked =
      walk(DNSPages{.pageSize = kDNSWalkPageSize, .stop = &stop, .what = looking}, &look.read);
  if (!walked) return sdk::core::fail(walked.error());
  look.end = *walked;
  return look;
}

}  // namespace

sdk::core::Result<std::vector<DNSRecord>> findDNSRecords(
    const sdk::core::Context& ctx, const sdk::core::Context& stop, const drelmClient& client,
    const std::string& customerID, const std::string& name, std::string_view what,
    const std::function<bool(const DNSRecord&)>& matches) {
  std::vector<DNSRecord> found;
  auto look = searchThenWalk(
      ctx, stop, client, customerID, name, what,
      [&](const DNSRecord& rec) {
        if (matches(rec)) found.push_back(rec);
        return false;
      },
      [&](DNSWalkEnd end) { return end == DNSWalkEnd::ListEnd && !found.empty(); },
      [&] { found.clear(); });
  if (!look) return sdk::core::fail(look.error());
  if (!look->settled && look->end != DNSWalkEnd::ListEnd) {
    return sdk::core::fail(fmt::format(
        "{}: the platform's pages of the DNS records of customer {} did not add up to its list "
        "(a page answered again or out of order, fewer records than it counts, or more than {} "
        "pages): which records stand cannot be told",
        what, customerID, kMaxDNSRecordPages));
  }
  return found;
}

sdk::core::Result<std::optional<DNSFound>> findDNSRecord(
    const sdk::core::Context& ctx, const sdk::core::Context& stop, const drelmClient& client,
    const std::string& customerID, const std::string& name, std::string_view what,
    const std::function<DNSMatch(const DNSRecord&)>& matches) {
  std::optional<DNSFound> found;
  auto look = searchThenWalk(
      ctx, stop, client, customerID, name, what,
      [&](const DNSRecord& rec) {
        DNSMatch m = matches(rec);
        if (m == DNSMatch::Exact) {
          found = DNSFound{rec, true};
        } else if (m == DNSMatch::Loose && !found) {
          found = DNSFound{rec, false};
        }
        return found && found->exact;
      },
      // A loose match is taken only once the pages it stands among were read to their end
      // without an exact one: the record spelled exactly may stand further on.
      [&](DNSWalkEnd end) { return found && (found->exact || end == DNSWalkEnd::ListEnd); }, [] {});
  if (!look) return sdk::core::fail(look.error());
  if (found || look->settled) return found;
  if (look->end == DNSWalkEnd::PageBound) {
    return sdk::core::fail(fmt::format(
        "{}: not found among the first {} DNS records of customer {} ({} pages, as far as the "
        "provider reads), and the platform lists more: whether it exists cannot be told",
        what, look->read, customerID, kMaxDNSRecordPages));
  }
  if (look->end == DNSWalkEnd::Unsure) {
    return sdk::core::fail(fmt::format(
        "{}: not found among the {} DNS records of customer {} read, and the platform's pages "
        "did not add up to its list (a page answered again or out of order, or fewer records "
        "than it counts): whether it exists cannot be told",
        what, look->read, customerID));
  }
  return found;
}

}  // namespace drelm
