// DNS records of a cloudspace: a record added entirely as query parameters with "type"
// defaulting to "A", the delete by path and "record_type", the typed 404s with their "Dns"
// names, and a record model with integer port, priority and weight.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/alpha/add_cloudspace_domain_parameters.h"
#include "swagger/generated/client/alpha/add_cloudspace_domain_responses.h"
#include "swagger/generated/client/alpha/delete_cloudspace_dns_record_parameters.h"
#include "swagger/generated/client/alpha/delete_cloudspace_dns_record_responses.h"
#include "swagger/generated/client/alpha/dns_cloudspace_records_service.h"
#include "swagger/generated/client/alpha/get_cloudspace_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_cloudspace_dns_records_responses.h"
#include "swagger/generated/models/cloudspace_dns_records.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resources_dns_record_resource_dns_record_struct.h"

namespace area_test::dns_cloudspace_records_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;

using AreaCloudspaceDNS = AreaClientTest;

// Common path of the record operations. Unlike the snapshot paths it has an "alpha" segment, and
// the delete adds the domain as one more segment.
constexpr const char* kDNS = "/api/1/alpha/customers/c1/cloudspaces/cs1/dns";

// Each row runs one call and compares the method and the full URL. The expected queries list their
// keys alphabetically, so a new parameter has to be put at its sorted place.
TEST_F(AreaCloudspaceDNS, Requests) {
  const std::string dns = kDNS;
  expectRequests({
      {"add with defaults",
       [](client::CloudAPI& a) {
         // WithDefaults comes first because it resets the whole record; after the path parts it
         // would empty them. It supplies port 0, priority 0 and type A but no domain.
         auto p = al::NewAddCloudspaceDomainParams()
                      .WithDefaults()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1");
         // Changes the record in place, where the With calls of the other rows are chained.
         p.SetDomain("www.example.test");
         return outcome(a.Alpha.DNSCloudspaceRecords->AddCloudspaceDomain(p, nullptr));
       },
       "POST", (dns + "?domain=www.example.test&port=0&priority=0&type=A").c_str()},
      {"add without defaults",
       [](client::CloudAPI& a) {
         // Without the defaults, type, port and priority are absent, so the request names no
         // record type at all.
         auto p = al::NewAddCloudspaceDomainParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithDomain("d");
         return outcome(a.Alpha.DNSCloudspaceRecords->AddCloudspaceDomain(p, nullptr));
       },
       "POST", (dns + "?domain=d").c_str()},
      {"add with nothing",
       [](client::CloudAPI& a) {
         // The unset domain is dropped and the URL ends without a "?". The client still sends the
         // request instead of refusing it.
         return outcome(a.Alpha.DNSCloudspaceRecords->AddCloudspaceDomain(
             al::NewAddCloudspaceDomainParams().WithCustomerID("c1").WithCloudspaceID("cs1"),
             nullptr));
       },
       "POST", kDNS},
      {"an SRV record: zeros sent, empty texts not",
       [](client::CloudAPI& a) {
         // Numbers and texts follow different rules: flag and weight are sent as 0 because they
         // were set, while the four empty texts vanish. Priority was not set, so it is missing
         // although the defaults would have sent 0.
         auto p = al::NewAddCloudspaceDomainParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithDomain("_sip._tcp")
                      .WithType("SRV")
                      .WithFlag(0)
                      .WithWeight(0)
                      .WithPort(5060)
                      .WithCaaDomain("")
                      .WithProtocol("")
                      .WithService("")
                      .WithTag("")
                      .WithValue("sip.example.test");
         return outcome(a.Alpha.DNSCloudspaceRecords->AddCloudspaceDomain(p, nullptr));
       },
       "POST",
       (dns + "?domain=_sip._tcp&flag=0&port=5060&type=SRV&value=sip.example.test&weight=0")
           .c_str()},
      {"page with defaults",
       [](client::CloudAPI& a) {
         // All four paging defaults are sent explicitly, including false and 0. Again the path
         // parts have to follow WithDefaults.
         auto p = al::NewGetCloudspaceDNSRecordsParams()
                      .WithDefaults()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1");
         return outcome(a.Alpha.DNSCloudspaceRecords->GetCloudspaceDNSRecords(p, nullptr));
       },
       "GET", (dns + "?cs_only=false&limit=25&sort_direction=1&start_after=0").c_str()},
      {"delete without a record type",
       [](client::CloudAPI& a) {
         // The domain is a path segment here, while the add sends it as a query value.
         auto p = al::NewDeleteCloudspaceDNSRecordParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithDomain("www");
         return outcome(a.Alpha.DNSCloudspaceRecords->DeleteCloudspaceDNSRecord(p, nullptr));
       },
       "DELETE", (dns + "/www").c_str()},
      {"delete a CNAME",
       [](client::CloudAPI& a) {
         auto p = al::NewDeleteCloudspaceDNSRecordParams()
                      .WithCustomerID("c1")
                      .WithCloudspaceID("cs1")
                      .WithDomain("www")
                      .WithRecordType("CNAME");
         return outcome(a.Alpha.DNSCloudspaceRecords->DeleteCloudspaceDNSRecord(p, nullptr));
       },
       "DELETE", (dns + "/www?record_type=CNAME").c_str()},
  });
}

