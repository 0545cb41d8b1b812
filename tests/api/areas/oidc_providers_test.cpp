// Identity providers: the "OIdC" response names, the bodies with their client secret (which
// never shows in the debug dump), and the group-mapping and provider list checks.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "debug_dump.h"
#include "swagger/generated/client/admin/activate_oidc_provider_parameters.h"
#include "swagger/generated/client/admin/activate_oidc_provider_responses.h"
#include "swagger/generated/client/admin/create_oidc_provider_parameters.h"
#include "swagger/generated/client/admin/create_oidc_provider_responses.h"
#include "swagger/generated/client/admin/list_oidc_providers_parameters.h"
#include "swagger/generated/client/admin/list_oidc_providers_responses.h"
#include "swagger/generated/client/admin/oidc_providers_service.h"
#include "swagger/generated/client/admin/update_oidc_provider_parameters.h"
#include "swagger/generated/client/admin/update_oidc_provider_responses.h"
#include "swagger/generated/models/oidc_provider_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_oidc_provider_oidc_provider_create_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_oidc_provider_oidc_provider_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_oidc_provider_oidc_provider_update_struct.h"

namespace area_test::oidc_providers_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
using Create = models::TessmarStructsDrelmDataclassesOidcProviderOIDCProviderCreateStruct;
using Update = models::TessmarStructsDrelmDataclassesOidcProviderOIDCProviderUpdateStruct;
using Provider = models::TessmarStructsDrelmDataclassesOidcProviderOIDCProviderStruct;

using AreaOidcProviders = AreaClientTest;

// A client secret of the shape identity providers issue (made for this test, never registered).
constexpr const char* kClientSecret = "Qm7x~R2vLk9.Tz4pWn8sYc3-Hb6dFj1gAe5uKo0";
// The keys are in alphabetical order without any spaces because the dump test compares this text
// byte for byte with the body that was sent. The clientSecret value must stay identical to
// kClientSecret; if they differed, the search for the secret in the dump would find nothing and
// prove nothing.
constexpr const char* kSettings =
    R"({"claimKey":"k","claimValue":"v","clientId":"cid","clientSecret":"Qm7x~R2vLk9.Tz4pWn8sYc3-Hb6dFj1gAe5uKo0",)"
    R"("groupClaimKey":"g","groupMappings":[{"groupName":"admins","orgId":"o1"}],"issuer":"https://idp",)"
    R"("name":"n","scope":"openid"})";

TEST_F(AreaOidcProviders, Requests) {
  expectRequests({
      {"list",
       [](client::CloudAPI& a) {
         // Null parameters are accepted and give the plain path, with no query.
         return outcome(a.Admin.OidcProviders->ListOIDCProviders(nullptr, nullptr));
       },
       "GET", "/api/1/admin/oidc-providers"},
      {"update: mask, body and path",
       [](client::CloudAPI& a) {
         // An empty update writes all nine fields as null instead of leaving them out, and it is
         // sent although validation would report required fields as missing. The space in the id
         // becomes "%20" because it is in the path; in a query it would be "+".
         auto p =
             ad::NewUpdateOIDCProviderParams().WithProviderID("p 1").WithXFields("id").WithPayload(
                 std::make_shared<Update>());
         return outcome(a.Admin.OidcProviders->UpdateOIDCProvider(p, nullptr));
       },
       "PUT", "/api/1/admin/oidc-providers/p%201",
       "{\"claimKey\":null,\"claimValue\":null,\"clientId\":null,\"clientSecret\":null,"
       "\"groupClaimKey\":null,"
       "\"groupMappings\":null,\"issuer\":null,\"name\":null,\"scope\":null}\n",
       "id"},
      {"activate: a POST without body",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.OidcProviders->ActivateOIDCProvider(
             ad::NewActivateOIDCProviderParams().WithProviderID("p"), nullptr));
       },
       "POST", "/api/1/admin/oidc-providers/p/activate"},
  });
}

TEST_F(AreaOidcProviders, SecretStaysOutOfTheDump) {
  // The answer is set once, ahead of the loop, for both the create and the update call.
  answer(openapi_test::json(200, R"({"id":"new"})"));
  DumpingClient dumping;
  // Create runs first and update second, so the last request the server has seen after the loop is
  // the update.
  for (bool create : {true, false}) {
    // The two calls return different response types; outcome reduces both to one type, which the
    // conditional expression needs. Each body is decoded from kSettings and encoded again when
    // sent, so the final comparison covers the round trip.
    auto r = create ? outcome(dumping.api().Admin.OidcProviders->CreateOIDCProvider(
                          ad::NewCreateOIDCProviderParams().WithPayload(
                              std::make_shared<Create>(decoded<Create>(kSettings))),
                          nullptr))
                    : outcome(dumping.api().Admin.OidcProviders->UpdateOIDCProvider(
                          ad::NewUpdateOIDCProviderParams().WithProviderID("p").WithPayload(
                              std::make_shared<Update>(decoded<Update>(kSettings))),
                          nullptr));
    EXPECT_TRUE(r) << r.error().text();
  }
  const std::string& dump = dumping.dump();
  // The masked field has to be found first. Without this check an empty dump, or one that lacks
  // the request bodies, would also pass the search for the secret below.
  EXPECT_NE(dump.find(R"("clientSecret":"********")"), std::string::npos) << dump;
  EXPECT_EQ(dump.find(kClientSecret), std::string::npos) << dump;
  // Masking changes the dump and not the request: the server still receives the real secret. The
  // newline is added when the body is encoded. This compares the update body alone.
  EXPECT_EQ(server().last().body, std::string(kSettings) + "\n");
}

