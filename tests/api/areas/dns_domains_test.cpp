// A customer's top-level domains, ownership codes and DS records: the "drelm" read that is a
// fixed path, required query domains left out when empty, the two typed 404s, the one
// operation of the customers group, and the required keys of the answers.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/alpha/add_customer_top_level_domain_parameters.h"
#include "swagger/generated/client/alpha/add_customer_top_level_domain_responses.h"
#include "swagger/generated/client/alpha/delete_customer_top_level_domain_parameters.h"
#include "swagger/generated/client/alpha/delete_customer_top_level_domain_responses.h"
#include "swagger/generated/client/alpha/dns_domains_service.h"
#include "swagger/generated/client/alpha/get_customer_domain_ownership_code_parameters.h"
#include "swagger/generated/client/alpha/get_customer_domain_ownership_code_responses.h"
#include "swagger/generated/client/alpha/get_customer_drelm_top_level_domain_domain_parameters.h"
#include "swagger/generated/client/alpha/get_customer_drelm_top_level_domain_domain_responses.h"
#include "swagger/generated/client/alpha/get_customer_top_level_domain_parameters.h"
#include "swagger/generated/client/alpha/get_customer_top_level_domain_responses.h"
#include "swagger/generated/client/alpha/get_customer_top_level_domains_parameters.h"
#include "swagger/generated/client/alpha/get_customer_top_level_domains_responses.h"
#include "swagger/generated/client/alpha/new_customer_domain_ownership_code_parameters.h"
#include "swagger/generated/client/alpha/new_customer_domain_ownership_code_responses.h"
#include "swagger/generated/client/alpha/validate_customer_domain_ownership_parameters.h"
#include "swagger/generated/client/alpha/validate_customer_domain_ownership_responses.h"
#include "swagger/generated/client/customers/dns_domains_service.h"
#include "swagger/generated/client/customers/get_customer_ds_record_parameters.h"
#include "swagger/generated/client/customers/get_customer_ds_record_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_domain_ownership_code_domain_ownership_code_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_resource_domain_top_level_domain_struct.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_dnsdnsds_record.h"
#include "swagger/generated/models/top_level_domain_structs.h"

namespace area_test::dns_domains_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
namespace cu = client::customers;

using AreaCustomerDomains = AreaClientTest;

