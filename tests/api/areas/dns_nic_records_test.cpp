// DNS records of a machine's external NIC: the integer machine segment, the defaults that
// clear it, no "cs_only" on the page, and the typed 404s of the page and the delete.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/alpha/add_nic_domain_parameters.h"
#include "swagger/generated/client/alpha/add_nic_domain_responses.h"
#include "swagger/generated/client/alpha/delete_external_network_dns_record_parameters.h"
#include "swagger/generated/client/alpha/delete_external_network_dns_record_responses.h"
#include "swagger/generated/client/alpha/dns_nic_records_service.h"
#include "swagger/generated/client/alpha/get_nic_dns_record_parameters.h"
#include "swagger/generated/client/alpha/get_nic_dns_record_responses.h"
#include "swagger/generated/models/external_network_dns_records.h"

namespace area_test::dns_nic_records_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;

using AreaNicDNS = AreaClientTest;

// Drives the DNS operations of an external NIC through the generated client, checking the request
// each call produces and then how chosen answers come back. onTheNic fills the path fields of a
// parameter record, and kNic spells out the path those values must give, so the two have to change
// together. Each request case pairs a lambda that makes one call with the expected method and
// path. The answer cases pass null parameters, since only the outcome matters there.
constexpr const char* kNic =
    "/api/1/alpha/customers/c1/cloudspaces/cs1/vms/42/external-nics/203.0.113.9/dns";

// Works for the page, add and delete records alike, as it needs only these four setters. The
// record is taken and returned by value, so a new one can be wrapped and further With calls
// chained on the result.
template <class P>
P onTheNic(P p) {
  p.SetCustomerID("c1");
  p.SetCloudspaceID("cs1");
  p.SetVMID(42);
  p.SetExternalIPAddress("203.0.113.9");
  return p;
}

TEST_F(AreaNicDNS, Requests) {
  const std::string nic = kNic;
  // The strings behind the c_str() pointers are temporaries that live until this whole call ends.
  // Moving the table into a variable of its own would end them earlier.
  expectRequests({
      {"add with defaults",
       [](client::CloudAPI& a) {
         // The defaults go in before the path fields and the domain, so nothing set here is lost.
         // Port and priority are sent although they are 0.
         auto p =
             onTheNic(al::NewAddNicDomainParams().WithDefaults()).WithDomain("vm.example.test");
         return outcome(a.Alpha.DNSNicRecords->AddNicDomain(p, nullptr));
       },
       "POST", (nic + "?domain=vm.example.test&port=0&priority=0&type=A").c_str()},
      {"page with defaults",
       [](client::CloudAPI& a) {
         // With the defaults applied first, machine 42 stays in the path and the query gains limit
         // 25, sort direction 1 and start 0.
         return outcome(a.Alpha.DNSNicRecords->GetNicDNSRecord(
             onTheNic(al::NewGetNicDNSRecordParams().WithDefaults()), nullptr));
       },
       "GET", (nic + "?limit=25&sort_direction=1&start_after=0").c_str()},
      {"defaults after the path: machine 0 and empty segments",
       [](client::CloudAPI& a) {
         // The same calls in the other order: the defaults replace what onTheNic set, so 42 turns
         // into 0 and the text segments become empty, which leaves double slashes in the path.
         return outcome(a.Alpha.DNSNicRecords->GetNicDNSRecord(
             onTheNic(al::NewGetNicDNSRecordParams()).WithDefaults(), nullptr));
       },
       "GET",
       "/api/1/alpha/customers//cloudspaces//vms/0/external-nics//"
       "dns?limit=25&sort_direction=1&start_after=0"},
      {"a negative machine id",
       [](client::CloudAPI& a) {
         // No defaults are applied, so there is no query at all. The sign reaches the path as it
         // is, because the client makes no range check.
         return outcome(a.Alpha.DNSNicRecords->GetNicDNSRecord(
             onTheNic(al::NewGetNicDNSRecordParams()).WithVMID(-7), nullptr));
       },
       "GET", "/api/1/alpha/customers/c1/cloudspaces/cs1/vms/-7/external-nics/203.0.113.9/dns"},
      {"delete after the address, without a record type",
       [](client::CloudAPI& a) {
         // The domain is a path segment after "dns" here, while the add sends it in the query.
         auto p = onTheNic(al::NewDeleteExternalNetworkDNSRecordParams()).WithDomain("vm");
         return outcome(a.Alpha.DNSNicRecords->DeleteExternalNetworkDNSRecord(p, nullptr));
       },
       "DELETE", (nic + "/vm").c_str()},
  });
  // Defaults leave the delete alone.
  auto del = onTheNic(al::NewDeleteExternalNetworkDNSRecordParams());
  // Unlike the page record above, this one keeps its path fields when defaults are set.
  del.SetDefaults();
  EXPECT_EQ(del.VMID, 42);
  EXPECT_EQ(del.ExternalIPAddress, "203.0.113.9");
}

TEST_F(AreaNicDNS, Answers) {
  // Error texts name the path template with its placeholders and without the "/api/1" prefix, so
  // the null parameters do not show in them.
  const std::string path =
      "/alpha/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/external-nics/"
      "{external_ip_address}/dns";
  expectStatuses({{404, Outcome::Typed, "[GET " + path + "][404] getNicDnsRecordNotFound ",
                   typedAs<al::GetNicDNSRecordNotFound>}},
                 [&] { return api().Alpha.DNSNicRecords->GetNicDNSRecord(nullptr, nullptr); });
  expectStatuses(
      {{404, Outcome::Typed,
        "[DELETE " + path + "/{domain}][404] deleteExternalNetworkDnsRecordNotFound ",
        typedAs<al::DeleteExternalNetworkDNSRecordNotFound>}},
      [&] { return api().Alpha.DNSNicRecords->DeleteExternalNetworkDNSRecord(nullptr, nullptr); });
  // Adding has no typed 404: the same status arrives as a general API error.
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Alpha.DNSNicRecords->AddNicDomain(nullptr, nullptr); });

  // The body holds a null entry and an incomplete record, yet the call succeeds, because decoding
  // does not validate. Only the separate validation step objects.
  answer(openapi_test::json(200, R"({"data":[null,{"domain_name":"vm"}]})"));
  auto page = api().Alpha.DNSNicRecords->GetNicDNSRecord(nullptr, nullptr);
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_NE(validation(*(*page)->GetPayload()), "ok");
  // An empty list counts as present, so it passes.
  EXPECT_EQ(validation(decoded<models::ExternalNetworkDNSRecords>(R"({"data":[]})")), "ok");
}

}  // namespace
}  // namespace area_test::dns_nic_records_area
