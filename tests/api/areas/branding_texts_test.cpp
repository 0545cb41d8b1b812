// Branding texts: the website answer is a text payload, the other setters send query values
// only when not empty, and the support text travels as a JSON body.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/admin/branding_texts_service.h"
#include "swagger/generated/client/admin/get_description_parameters.h"
#include "swagger/generated/client/admin/get_description_responses.h"
#include "swagger/generated/client/admin/get_v_website_parameters.h"
#include "swagger/generated/client/admin/get_v_website_responses.h"
#include "swagger/generated/client/admin/set_description_parameters.h"
#include "swagger/generated/client/admin/set_description_responses.h"
#include "swagger/generated/client/admin/set_drelm_support_text_parameters.h"
#include "swagger/generated/client/admin/set_drelm_support_text_responses.h"
#include "swagger/generated/client/admin/set_website_parameters.h"
#include "swagger/generated/client/admin/set_website_responses.h"
#include "swagger/generated/client/admin/update_naming_parameters.h"
#include "swagger/generated/client/admin/update_naming_responses.h"
#include "swagger/generated/models/naming_info.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_customer_support_text_struct.h"

namespace area_test::branding_texts_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;

using AreaBrandingTexts = AreaClientTest;

TEST_F(AreaBrandingTexts, Requests) {
  expectRequests({
      {"empty description: no query",
       [](client::CloudAPI& a) {
         // Null parameters are accepted and count as all fields empty, so the target has no '?' at
         // all.
         return outcome(a.Admin.BrandingTexts->SetDescription(nullptr, nullptr));
       },
       "POST", "/api/1/admin/branding/description"},
      {"description escaped",
       [](client::CloudAPI& a) {
         // Without the escape, '&' would cut the value after "a"; the space is written as '+', the
         // query form.
         return outcome(a.Admin.BrandingTexts->SetDescription(
             ad::NewSetDescriptionParams().WithDescription("a&b c"), nullptr));
       },
       "POST", "/api/1/admin/branding/description?description=a%26b+c"},
      {"website",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BrandingTexts->SetWebsite(
             ad::NewSetWebsiteParams().WithDrelmWebsite("https://w"), nullptr));
       },
       "PUT", "/api/1/admin/branding/drelm-website?drelm_website=https%3A%2F%2Fw"},
      {"naming: only the utility name",
       [](client::CloudAPI& a) {
         // Name is set to "" and therefore left out, so the service is not asked to blank it.
         return outcome(a.Admin.BrandingTexts->UpdateNaming(
             ad::NewUpdateNamingParams().WithUtilityName("u").WithName(""), nullptr));
       },
       "PUT", "/api/1/admin/naming?utility_name=u"},
      {"support text without payload",
       [](client::CloudAPI& a) {
         // No payload means an empty body, not "null" or "{}". The table still expects the JSON
         // Content-Type on this PUT.
         return outcome(a.Admin.BrandingTexts->SetDRELMSupportText(nullptr, nullptr));
       },
       "PUT", "/api/1/admin/support-text"},
      {"support text absent: null",
       [](client::CloudAPI& a) {
         // Here the payload exists but its text is unset: the key is written as null instead of
         // being dropped. The newline at the end belongs to the exact body.
         auto p = ad::NewSetDRELMSupportTextParams().WithPayload(
             std::make_shared<
                 models::TessmarStructsDrelmDataclassesDrelmCustomerSupportTextStruct>());
         return outcome(a.Admin.BrandingTexts->SetDRELMSupportText(p, nullptr));
       },
       "PUT", "/api/1/admin/support-text", "{\"customer_support_text\":null}\n"},
  });
}

TEST_F(AreaBrandingTexts, WebsiteIsText) {
  struct Case {
    const char* name;
    std::string body;
    std::string payload;  // "!" : the call fails
  } cases[] = {{"JSON string", R"("https://drelm.example")", "https://drelm.example"},
               {"empty body", "", ""},
               {"object", R"({"a":1})", "!"}};
  // The JSON string loses its quotes on decoding, and an empty body counts as success with an
  // empty text. An object is valid JSON but no string, so it has to fail; "!" marks that row and
  // is not compared with a payload.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(openapi_test::json(200, c.body));
    auto r = api().Admin.BrandingTexts->GetVWebsite(nullptr, nullptr);
    if (c.payload == "!") {
      // The loop goes on at once, because a failed Result has no payload to read.
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)->GetPayload(), c.payload);
  }
  // expectStatuses serves a body that is not JSON, so this success also shows that the
  // description's answer is not parsed. Its Error text ends in a blank with no payload after it.
  expectStatuses(
      {{200, Outcome::Success, "[GET /admin/branding/description][200] getDescriptionOK "}},
      [] { return api().Admin.BrandingTexts->GetDescription(nullptr, nullptr); });
  // Unset names are omitted, unlike the support text above, which is written as null.
  EXPECT_EQ(marshalled(models::NamingInfo{}), "{}");
}

}  // namespace
}  // namespace area_test::branding_texts_area
