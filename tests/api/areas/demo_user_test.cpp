// The demo user's secret travels in both directions and never shows in an Error text or the
// debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "debug_dump.h"
#include "swagger/generated/client/admin/demo_user_service.h"
#include "swagger/generated/client/admin/get_demo_user_parameters.h"
#include "swagger/generated/client/admin/get_demo_user_responses.h"
#include "swagger/generated/client/admin/get_drelm_root_org_parameters.h"
#include "swagger/generated/client/admin/get_drelm_root_org_responses.h"
#include "swagger/generated/client/admin/set_demo_user_parameters.h"
#include "swagger/generated/client/admin/set_demo_user_responses.h"
#include "swagger/generated/client/admin/unset_demo_user_parameters.h"
#include "swagger/generated/client/admin/unset_demo_user_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_demo_user_demo_user_struct.h"

namespace area_test::demo_user_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
using DemoUser = models::TessmarStructsDrelmDataclassesDemoUserDemoUserStruct;

using AreaDemoUser = AreaClientTest;

// The demo user's app role credentials as the platform keeps them (made for this test).
constexpr const char* kSecretID = "8f3c2a91-5d7e-4b60-a1f9-3e2d7c6b0a54";
// Repeats the text of kSecretID inside the JSON. Keep the two equal: the searches for kSecretID in
// SecretStaysOutOfTexts prove something only while this body contains it.
constexpr const char* kUser =
    R"({"app_id":"app-1","secret_id":"8f3c2a91-5d7e-4b60-a1f9-3e2d7c6b0a54","username":"demo"})";

TEST_F(AreaDemoUser, Requests) {
  expectRequests({
      {"set without payload: empty body",
       [](client::CloudAPI& a) { return outcome(a.Admin.DemoUser->SetDemoUser(nullptr, nullptr)); },
       "POST", "/api/1/admin/demo-user"},
      {"set with an unset secret: null",
       [](client::CloudAPI& a) {
         // SecretID stays untouched, so the body carries "secret_id":null instead of dropping the
         // key, while the assigned empty Username goes out as "".
         auto u = std::make_shared<DemoUser>();
         u->AppID = "a";
         u->Username = "";
         return outcome(
             a.Admin.DemoUser->SetDemoUser(ad::NewSetDemoUserParams().WithPayload(u), nullptr));
       },
       "POST", "/api/1/admin/demo-user",
       "{\"app_id\":\"a\",\"secret_id\":null,\"username\":\"\"}\n"},
      {"set with an empty secret: sent as it is",
       [](client::CloudAPI& a) {
         // Decoding makes the secret present but empty, a third state beside unset and filled. It
         // passes validation, which asks for presence and not for length, and reaches the body as
         // "" and not as null.
         auto u = std::make_shared<DemoUser>(
             decoded<DemoUser>(R"({"app_id":"a","secret_id":"","username":"d"})"));
         EXPECT_EQ(validation(*u), "ok");
         return outcome(
             a.Admin.DemoUser->SetDemoUser(ad::NewSetDemoUserParams().WithPayload(u), nullptr));
       },
       "POST", "/api/1/admin/demo-user",
       "{\"app_id\":\"a\",\"secret_id\":\"\",\"username\":\"d\"}\n"},
      {"unset",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.DemoUser->UnsetDemoUser(nullptr, nullptr));
       },
       "DELETE", "/api/1/admin/demo-user"},
      {"read with mask",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.DemoUser->GetDemoUser(
             ad::NewGetDemoUserParams().WithXFields("username"), nullptr));
       },
       "GET", "/api/1/admin/demo-user", "", "username"},
  });
  // The 200 text ends after the operation name and a blank, since no payload is printed for this
  // call; a 404 comes back as an API error and not as a typed answer.
  expectStatuses(
      {{200, Outcome::Success, "[GET /admin/drelm-root-organization][200] getDrelmRootOrgOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [] { return api().Admin.DemoUser->GetDrelmRootOrg(nullptr, nullptr); });
}

TEST_F(AreaDemoUser, SecretStaysOutOfTexts) {
  answer(openapi_test::json(200, kUser));
  auto r = api().Admin.DemoUser->GetDemoUser(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The caller must really receive the secret. Without this check the search for it in the text
  // below could pass just because it was never decoded.
  EXPECT_EQ(*(*r)->GetPayload()->SecretID, kSecretID);
  auto text = (*r)->Error();
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("[GET /admin/demo-user][200] getDemoUserOK  ", 0), 0u) << text;
  EXPECT_NE(text.find("********"), std::string::npos) << text;
  EXPECT_EQ(text.find(kSecretID), std::string::npos) << text;

  // This client reaches the same server but has its own dump. The GET brings the secret in with an
  // answer and the SET sends it out in a request body, so one dump covers both directions.
  DumpingClient dumping;
  auto got = dumping.api().Admin.DemoUser->GetDemoUser(nullptr, nullptr);
  EXPECT_TRUE(got) << got.error().text();
  auto set = dumping.api().Admin.DemoUser->SetDemoUser(
      ad::NewSetDemoUserParams().WithPayload(std::make_shared<DemoUser>(decoded<DemoUser>(kUser))),
      nullptr);
  EXPECT_TRUE(set) << set.error().text();
  const std::string& dump = dumping.dump();
  // An empty dump would also lack the secret. Finding "app-1" first shows that body content was
  // collected at all.
  EXPECT_NE(dump.find("app-1"), std::string::npos) << dump;
  EXPECT_EQ(dump.find(kSecretID), std::string::npos) << dump;

  // Empty texts count as present, so app_id and secret_id pass and only the missing username key
  // is reported.
  EXPECT_EQ(validation(decoded<DemoUser>(R"({"app_id":"","secret_id":""})")),
            failureList({required("username")}));
}

}  // namespace
}  // namespace area_test::demo_user_area