// Checks how a domain travels in each operation: as a query value for add and validate, as a path
// segment for read, delete and the DS record.
TEST_F(AreaCustomerDomains, Requests) {
  expectRequests({
      {"add with an empty domain: no query",
       [](client::CloudAPI& a) {
         // An empty domain disappears from the query without a trace, and the call goes out all
         // the same. A caller who forgets it gets no error from the client.
         return outcome(a.Alpha.DNSDomains->AddCustomerTopLevelDomain(
             al::NewAddCustomerTopLevelDomainParams().WithCustomerID("c1"), nullptr));
       },
       "POST", "/api/1/alpha/customers/c1/dns/top-level-domains"},
      {"add",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.DNSDomains->AddCustomerTopLevelDomain(
             al::NewAddCustomerTopLevelDomainParams().WithCustomerID("c1").WithDomain(
                 "example.test"),
             nullptr));
       },
       "POST", "/api/1/alpha/customers/c1/dns/top-level-domains?domain=example.test"},
      {"read the domain drelm",
       [](client::CloudAPI& a) {
         // Here "drelm" is an ordinary value placed in the {domain} segment; in the next row the
         // same word is a fixed part of the path.
         return outcome(a.Alpha.DNSDomains->GetCustomerTopLevelDomain(
             al::NewGetCustomerTopLevelDomainParams().WithCustomerID("c1").WithDomain("drelm"),
             nullptr));
       },
       "GET", "/api/1/alpha/customers/c1/dns/top-level-domain/drelm"},
      {"read the Drelm domain, the same request",
       [](client::CloudAPI& a) {
         // Takes no domain. Since method and path equal those of the row above, the two operations
         // differ only in how the client reads and names the answer.
         return outcome(a.Alpha.DNSDomains->GetCustomerDrelmTopLevelDomainDomain(
             al::NewGetCustomerDrelmTopLevelDomainDomainParams().WithCustomerID("c1"), nullptr));
       },
       "GET", "/api/1/alpha/customers/c1/dns/top-level-domain/drelm"},
      {"delete an empty domain",
       [](client::CloudAPI& a) {
         // In a path an empty value cannot be dropped: it leaves a trailing slash, where the add
         // simply omits the query.
         return outcome(a.Alpha.DNSDomains->DeleteCustomerTopLevelDomain(
             al::NewDeleteCustomerTopLevelDomainParams().WithCustomerID("c1"), nullptr));
       },
       "DELETE", "/api/1/alpha/customers/c1/dns/top-level-domain/"},
      {"new ownership code: nothing but the customer",
       [](client::CloudAPI& a) {
         // The doubled "New" is no slip: the operation itself begins with New, and the function
         // that makes its parameters puts another in front.
         return outcome(a.Alpha.DNSDomains->NewCustomerDomainOwnershipCode(
             al::NewNewCustomerDomainOwnershipCodeParams().WithCustomerID("c1"), nullptr));
       },
       "PUT", "/api/1/alpha/customers/c1/dns"},
      {"validate ownership",
       [](client::CloudAPI& a) {
         // The space becomes "+", the query form of escaping.
         return outcome(a.Alpha.DNSDomains->ValidateCustomerDomainOwnership(
             al::NewValidateCustomerDomainOwnershipParams().WithCustomerID("c1").WithDomain(
                 "a b.test"),
             nullptr));
       },
       "GET", "/api/1/alpha/customers/c1/dns/validate-domain-ownership?domain=a+b.test"},
      {"DS record, outside alpha",
       [](client::CloudAPI& a) {
         // This operation belongs to the customers group, so its path has no "alpha" segment. The
         // last column of the row is the X-Fields value that was set.
         return outcome(
             a.Customers.DNSDomains->GetCustomerDsRecord(cu::NewGetCustomerDsRecordParams()
                                                             .WithCustomerID("c1")
                                                             .WithDomain("example.test")
                                                             .WithXFields("digest"),
                                                         nullptr));
       },
       "GET", "/api/1/customers/c1/dns/ds-records/example.test", "", "digest"},
  });
}

