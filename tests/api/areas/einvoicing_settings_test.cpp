// E-invoicing settings: written with the API key, read without it, the provider enumeration,
// and the key kept out of the debug dump.
#include "billing_cases.h"
#include "swagger/generated/client/admin/delete_einvoicing_settings_parameters.h"
#include "swagger/generated/client/admin/delete_einvoicing_settings_responses.h"
#include "swagger/generated/client/admin/einvoicing_settings_service.h"
#include "swagger/generated/client/admin/get_einvoicing_settings_parameters.h"
#include "swagger/generated/client/admin/get_einvoicing_settings_responses.h"
#include "swagger/generated/client/admin/update_einvoicing_settings_parameters.h"
#include "swagger/generated/client/admin/update_einvoicing_settings_responses.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_e_invoicing_e_invoicing_settings_request_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_e_invoicing_e_invoicing_settings_response_struct.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_e_invoicing_yuki_e_invoicing_config_struct.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
using Request = models::TessmarStructsDataclassesEInvoicingEInvoicingSettingsRequestStruct;
using Response = models::TessmarStructsDataclassesEInvoicingEInvoicingSettingsResponseStruct;
using Config = models::TessmarStructsDataclassesEInvoicingYukiEInvoicingConfigStruct;

// Follows the e-invoicing settings from request to validation: the bodies and headers sent, the
// decoding of answers and the messages for incomplete records. This one key value is planted in
// requests and answers and then searched for in what was sent, read and dumped. It has to stay
// distinctive, because a value that also turned up in other text would make the searches for its
// absence fail. The model checks at the end need no server and work on decoded JSON alone.
constexpr const char* kApiKey = "yk_live_5b1c0ffee7d2a9";

using EinvoicingSettings = AreaClientTest;

TEST_F(EinvoicingSettings, Requests) {
  checkRequests({
      {"read with X-Fields",
       [](client::CloudAPI& api) {
         // The mask is expected as a header, in the last column, and leaves the path without a
         // query.
         auto p = ad::NewGetEinvoicingSettingsParams().WithXFields("provider");
         return outcome(api.Admin.EinvoicingSettings->GetEinvoicingSettings(p, nullptr));
       },
       "GET", "/api/1/admin/invoices/e-invoicing/settings", "", 200, "provider"},
      {"set with nothing filled in: config first, every key null",
       [](client::CloudAPI& api) {
         // An empty record is still a record: unset fields are written as null instead of being
         // left out. The keys come in alphabetical order and the closing newline is part of the
         // expected body.
         auto p = ad::NewUpdateEinvoicingSettingsParams().WithPayload(std::make_shared<Request>());
         return outcome(api.Admin.EinvoicingSettings->UpdateEinvoicingSettings(p, nullptr));
       },
       "PUT", "/api/1/admin/invoices/e-invoicing/settings",
       "{\"config\":{\"administration_id\":null,\"administration_name\":null,\"api_key\":null,"
       "\"domain\":null},"
       "\"provider\":null}\n"},
      {"set without a record sends no body",
       [](client::CloudAPI& api) {
         // With no payload the body is empty, not the text "null".
         auto p = ad::NewUpdateEinvoicingSettingsParams().WithXFields("");
         return outcome(api.Admin.EinvoicingSettings->UpdateEinvoicingSettings(p, nullptr));
       },
       "PUT", "/api/1/admin/invoices/e-invoicing/settings", "", 200, ""},
      {"remove",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.EinvoicingSettings->DeleteEinvoicingSettings(nullptr, nullptr));
       },
       "DELETE", "/api/1/admin/invoices/e-invoicing/settings"},
  });
}

