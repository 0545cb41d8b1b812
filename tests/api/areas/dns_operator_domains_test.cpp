// The operator's top-level domain: requests made of the fixed path alone, an X-Fields header on
// a payload-less answer whose body is never read, and the two typed 404s.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/alpha/add_drelm_top_level_domain_parameters.h"
#include "swagger/generated/client/alpha/add_drelm_top_level_domain_responses.h"
#include "swagger/generated/client/alpha/delete_drelm_top_level_domain_parameters.h"
#include "swagger/generated/client/alpha/delete_drelm_top_level_domain_responses.h"
#include "swagger/generated/client/alpha/dns_operator_domains_service.h"
#include "swagger/generated/client/alpha/get_drelm_domain_ownership_code_parameters.h"
#include "swagger/generated/client/alpha/get_drelm_domain_ownership_code_responses.h"
#include "swagger/generated/client/alpha/get_drelm_top_level_domain_ds_record_parameters.h"
#include "swagger/generated/client/alpha/get_drelm_top_level_domain_ds_record_responses.h"
#include "swagger/generated/client/alpha/get_drelm_top_level_domain_parameters.h"
#include "swagger/generated/client/alpha/get_drelm_top_level_domain_responses.h"
#include "swagger/generated/client/alpha/new_drelm_domain_ownership_code_parameters.h"
#include "swagger/generated/client/alpha/new_drelm_domain_ownership_code_responses.h"
#include "swagger/generated/client/alpha/validate_domain_ns_parameters.h"
#include "swagger/generated/client/alpha/validate_domain_ns_responses.h"
#include "swagger/generated/client/alpha/validate_drelm_domain_ownership_parameters.h"
#include "swagger/generated/client/alpha/validate_drelm_domain_ownership_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_domain_ownership_code_domain_ownership_code_struct.h"

namespace area_test::dns_operator_domains_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;

using AreaOperatorDomains = AreaClientTest;

// Sends the operations on the operator's domain through the client and compares method, path,
// query and X-Fields header, then feeds chosen answers back and checks the outcome. Setting and
// removing the domain share one path and differ only by method, while the DS record, ownership and
// name-server operations have paths of their own. Most calls pass null parameters, which is enough
// to get the bare path without a query. The second test separates typed errors from general ones
// and covers an empty ownership answer.
TEST_F(AreaOperatorDomains, Requests) {
  expectRequests({
      {"set the domain, X-Fields although nothing is answered",
       [](client::CloudAPI& a) {
         // The domain travels in the query and the mask in a header, which is the last column of
         // the row. The empty column before it says that the PUT has no body.
         return outcome(a.Alpha.DNSOperatorDomains->AddDRELMTopLevelDomain(
             al::NewAddDRELMTopLevelDomainParams().WithDomain("cloud.test").WithXFields("success"),
             nullptr));
       },
       "PUT", "/api/1/alpha/admin/dns/top-level-domain?domain=cloud.test", "", "success"},
      {"set an empty domain",
       [](client::CloudAPI& a) {
         // Without a record the "domain" key is missing altogether, rather than sent with an empty
         // value.
         return outcome(a.Alpha.DNSOperatorDomains->AddDRELMTopLevelDomain(nullptr, nullptr));
       },
       "PUT", "/api/1/alpha/admin/dns/top-level-domain"},
      {"remove",
       [](client::CloudAPI& a) {
         // Only the method tells this request from the one above, so a mix-up of the two would
         // show in that column alone.
         return outcome(a.Alpha.DNSOperatorDomains->DeleteDRELMTopLevelDomain(nullptr, nullptr));
       },
       "DELETE", "/api/1/alpha/admin/dns/top-level-domain"},
      {"DS record",
       [](client::CloudAPI& a) {
         // The DS record is read one segment below the domain itself.
         return outcome(
             a.Alpha.DNSOperatorDomains->GetDRELMTopLevelDomainDSRecord(nullptr, nullptr));
       },
       "GET", "/api/1/alpha/admin/dns/top-level-domain/ds-record"},
      {"new ownership code",
       [](client::CloudAPI& a) {
         // This PUT goes to the bare "dns" path, above "top-level-domain", and carries neither
         // query nor body.
         return outcome(a.Alpha.DNSOperatorDomains->NewDRELMDomainOwnershipCode(nullptr, nullptr));
       },
       "PUT", "/api/1/alpha/admin/dns"},
      {"validate ownership without a domain",
       [](client::CloudAPI& a) {
         // The client does not refuse a missing domain: the request goes out without a query.
         return outcome(a.Alpha.DNSOperatorDomains->ValidateDrelmDomainOwnership(nullptr, nullptr));
       },
       "GET", "/api/1/alpha/admin/dns/validate-domain-ownership"},
      {"name-server check, outside admin",
       [](client::CloudAPI& a) {
         // The path has no "admin" segment, unlike those of the other operations in this table.
         return outcome(a.Alpha.DNSOperatorDomains->ValidateDomainNs(
             al::NewValidateDomainNsParams().WithDomain("cloud.test"), nullptr));
       },
       "GET", "/api/1/alpha/dns/validate-ns-records?domain=cloud.test"},
  });
  // Defaults are applied last on purpose of the check below: they must leave a domain that is
  // already set alone, so for this record the order of the two calls does not matter.
  auto p = al::NewValidateDomainNsParams().WithDomain("cloud.test").WithDefaults();
  EXPECT_EQ(p.Domain, "cloud.test");
}

