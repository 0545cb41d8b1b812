#pragma once
// The customer's DNS records, page after page. The platform answers a list request with one page
// and a paging block; a record can stand on any page, so finding one or listing all of them
// takes the following pages too.
#include <functional>
#include <string>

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

// Calls visit on every record that is not null, in the platform's order, until visit returns
// true. The first request carries no paging values, as the platform's first default page is
// asked for. A following page is asked for only while visit wants more and the last answer's
// paging block counts more pages than were read: start_after the records read so far, limit the
// page size the platform answered with (none when it named none). The walk ends at an empty
// page, at a page that repeats one already read, or after kMaxDNSRecordPages pages. A failed
// request fails the walk with its error.
sdk::core::Result<void> forEachDNSRecord(const sdk::core::Context& ctx, const drelmClient& client,
                                         const std::string& customerID,
                                         const std::function<bool(const DNSRecord&)>& visit);

}  // namespace drelm
