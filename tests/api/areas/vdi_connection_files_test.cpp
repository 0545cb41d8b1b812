// RDP and Remmina connection files: downloads that send no X-Fields and never read the file,
// resets and updates on one path told apart by method, the settings value carried unchanged
// as free-form JSON (null when unset), and untyped error statuses.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "debug_dump.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/download_vdi_session_rdp_file_parameters.h"
#include "swagger/generated/client/customers/download_vdi_session_rdp_file_responses.h"
#include "swagger/generated/client/customers/download_vdi_session_remmina_file_parameters.h"
#include "swagger/generated/client/customers/download_vdi_session_remmina_file_responses.h"
#include "swagger/generated/client/customers/reset_vdi_profile_rdp_config_parameters.h"
#include "swagger/generated/client/customers/reset_vdi_profile_rdp_config_responses.h"
#include "swagger/generated/client/customers/reset_vdi_profile_remmina_config_parameters.h"
#include "swagger/generated/client/customers/reset_vdi_profile_remmina_config_responses.h"
#include "swagger/generated/client/customers/update_vdi_profile_rdp_config_parameters.h"
#include "swagger/generated/client/customers/update_vdi_profile_rdp_config_responses.h"
#include "swagger/generated/client/customers/update_vdi_profile_remmina_config_parameters.h"
#include "swagger/generated/client/customers/update_vdi_profile_remmina_config_responses.h"
#include "swagger/generated/client/customers/vdi_connection_files_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vdi_profile_connection_config.h"
#include "vdi_cases.h"

namespace area_test::vdi_connection_files_area {
namespace {

using namespace area_test::cases;
using area_test::vdi::at;
namespace cu = client::customers;
using Settings = models::TessmarStructsDrelmDataclassesVdiVDIProfileConnectionConfig;

using AreaVDIConnectionFiles = AreaClientTest;

constexpr const char* kProfile = "/api/1/customers/c/vdi-profiles/p";

TEST_F(AreaVDIConnectionFiles, Requests) {
  const std::string p = kProfile;
  expectRequests({
      {"RDP file: three path values, no X-Fields",
       [](client::CloudAPI& a) {
         auto r = at(cu::NewDownloadVDISessionRDPFileParams()).WithSessionID("s 1");
         r.SetDefaults();
         return outcome(a.Customers.VdiConnectionFiles->DownloadVDISessionRDPFile(r, nullptr));
       },
       "GET", (p + "/sessions/s%201/rdp-file").c_str()},
      {"Remmina file",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiConnectionFiles->DownloadVDISessionRemminaFile(
             at(cu::NewDownloadVDISessionRemminaFileParams()).WithSessionID("s1"), nullptr));
       },
       "GET", (p + "/sessions/s1/remmina-file").c_str()},
      {"Remmina settings: the object sent as it stands",
       [](client::CloudAPI& a) {
         auto b = std::make_shared<Settings>();
         EXPECT_TRUE(b->UnmarshalBinary(
             R"({"fields":{"resolution":"1920x1080","scale":1.50,"tags":["a"]}})"));
         return outcome(a.Customers.VdiConnectionFiles->UpdateVDIProfileRemminaConfig(
             at(cu::NewUpdateVDIProfileRemminaConfigParams()).WithPayload(b), nullptr));
       },
       "PUT", (p + "/remmina-config").c_str(),
       "{\"fields\":{\"resolution\":\"1920x1080\",\"scale\":1.5,\"tags\":[\"a\"]}}\n"},
      {"RDP settings without a payload: no body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiConnectionFiles->UpdateVDIProfileRDPConfig(
             at(cu::NewUpdateVDIProfileRDPConfigParams()).WithXFields("success"), nullptr));
       },
       "PUT", (p + "/rdp-config").c_str(), "", "success"},
      {"RDP settings holding no value: sent unchecked as null",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiConnectionFiles->UpdateVDIProfileRDPConfig(
             at(cu::NewUpdateVDIProfileRDPConfigParams()).WithPayload(std::make_shared<Settings>()),
             nullptr));
       },
       "PUT", (p + "/rdp-config").c_str(), "{\"fields\":null}\n"},
      {"RDP reset: the same path, POST, no body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiConnectionFiles->ResetVDIProfileRDPConfig(
             at(cu::NewResetVDIProfileRDPConfigParams()), nullptr));
       },
       "POST", (p + "/rdp-config").c_str()},
      {"Remmina reset",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiConnectionFiles->ResetVDIProfileRemminaConfig(
             at(cu::NewResetVDIProfileRemminaConfigParams()), nullptr));
       },
       "POST", (p + "/remmina-config").c_str()},
  });
}