TEST_F(AreaOidcProviders, Answers) {
  answer(openapi_test::json(200, ""));
  auto empty = api().Admin.OidcProviders->ListOIDCProviders(nullptr, nullptr);
  ASSERT_TRUE(empty) << empty.error().text();
  // An empty 200 body gives a payload whose list is absent, which is distinct from a list with no
  // elements.
  EXPECT_FALSE((*empty)->GetPayload()->Result.has_value());
  // Searching backwards from position 0 can match just at the start, so a result of 0 means that
  // the text begins with this prefix. What follows, the printed payload, is left open.
  EXPECT_EQ((*empty)->Error().rfind("[GET /admin/oidc-providers][200] listOIdCProvidersOK  ", 0),
            0u)
      << (*empty)->Error();

  answer(openapi_test::json(200, R"({"message":"done"})"));
  auto activated = api().Admin.OidcProviders->ActivateOIDCProvider(nullptr, nullptr);
  ASSERT_TRUE(activated) << activated.error().text();
  EXPECT_EQ(
      (*activated)
          ->Error()
          .rfind(
              "[POST /admin/oidc-providers/{provider_id}/activate][200] activateOIdCProviderOK  ",
              0),
      0u)
      << (*activated)->Error();
  answer(openapi_test::json(404, "{}"));
  auto missing = api().Admin.OidcProviders->ActivateOIDCProvider(nullptr, nullptr);
  ASSERT_FALSE(missing);
  // The status stays readable from the error, so callers can tell a 404 apart without parsing its
  // text.
  EXPECT_TRUE(sdk::openapi::isAPIErrorCode(missing.error(), 404));
}

// Required means present, not filled: empty texts, an empty list, false and 0 all pass. A null
// entry in the mappings is skipped, so the second case reports just the missing secret and scope.
// Mappings are checked in order up to the first that fails: with one complete and two empty
// entries, the result holds a single nested list, for the second entry.
TEST_F(AreaOidcProviders, Validation) {
  struct Case {
    const char* name;
    std::string validation;
    // This is computed while the table is being initialized, so all the decoding is done before
    // the loop compares anything.
    std::string got;
  } cases[] = {
      {"all present, all empty", "ok",
       validation(decoded<Create>(
           R"({"claimKey":"","claimValue":"","clientId":"","clientSecret":"",)"
           R"("groupClaimKey":"","groupMappings":[],"issuer":"","name":"","scope":""})"))},
      {"no secret, no scope", failureList({required("clientSecret"), required("scope")}),
       validation(
           decoded<Update>(R"({"claimKey":"","claimValue":"","clientId":"","groupClaimKey":"",)"
                           R"("groupMappings":[null],"issuer":"","name":""})"))},
      {"no list, no client id", failureList({required("clientId"), required("groupMappings")}),
       validation(
           decoded<Create>(R"({"claimKey":"","claimValue":"","clientSecret":"","groupClaimKey":"",)"
                           R"("issuer":"","name":"","scope":""})"))},
      {"first failing mapping only",
       failureList({failureList({required("groupName"), required("orgId")})}),
       validation(decoded<Create>(
           R"({"claimKey":"","claimValue":"","clientId":"","clientSecret":"",)"
           R"("groupClaimKey":"","groupMappings":[{"groupName":"a","orgId":"b"},{},{}],)"
           R"("issuer":"","name":"","scope":""})"))},
      {"provider with false and zeros", "ok",
       validation(decoded<Provider>(
           R"({"active":false,"claimKey":"","claimValue":"","createdAt":0,)"
           R"("groupClaimKey":"","groupMappings":[],"id":"","issuer":"","name":"",)"
           R"("scope":"","updatedAt":0})"))},
      {"list without result", "ok", validation(models::OIDCProviderStructs{})},
  };
  for (const auto& c : cases) {
    // The trace adds the case name to a failure, as all rows share one comparison line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.validation);
  }
  // An absent list passes validation and is still written, as null; the key is not omitted.
  EXPECT_EQ(marshalled(models::OIDCProviderStructs{}), R"({"result":null})");
}

}  // namespace
}  // namespace area_test::oidc_providers_area
