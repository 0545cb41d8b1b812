#pragma once
// The customer's DNS records, page after page, and the lookup of one of them. The platform
// answers a list request with one page and a paging block; a record can stand on any page, so
// listing all of them takes the following pages too, and so may finding one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drelm/client.h"
#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resources_dns_record_customer_resource_dns_record_struct.h"

namespace drelm {

using DNSRecord =
    api::models::TessmarStructsDrelmDataclassesResourcesDNSRecordCustomerResourceDNSRecordStruct;

// No customer's list is walked past this many pages: a platform that kept answering new pages
// would otherwise hold the refresh forever.
inline constexpr int kMaxDNSRecordPages = 400;

// The page size of a lookup's walk, and of its search after the first page. Where the platform
// lists what it is asked for, the page bound then stands at 400,000 records; where it keeps to
// its own 25 a page, at 10,000.
inline constexpr int64_t kDNSWalkPageSize = 1000;

// The most records the first page of a lookup's search asks for: the records of one name are
// few (an MX or TXT set), and the page stays small where the search lists more than those.
inline constexpr int64_t kDNSSearchLimit = 100;

// How a walk ended: visit wanted no more, the pages ended, the page bound came first, or the
// pages were not one list read whole (a page came again, a page short of its size or the pages'
// end came before the count the platform gave), so a record not visited may stand all the same.
enum class DNSWalkEnd { Visited, ListEnd, PageBound, Unsure };

// What a walk asks for. Without a page size, the first request carries no paging values (the
// platform's first default page) and a following one asks for the page size the platform
// answered with, if it named one.
struct DNSPages {
  std::string search;                    // the platform's search text; empty for the whole list
  std::optional<int64_t> firstPageSize;  // the first request's limit; pageSize when absent
  std::optional<int64_t> pageSize;       // every following request's limit
  // Checked before each following page, for a walk whose requests ctx does not let Terraform's
  // Stop cut short: once it has ended, the walk fails as a stopped wait does, naming `what`.
  const sdk::core::Context* stop = nullptr;
  std::string_view what;  // "looking for DNS record A www.example.com"
};

// Calls visit on every record that is not null, in the platform's order, until visit returns
// true. A following page is asked for only while visit wants more and the last answer's paging
// block counts more records than were read (or, without a count, more pages of its size),
// starting after the records read so far. The walk ends at the page that reaches the count, at
// an empty page, or after kMaxDNSRecordPages pages; a page that repeats one already read, a page
// short of its size, or an end short of the count ends it Unsure. A failed request fails the
// walk with its error.
sdk::core::Result<DNSWalkEnd> forEachDNSRecord(const sdk::core::Context& ctx,
                                               const drelmClient& client,
                                               const std::string& customerID, const DNSPages& pages,
                                               const std::function<bool(const DNSRecord&)>& visit);

// DNS names as DNS compares them: ASCII letters alike in either case, and a name with one
// trailing dot (the root's label) the same as without it.
bool sameDNSName(std::string_view a, std::string_view b);
// Record types alike in either case ("mx" is MX).
bool sameDNSType(std::string_view a, std::string_view b);
// A name as DNS servers keep it: lower-cased, without one trailing dot; and a type in capitals.
std::string serverDNSName(std::string_view name);
std::string serverDNSType(std::string_view type);

// How a record stands to the one looked for: not it, it in a spelling that may be another
// record's (taken only where nothing better turns up), or it exactly.
enum class DNSMatch { None, Loose, Exact };

// A record found, and whether it matched exactly.
struct DNSFound {
  DNSRecord record;
  bool exact = false;
};

// The first record that `matches` exactly, else the first that matches loosely, asked for
// narrowly first: the pages of records the platform lists for the search text `name` (its
// trailing dot dropped; then lower-cased, when that differs and the first search settles
// nothing, for a platform that keeps names so), the first page at most kDNSSearchLimit and the
// following ones kDNSWalkPageSize, so the cost follows what the search lists, not the
// customer's whole list. What that search matches on is not documented, so only a record that
// `matches` counts; a loose match settles the lookup only once the pages it stands among are
// read to their end; and only when the searches settle nothing is the whole list walked, in
// pages of kDNSWalkPageSize: a search that means another field, or nothing, costs more but finds
// the record all the same. None when the walk ends without it. When the page bound stops the
// walk first, or its pages do not add up to the list, the record may stand past what was read:
// an error that says so, naming `what` ("DNS record A www.example.com"). Every request carries
// ctx; stop, which Terraform's Stop ends, is checked before each page after the first, so a
// lookup on a context that Stop does not end (a lost create's) still ends on Stop, with
// "looking for <what> stopped: ...".
sdk::core::Result<std::optional<DNSFound>> findDNSRecord(
    const sdk::core::Context& ctx, const sdk::core::Context& stop, const drelmClient& client,
    const std::string& customerID, const std::string& name, std::string_view what,
    const std::function<DNSMatch(const DNSRecord&)>& matches);

// Every record that `matches`, asked for as findDNSRecord asks: the pages the search for `name`
// lists (as given, then lower-cased), the first search whose pages hold one and are read to
// their end settling it, else the customer's whole list. Empty when the whole list, read to its
// end, holds none. A walk that ends short of its list (the page bound, pages that do not add up)
// without settling it fails saying which records stand cannot be told, naming `what`.
sdk::core::Result<std::vector<DNSRecord>> findDNSRecords(
    const sdk::core::Context& ctx, const sdk::core::Context& stop, const drelmClient& client,
    const std::string& customerID, const std::string& name, std::string_view what,
    const std::function<bool(const DNSRecord&)>& matches);

}  // namespace drelm