TEST_F(AreaVDIConnectionFiles, Answers) {
  const std::string s = "/customers/{customer_id}/vdi-profiles/{profile_id}/sessions/{session_id}";
  const std::string p = "/customers/{customer_id}/vdi-profiles/{profile_id}";
  expectStatuses(
      {{200, Outcome::Success, "[GET " + s + "/rdp-file][200] downloadVDISessionRDPFileOK "},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)}},
      [&] {
        return api().Customers.VdiConnectionFiles->DownloadVDISessionRDPFile(nullptr, nullptr);
      });
  expectStatuses({{200, Outcome::Success,
                   "[GET " + s + "/remmina-file][200] downloadVDISessionRemminaFileOK "},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] {
                   return api().Customers.VdiConnectionFiles->DownloadVDISessionRemminaFile(
                       nullptr, nullptr);
                 });
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}}, [&] {
        return api().Customers.VdiConnectionFiles->ResetVDIProfileRemminaConfig(nullptr, nullptr);
      });
  // A file served under a media type the client has no reader for fails before the reader
  // runs, though the reader would not have looked at it.
  answer(
      openapi_test::Answer{200, "", {{"Content-Type", "application/x-rdp"}}, "full address:s:h"});
  auto typed = api().Customers.VdiConnectionFiles->DownloadVDISessionRDPFile(nullptr, nullptr);
  ASSERT_FALSE(typed);
  EXPECT_NE(typed.error().text().find("no consumer: \"application/x-rdp\""), std::string::npos)
      << typed.error().text();
  const AnswerCase reset[] = {
      {"done", 200, R"({"success":true})",
       "ok: [POST " + p + "/rdp-config][200] resetVDIProfileRDPConfigOK  &{Success:true}"},
      {"not JSON", 200, "[section]", "json: ..."},
  };
  checkAnswers(reset, [&] {
    return api().Customers.VdiConnectionFiles->ResetVDIProfileRDPConfig(nullptr, nullptr);
  });
  const AnswerCase updated[] = {
      {"empty body", 200, "",
       "ok: [PUT " + p + "/remmina-config][200] updateVDIProfileRemminaConfigOK  &{Success:false}"},
  };
  checkAnswers(updated, [&] {
    return api().Customers.VdiConnectionFiles->UpdateVDIProfileRemminaConfig(nullptr, nullptr);
  });
}

TEST(AreaVDIConnectionFileModels, SettingsValue) {
  const ReadCase cases[] = {
      {"false", readAs<Settings>, R"({"fields":false})", "ok", R"({"fields":false})"},
      {"zero", readAs<Settings>, R"({"fields":0})", "ok", R"({"fields":0})"},
      {"empty text", readAs<Settings>, R"({"fields":""})", "ok", R"({"fields":""})"},
      {"empty object", readAs<Settings>, R"({"fields":{}})", "ok", R"({"fields":{}})"},
      {"null", readAs<Settings>, R"({"fields":null})", failureList({required("fields")}),
       R"({"fields":null})"},
      {"absent", readAs<Settings>, "{}", failureList({required("fields")}), R"({"fields":null})"},
  };
  checkReadCases(cases);
}

// A connection file can carry the saved password and a gateway access token; the client never
// reads it, and the debug dump must not show it either.
TEST_F(AreaVDIConnectionFiles, UnreadFilesStayOutOfTheDebugDump) {
  constexpr const char* kPassword = "01000000D08C9DDF0115D1118C7A00C04FC297EB";
  constexpr const char* kToken =
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJkZXNrIn0.c2lnbmF0dXJlLW5vdC1yZWFs";
  DumpingClient dumping;

  answer(openapi_test::Answer{200,
                              "",
                              {{"Content-Type", "application/json"}},
                              std::string("full address:s:10.0.0.5:3389\r\npassword 51:b:") +
                                  kPassword + "\r\ngatewayaccesstoken:s:" + kToken + "\r\n"});
  auto rdp = dumping.api().Customers.VdiConnectionFiles->DownloadVDISessionRDPFile(
      at(cu::NewDownloadVDISessionRDPFileParams()).WithSessionID("s"), nullptr);
  ASSERT_TRUE(rdp) << rdp.error().text();
  answer(
      openapi_test::Answer{200,
                           "",
                           {{"Content-Type", "application/json"}},
                           std::string("[remmina]\nprotocol=RDP\npassword=") + kPassword + "\n"});
  auto remmina = dumping.api().Customers.VdiConnectionFiles->DownloadVDISessionRemminaFile(
      at(cu::NewDownloadVDISessionRemminaFileParams()).WithSessionID("s"), nullptr);
  ASSERT_TRUE(remmina) << remmina.error().text();

  EXPECT_EQ(dumping.dump().find(kPassword), std::string::npos) << dumping.dump();
  EXPECT_EQ(dumping.dump().find(kToken), std::string::npos) << dumping.dump();
  EXPECT_NE(dumping.dump().find("/sessions/s/rdp-file"), std::string::npos) << dumping.dump();
}

}  // namespace
}  // namespace area_test::vdi_connection_files_area