TEST_F(EinvoicingSettings, Answers) {
  // Both answer cases below share this call, so only the answer differs between them.
  auto del = [](client::CloudAPI& api) {
    return successText(api.Admin.EinvoicingSettings->DeleteEinvoicingSettings(nullptr, nullptr));
  };
  // An empty 200 is a success whose flag stays unset and prints as nil. A 204 is also a success
  // status in HTTP, but it ends as an API error because only documented statuses are accepted
  // here.
  checkAnswers({
      {"removed with an empty body: flag unset", openapi_test::Answer{200, "", {}, ""}, del,
       Outcome::Success,
       "[DELETE /admin/invoices/e-invoicing/settings][200] deleteEinvoicingSettingsOK  "
       "&{Success:<nil>}"},
      {"204 is not documented", openapi_test::json(204, ""), del, Outcome::APIError,
       "unexpected response: 204 No Content:  (status 204): {}"},
  });

  // The settings as read have no key for the API key: one sent anyway is dropped.
  answer(openapi_test::json(
      200,
      std::string(R"({"provider":"Yuki","config":{"domain":"d","api_key":")") + kApiKey + "\"}}"));
  // The provider is spelled "Yuki", which validation further down rejects, yet the read succeeds:
  // the call decodes without validating.
  auto r = api().Admin.EinvoicingSettings->GetEinvoicingSettings(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The two administration fields were not in the answer and come back as null, while "api_key"
  // has no entry at all.
  EXPECT_EQ(
      marshalled(*(*r)->GetPayload()),
      R"({"config":{"administration_id":null,"administration_name":null,"domain":"d"},"provider":"Yuki"})");
  // Despite its name, Error() is called on a successful result here. Its text must not carry the
  // key either.
  EXPECT_EQ((*r)->Error().find(kApiKey), std::string::npos) << (*r)->Error();

  answer(openapi_test::json(200, "{}"));
  auto none = api().Admin.EinvoicingSettings->GetEinvoicingSettings(nullptr, nullptr);
  ASSERT_TRUE(none) << none.error().text();
  // Config is a plain member, so it can be read even when the answer has no "config". Its fields
  // are then unset.
  EXPECT_EQ((*none)->GetPayload()->Config.Domain, std::nullopt);
}

// The key travels in the body by design, but never into the debug dump.
TEST_F(EinvoicingSettings, APIKeyStaysOutOfTheDebugDump) {
  // A client of its own, so the sink and debug mode set below belong to this test's transport.
  auto api = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  // The sink and the debug switch are reached through the concrete runtime, hence the cast and the
  // check before first use.
  auto rt = std::dynamic_pointer_cast<sdk::openapi::Runtime>(api.Transport);
  ASSERT_NE(rt, nullptr);
  std::string dump;
  // The sink keeps a reference to dump, so dump must stay alive for each call made through this
  // client.
  rt->setDumpSink([&dump](std::string_view s) { dump += std::string(s) + "\n"; });
  rt->setDebug(true);

  auto body = std::make_shared<Request>();
  body->Provider = "yuki";
  // An ordinary value that should appear in the dump. Without it, an empty dump would pass the
  // check for the missing key.
  body->Config.AdministrationID = "adm-1";
  body->Config.APIKey = kApiKey;
  // The answer repeats the key, so the masking is tried on what comes back as well as on what is
  // sent.
  answer(openapi_test::json(200, std::string(R"({"success":true,"api_key":")") + kApiKey + "\"}"));
  auto r = api.Admin.EinvoicingSettings->UpdateEinvoicingSettings(
      ad::NewUpdateEinvoicingSettingsParams().WithPayload(body), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The server must receive the real key: masking applies to the dump, not to the request.
  EXPECT_NE(server().last().body.find(kApiKey), std::string::npos);
  EXPECT_NE(dump.find("adm-1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("********"), std::string::npos) << dump;
  EXPECT_EQ(dump.find(kApiKey), std::string::npos) << dump;
}

// Request and response records give the same messages for each row. A missing provider is
// "required", while an empty or capitalised one is present and fails the enumeration instead.
TEST(EinvoicingSettingsModels, Validation) {
  struct {
    const char* json;
    const char* want;
  } requests[] = {
      {R"({"provider":"yuki"})", "ok"},
      {R"({"provider":"Yuki","config":{"api_key":"k"}})",
       "validation failure list:\nprovider in body should be one of [yuki]"},
      {R"({"provider":""})", "validation failure list:\nprovider in body should be one of [yuki]"},
      {R"({"config":{}})", "validation failure list:\nprovider in body is required"},
  };
  for (const auto& c : requests) {
    // The second row fills only "api_key" in its config and still gets just the provider message,
    // so the settings record does not report the config's missing fields.
    EXPECT_EQ(validation(decoded<Request>(c.json)), c.want) << c.json;
    EXPECT_EQ(validation(decoded<Response>(c.json)), c.want) << c.json;
  }
  // Checked on its own, the config reports its four missing fields in one list.
  EXPECT_EQ(validation(Config{}),
            "validation failure list:\nadministration_id in body is required\nadministration_name "
            "in body is required\n"
            "api_key in body is required\ndomain in body is required");
  // Empty texts count as present, so "required" is about the key being there, not about its
  // content.
  EXPECT_EQ(validation(decoded<Config>(
                R"({"administration_id":"","administration_name":"","api_key":"","domain":""})")),
            "ok");
}

}  // namespace
}  // namespace area_test::billing