TEST_F(AreaCloudspaceDNS, Answers) {
  // Ends before the status, so it serves both the 404 text and the 200 text further down.
  const std::string one =
      "[DELETE /alpha/customers/{customer_id}/cloudspaces/{cloudspace_id}/dns/{domain}]";
  // The delete declares its own type for 404. Another failure status such as 403 becomes the
  // general API error, so callers have to handle both kinds.
  expectStatuses({{404, Outcome::Typed, one + "[404] deleteCloudspaceDnsRecordNotFound ",
                   typedAs<al::DeleteCloudspaceDNSRecordNotFound>},
                  {403, Outcome::APIError, apiErrorText("403 Forbidden", 403)}},
                 [&] {
                   return api().Alpha.DNSCloudspaceRecords->DeleteCloudspaceDNSRecord(nullptr,
                                                                                      nullptr);
                 });
  expectStatuses(
      {{404, Outcome::Typed,
        "[GET /alpha/customers/{customer_id}/cloudspaces/{cloudspace_id}/dns][404] "
        "getCloudspaceDnsRecordsNotFound ",
        typedAs<al::GetCloudspaceDNSRecordsNotFound>}},
      [&] { return api().Alpha.DNSCloudspaceRecords->GetCloudspaceDNSRecords(nullptr, nullptr); });
  // The add has no typed 404: the same status that gives a typed error in the two calls above is a
  // general API error here.
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Alpha.DNSCloudspaceRecords->AddCloudspaceDomain(nullptr, nullptr);
  });

  answer(openapi_test::json(200, R"({"success":true})"));
  auto r = api().Alpha.DNSCloudspaceRecords->DeleteCloudspaceDNSRecord(nullptr, nullptr);
  // Stops the test before the result is dereferenced below.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->Error(), one + "[200] deleteCloudspaceDnsRecordOK  &{Success:true}");

  // Port, priority and weight are integers here: a text fails the page.
  answer(openapi_test::json(200, R"({"data":[{"port":"53"}]})"));
  // One bad field is enough to lose the whole page: the quoted "53" is not converted, and no
  // partial list is returned.
  EXPECT_FALSE(api().Alpha.DNSCloudspaceRecords->GetCloudspaceDNSRecords(nullptr, nullptr));
}

// Has all eleven keys, some with zero values: flag and tag are empty and port is 0. That lets the
// test tell a present zero from a missing key. The flag is text in this model, although the add
// takes it as a number.
constexpr const char* kRecord =
    R"({"caa_domain":"ca.example.test","domain_name":"www","flag":"","port":0,"priority":10,"protocol":"tcp",)"
    R"("service":"http","tag":"","type":"A","value":"203.0.113.5","weight":5})";

// Starts from a full record, removes one key, then tries an empty record and finally a page, so
// that each step changes one thing.
TEST(AreaCloudspaceDNSModels, EveryKeyIsRequired) {
  using Record = models::TessmarStructsDrelmDataclassesResourcesDNSRecordResourceDNSRecordStruct;
  auto record = decoded<Record>(kRecord);
  // Port was sent as 0, so this shows that a zero is kept as a value and not read as absent.
  EXPECT_EQ(record.Port, 0);
  EXPECT_EQ(record.Weight, 5);
  EXPECT_EQ(validation(record), "ok");
  // Clearing the field has the same effect as leaving the key out of the JSON, and exactly one
  // failure follows.
  record.CaaDomain.reset();
  EXPECT_EQ(validation(record), failureList({required("caa_domain")}));
  // A new record has no field set, so each key is reported, in the order given here.
  EXPECT_EQ(validation(Record{}),
            failureList({required("caa_domain"), required("domain_name"), required("flag"),
                         required("port"), required("priority"), required("protocol"),
                         required("service"), required("tag"), required("type"), required("value"),
                         required("weight")}));

  // Through the page, the record's list enters unchanged.
  auto page = decoded<models::CloudspaceDNSRecords>(
      std::string(R"({"data":[)") + kRecord + R"(,{"domain_name":"x"}],"pagination":{"count":2}})");
  // The first item is complete. The second has only domain_name, so the other ten keys fail. Their
  // list is nested as a single entry in the page's own list, hence the two calls of failureList.
  auto want = failureList(
      {failureList({required("caa_domain"), required("flag"), required("port"),
                    required("priority"), required("protocol"), required("service"),
                    required("tag"), required("type"), required("value"), required("weight")})});
  EXPECT_EQ(validation(page), want);
  // A null item is skipped, so code that walks the page must be ready for empty entries.
  EXPECT_EQ(validation(decoded<models::CloudspaceDNSRecords>(R"({"data":[null]})")), "ok");
  // An unset list is written as null and not as [], and the pagination object is written even when
  // it is empty.
  EXPECT_EQ(marshalled(models::CloudspaceDNSRecords{}), R"({"data":null,"pagination":{}})");
}

}  // namespace
}  // namespace area_test::dns_cloudspace_records_area