TEST_F(AreaOperatorDomains, Answers) {
  // The expected texts are built on this path, which lacks the "/api/1" prefix seen in the
  // requests.
  const std::string tld = "/alpha/admin/dns/top-level-domain";
  // The 200 is the status alone: a body that is not JSON changes nothing.
  expectStatuses(
      {{200, Outcome::Success, "[PUT " + tld + "][200] addDRELMTopLevelDomainOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] { return api().Alpha.DNSOperatorDomains->AddDRELMTopLevelDomain(nullptr, nullptr); });
  // Reading the domain has its own 404 type, so the status that was a general API error for the
  // PUT above is now a typed one.
  expectStatuses(
      {{404, Outcome::Typed, "[GET " + tld + "][404] getDRELMTopLevelDomainNotFound ",
        typedAs<al::GetDRELMTopLevelDomainNotFound>}},
      [&] { return api().Alpha.DNSOperatorDomains->GetDRELMTopLevelDomain(nullptr, nullptr); });
  // The DS record has a separate 404 type from the domain, and its text carries the longer path.
  expectStatuses({{404, Outcome::Typed,
                   "[GET " + tld + "/ds-record][404] getDRELMTopLevelDomainDSRecordNotFound ",
                   typedAs<al::GetDRELMTopLevelDomainDSRecordNotFound>}},
                 [&] {
                   return api().Alpha.DNSOperatorDomains->GetDRELMTopLevelDomainDSRecord(nullptr,
                                                                                         nullptr);
                 });
  // Reading the ownership code has no typed 404, so the general error text is expected.
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Alpha.DNSOperatorDomains->GetDRELMDomainOwnershipCode(nullptr, nullptr);
  });

  // An answer of 200 with no body at all must still count as success.
  answer(openapi_test::Answer{200, "", {}, ""});
  auto code = api().Alpha.DNSOperatorDomains->NewDRELMDomainOwnershipCode(nullptr, nullptr);
  // Stops the test on a failed call, since the next line dereferences the result.
  ASSERT_TRUE(code) << code.error().text();
  // The payload object exists even for an empty body. Its field is merely unset, which is not the
  // same as an empty text.
  EXPECT_EQ((*code)->GetPayload()->DomainOwnershipCode, std::nullopt);
}

}  // namespace
}  // namespace area_test::dns_operator_domains_area
