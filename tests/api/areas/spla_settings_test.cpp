// SPLA settings: one path, four methods; the settings as a JSON body (keys always written) or as
// query values (only the non-empty ones), and the two read and write records.
#include "billing_cases.h"
#include "swagger/generated/client/admin/edit_spla_settings_parameters.h"
#include "swagger/generated/client/admin/edit_spla_settings_responses.h"
#include "swagger/generated/client/admin/get_spla_settings_parameters.h"
#include "swagger/generated/client/admin/get_spla_settings_responses.h"
#include "swagger/generated/client/admin/set_spla_settings_parameters.h"
#include "swagger/generated/client/admin/set_spla_settings_responses.h"
#include "swagger/generated/client/admin/spla_settings_service.h"
#include "swagger/generated/client/admin/unset_spla_parameters.h"
#include "swagger/generated/client/admin/unset_spla_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_spla_settings_drelm_spla_settings_post_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_spla_settings_drelm_spla_settings_struct.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
using Post = models::TessmarStructsDrelmDataclassesDrelmSplaSettingsDrelmSplaSettingsPostStruct;
using Read = models::TessmarStructsDrelmDataclassesDrelmSplaSettingsDrelmSplaSettingsStruct;

using SplaSettings = AreaClientTest;

TEST_F(SplaSettings, Requests) {
  checkRequests({
      {"set with an unset name: the key goes as null",
       [](client::CloudAPI& api) {
         auto body = std::make_shared<Post>();
         body->Email = "ops@example.test";
         body->SplaNumber = "";
         return outcome(api.Admin.SplaSettings->SetSplaSettings(
             ad::NewSetSplaSettingsParams().WithPayload(body), nullptr));
       },
       "POST", "/api/1/admin/spla",
       "{\"email\":\"ops@example.test\",\"name\":null,\"spla_number\":\"\"}\n"},
      {"set without a record",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.SplaSettings->SetSplaSettings(nullptr, nullptr));
       },
       "POST", "/api/1/admin/spla"},
      {"edit sends only what is set and not empty",
       [](client::CloudAPI& api) {
         auto p = ad::NewEditSplaSettingsParams().WithName("Ops B.V.").WithEmail("");
         return outcome(api.Admin.SplaSettings->EditSplaSettings(p, nullptr));
       },
       "PUT", "/api/1/admin/spla?name=Ops+B.V."},
      {"edit after SetDefaults: empty values, nothing sent",
       [](client::CloudAPI& api) {
         auto p = ad::NewEditSplaSettingsParams()
                      .WithSplaNumber("123")
                      .WithXFields("success")
                      .WithDefaults();
         return outcome(api.Admin.SplaSettings->EditSplaSettings(p, nullptr));
       },
       "PUT", "/api/1/admin/spla"},
      {"edit everything",
       [](client::CloudAPI& api) {
         auto p = ad::NewEditSplaSettingsParams()
                      .WithName("n")
                      .WithEmail("a+b@example.test")
                      .WithSplaNumber("7");
         return outcome(api.Admin.SplaSettings->EditSplaSettings(p, nullptr));
       },
       "PUT", "/api/1/admin/spla?email=a%2Bb%40example.test&name=n&spla_number=7"},
      {"unset",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.SplaSettings->UnsetSPLA(nullptr, nullptr));
       },
       "DELETE", "/api/1/admin/spla"},
  });
  auto p = ad::NewEditSplaSettingsParams().WithDefaults();
  EXPECT_EQ(p.Email, "");
  EXPECT_EQ(p.Name, "");
  EXPECT_EQ(p.SplaNumber, "");
}

TEST_F(SplaSettings, Answers) {
  auto unset = [](client::CloudAPI& api) {
    return successText(api.Admin.SplaSettings->UnsetSPLA(nullptr, nullptr));
  };
  auto set = [](client::CloudAPI& api) {
    return successText(api.Admin.SplaSettings->SetSplaSettings(nullptr, nullptr));
  };
  checkAnswers({
      {"unset with an empty body: success false", openapi_test::Answer{200, "", {}, ""}, unset,
       Outcome::Success, "[DELETE /admin/spla][200] unsetSPLAOK  &{Success:false}"},
      {"set with an empty body", openapi_test::Answer{200, "", {}, ""}, set, Outcome::Success,
       "[POST /admin/spla][200] setSplaSettingsOK  &{Success:false}"},
      {"set 201 is not documented", openapi_test::json(201, "{}"), set, Outcome::APIError,
       apiErrorText("201 Created", "{}")},
  });
}

TEST(SplaSettingsModels, EveryKeyRequired) {
  EXPECT_EQ(validation(Post{}),
            "validation failure list:\nemail in body is required\nname in body is required\n"
            "spla_number in body is required");
  EXPECT_EQ(validation(decoded<Post>(R"({"email":"","name":"","spla_number":""})")), "ok");
  EXPECT_EQ(validation(decoded<Read>(R"({"email":"","name":"","spla_number":"","user_id":"u"})")),
            "validation failure list:\ntimestamp in body is required");
  EXPECT_EQ(marshalled(Read{}),
            R"({"email":null,"name":null,"spla_number":null,"timestamp":null,"user_id":null})");
}

}  // namespace
}  // namespace area_test::billing