TEST_F(AreaCustomerDomains, Answers) {
  // Stops before the last segment, because one operation continues with the placeholder {domain}
  // and the other with the literal drelm.
  const std::string tld = "[GET /alpha/customers/{customer_id}/dns/top-level-domain/";
  expectStatuses(
      {{404, Outcome::Typed, tld + "{domain}][404] getCustomerTopLevelDomainNotFound ",
        typedAs<al::GetCustomerTopLevelDomainNotFound>}},
      [&] { return api().Alpha.DNSDomains->GetCustomerTopLevelDomain(nullptr, nullptr); });
  // Although the requests can be identical, each operation has its own error type and its own text
  // for 404. Code that catches one type will not match the other.
  expectStatuses(
      {{404, Outcome::Typed, tld + "drelm][404] getCustomerDrelmTopLevelDomainDomainNotFound ",
        typedAs<al::GetCustomerDrelmTopLevelDomainDomainNotFound>}},
      [&] {
        return api().Alpha.DNSDomains->GetCustomerDrelmTopLevelDomainDomain(nullptr, nullptr);
      });
  // These three operations declare no typed 404. Their results have different payload types, so
  // each lambda passes its result through outcome, which lets one std::function type hold them
  // all.
  for (auto call : std::vector<std::function<Result<void>()>>{
           [&] {
             return outcome(api().Alpha.DNSDomains->GetCustomerTopLevelDomains(nullptr, nullptr));
           },
           [&] {
             return outcome(api().Alpha.DNSDomains->DeleteCustomerTopLevelDomain(nullptr, nullptr));
           },
           [&] {
             return outcome(api().Customers.DNSDomains->GetCustomerDsRecord(nullptr, nullptr));
           },
       }) {
    // The answer is set anew for each call in the loop.
    answer(openapi_test::json(404, "gone"));
    auto r = call();
    // Has to stop here on success, since the next line reads the error.
    ASSERT_FALSE(r);
    // Recognises the general error by its code, without depending on the message text.
    EXPECT_TRUE(sdk::openapi::isAPIErrorCode(r.error(), 404)) << r.error().text();
  }

  // The key tag 65536 is one above the largest 16-bit number, 65535, so a field narrowed to 16
  // bits would fail this test.
  answer(openapi_test::json(200,
                            R"({"algorithm":13,"digest":"AB12","digest_type":2,"key_tag":65536})"));
  auto ds = api().Customers.DNSDomains->GetCustomerDsRecord(nullptr, nullptr);
  ASSERT_TRUE(ds) << ds.error().text();
  // Two levels of indirection: the payload is reached through a pointer, and KeyTag itself may be
  // absent, so it is dereferenced as well.
  EXPECT_EQ(*(*ds)->GetPayload()->KeyTag, 65536);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The field values after "&{" are not compared.
  EXPECT_EQ(
      (*ds)->Error().rfind(
          "[GET /customers/{customer_id}/dns/ds-records/{domain}][200] getCustomerDsRecordOK  &{",
          0),
      0u)
      << (*ds)->Error();
  // A quoted number is not converted: the answer fails although its status is 200.
  answer(openapi_test::json(200, R"({"key_tag":"1"})"));
  EXPECT_FALSE(api().Customers.DNSDomains->GetCustomerDsRecord(nullptr, nullptr));
}

// Validation here is about presence. The cases pair zero values, which pass, with null or missing
// keys, which fail.
TEST(AreaCustomerDomainModels, RequiredKeys) {
  using TLD = models::TessmarStructsDrelmDataclassesResourceDomainTopLevelDomainStruct;
  // An empty domain and a false are values that were given, so both count as present.
  EXPECT_EQ(validation(decoded<TLD>(R"({"domain":"","valid":false})")), "ok");
  // An explicit null is the same as a missing key, even though the key is in the text.
  EXPECT_EQ(validation(decoded<TLD>(R"({"domain":"d","valid":null})")),
            failureList({required("valid")}));

  using DS = models::TessmarStructsTessmarDataclassesDNSDNSDSRecord;
  // An empty record reports each of its four keys, in this order.
  EXPECT_EQ(validation(DS{}), failureList({required("algorithm"), required("digest"),
                                           required("digest_type"), required("key_tag")}));
  // An algorithm of 300 does not fit in 8 bits and still passes, so neither the type nor the
  // validation limits the range.
  EXPECT_EQ(validation(decoded<DS>(R"({"algorithm":300,"digest":"","digest_type":0,"key_tag":0})")),
            "ok");

  // Traced through: the null is skipped, the first object passes, and the second lacks its domain
  // and ends the check. The final {} would fail on both keys but is not reported, so the nested
  // list has one entry.
  EXPECT_EQ(validation(decoded<models::TopLevelDomainStructs>(
                R"({"result":[null,{"domain":"a","valid":true},{"valid":true},{}]})")),
            failureList({failureList({required("domain")})}));
  // A list that was not set is written as null, which keeps it distinct from an empty one.
  EXPECT_EQ(marshalled(models::TopLevelDomainStructs{}), R"({"result":null})");

  using Code = models::TessmarStructsDrelmDataclassesDomainOwnershipCodeDomainOwnershipCodeStruct;
  EXPECT_EQ(validation(Code{}), failureList({required("domain_ownership_code")}));
  // An empty code passes, so callers who need a usable code must test the text themselves.
  EXPECT_EQ(validation(decoded<Code>(R"({"domain_ownership_code":""})")), "ok");
}

}  // namespace
}  // namespace area_test::dns_domains_area
