// The exact requests of the DNS record operations.
#include <gtest/gtest.h>

#include "areas/request_table.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_responses.h"
#include "swagger/generated/client/alpha/delete_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/delete_customer_dns_record_responses.h"
#include "swagger/generated/client/alpha/dns_service.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_responses.h"

namespace area_test::requests {
namespace {

using AreaRequests = RequestTable;

namespace al = client::alpha;

// Query keys are expected in alphabetical order, whatever order the setters ran in. The entries
// stop at the target, so the later fields of RequestCase keep their defaults.
const RequestCase kDNSCases[] = {
    {"add record with defaults",
     [](client::CloudAPI& api) {
       // WithDefaults comes first because it replaces the record: a customer or domain set before
       // it would be blanked. The port, priority and type in the target come from it.
       auto p =
           al::NewAddCustomerDNSRecordParams().WithDefaults().WithCustomerID("c1").WithDomain("d1");
       return outcome(api.Alpha.DNS->AddCustomerDNSRecord(p, nullptr));
     },
     "POST", "/api/1/alpha/customers/c1/dns-records?domain=d1&port=0&priority=0&type=A"},
    {"add record without defaults",
     [](client::CloudAPI& api) {
       auto p = al::NewAddCustomerDNSRecordParams().WithCustomerID("c1").WithDomain("d1");
       // The 0 and the -1 reach the query because they were set, while the empty value is dropped
       // like an unset one.
       p.SetWeight(0);
       p.SetValue("");
       p.SetFlag(-1);
       return outcome(api.Alpha.DNS->AddCustomerDNSRecord(p, nullptr));
     },
     "POST", "/api/1/alpha/customers/c1/dns-records?domain=d1&flag=-1&weight=0"},
    {"delete record",
     [](client::CloudAPI& api) {
       auto p = al::NewDeleteCustomerDNSRecordParams()
                    .WithCustomerID("c1")
                    .WithDomainName("d1")
                    .WithRecordType("A");
       return outcome(api.Alpha.DNS->DeleteCustomerDNSRecord(p, nullptr));
     },
     "DELETE", "/api/1/alpha/customers/c1/dns-records?domain_name=d1&record_type=A"},
    {"records page with defaults",
     [](client::CloudAPI& api) {
       // The paging keys in the target come from the defaults; the next case shows that without
       // them the query is empty and the "?" goes too.
       auto p = al::NewGetCustomerDNSRecordsParams().WithDefaults().WithCustomerID("c1");
       return outcome(api.Alpha.DNS->GetCustomerDNSRecords(p, nullptr));
     },
     "GET", "/api/1/alpha/customers/c1/dns-records?limit=25&sort_direction=1&start_after=0"},
    {"records page without defaults",
     [](client::CloudAPI& api) {
       auto p = al::NewGetCustomerDNSRecordsParams().WithCustomerID("c1");
       return outcome(api.Alpha.DNS->GetCustomerDNSRecords(p, nullptr));
     },
     "GET", "/api/1/alpha/customers/c1/dns-records"},
};

// gtest demands one fixture class per suite name, so another file with an AreaRequests suite in
// the same binary must alias the same class.
TEST_F(AreaRequests, DNSRecords) { check(kDNSCases); }

}  // namespace
}  // namespace area_test::requests
