// Platform settings: snake-case operation IDs with camel-case names, and switches written only
// when true.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/admin/get_drelm_settings_parameters.h"
#include "swagger/generated/client/admin/get_drelm_settings_responses.h"
#include "swagger/generated/client/admin/platform_settings_service.h"
#include "swagger/generated/client/admin/put_drelm_settings_parameters.h"
#include "swagger/generated/client/admin/put_drelm_settings_responses.h"
#include "swagger/generated/models/drelm_settings.h"

namespace area_test::platform_settings_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;

using AreaPlatformSettings = AreaClientTest;

TEST_F(AreaPlatformSettings, RequestsAndAnswers) {
  // These rows list no status or X-Fields value; the first also omits the body, because a null
  // parameter record carries no payload.
  expectRequests({
      {"put without payload",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.PlatformSettings->PutDrelmSettings(nullptr, nullptr));
       },
       "PUT", "/api/1/admin/settings"},
      {"put: only true switches",
       [](client::CloudAPI& a) {
         // A switch that is false is left out of the body, so the text does not tell "off" from
         // "never set". Here only self_registration appears.
         auto s = std::make_shared<models::DRELMSettings>();
         s->SelfRegistration = true;
         return outcome(a.Admin.PlatformSettings->PutDrelmSettings(
             ad::NewPutDrelmSettingsParams().WithPayload(s), nullptr));
       },
       "PUT", "/api/1/admin/settings", "{\"self_registration\":true}\n"},
  });
  // The success text of the PUT stops after the operation name, whereas the GET below prints its
  // payload behind it.
  expectStatuses({{200, Outcome::Success, "[PUT /admin/settings][200] putDrelmSettingsOK "}},
                 [] { return api().Admin.PlatformSettings->PutDrelmSettings(nullptr, nullptr); });

  answer(openapi_test::json(200, R"({"self_registration":true})"));
  auto r = api().Admin.PlatformSettings->GetDrelmSettings(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The answer does not mention this switch, and a missing key reads as false.
  EXPECT_FALSE((*r)->GetPayload()->FreemiumEnabled);
  EXPECT_TRUE((*r)->GetPayload()->SelfRegistration);
  // Searching backwards from position 0 can match only at the start, so this compares the prefix
  // alone and leaves the printed payload after the two spaces open.
  EXPECT_EQ((*r)->Error().rfind("[GET /admin/settings][200] getDrelmSettingsOK  ", 0), 0u)
      << (*r)->Error();

  // Text in place of a boolean makes the whole call fail despite the status 200; it is not read as
  // true.
  answer(openapi_test::json(200, R"({"freemium_enabled":"yes"})"));
  EXPECT_FALSE(api().Admin.PlatformSettings->GetDrelmSettings(nullptr, nullptr));
  // With every switch off nothing is left to write, so the record becomes an empty object.
  EXPECT_EQ(marshalled(models::DRELMSettings{}), "{}");
}

}  // namespace
}  // namespace area_test::platform_settings_area
