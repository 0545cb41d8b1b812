// Desktop agent, golden image and status report: the alpha paths (the golden image's without a
// "customers" segment), optional query texts left out when empty, a required template name
// left out when empty, error texts that keep the path pattern, and the agent versions record.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/alpha/get_agent_installer_parameters.h"
#include "swagger/generated/client/alpha/get_agent_installer_responses.h"
#include "swagger/generated/client/alpha/publish_vdi_profile_golden_image_parameters.h"
#include "swagger/generated/client/alpha/publish_vdi_profile_golden_image_responses.h"
#include "swagger/generated/client/alpha/rdp_status_report_parameters.h"
#include "swagger/generated/client/alpha/rdp_status_report_responses.h"
#include "swagger/generated/client/alpha/vdi_agent_service.h"
#include "swagger/generated/client/customers/get_vdi_agent_versions_parameters.h"
#include "swagger/generated/client/customers/get_vdi_agent_versions_responses.h"
#include "swagger/generated/client/customers/vdi_agent_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vdi_agent_versions.h"

namespace area_test::vdi_agent_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
namespace cu = client::customers;
using Versions = models::TessmarStructsDrelmDataclassesVdiVDIAgentVersions;

using AreaVDIAgent = AreaClientTest;

al::PublishVDIProfileGoldenImageParams golden() {
  return al::NewPublishVDIProfileGoldenImageParams().WithCustomerID("c1").WithProfileID("p1");
}

al::RdpStatusReportParams report() {
  return al::NewRdpStatusReportParams().WithCustomerID("c").WithProfileID("p").WithVMID("42");
}

TEST_F(AreaVDIAgent, Requests) {
  const std::string g = "/api/1/alpha/c1/vdi-profiles/p1/publish-profile-golden-image";
  const std::string r = "/api/1/alpha/customers/c/vdi-profiles/p/vms/42/status-report";
  expectRequests({
      {"golden image: the template alone, SetDefaults keeping it",
       [](client::CloudAPI& a) {
         auto p = golden().WithTemplateName("gold");
         p.SetDefaults();
         return outcome(a.Alpha.VdiAgent->PublishVDIProfileGoldenImage(p, nullptr));
       },
       "POST", (g + "?template_name=gold").c_str()},
      {"golden image from a snapshot",
       [](client::CloudAPI& a) {
         auto p = golden().WithTemplateName("gold").WithSnapshotID("s1");
         p.SetDefaults();
         return outcome(a.Alpha.VdiAgent->PublishVDIProfileGoldenImage(p, nullptr));
       },
       "POST", (g + "?snapshot_id=s1&template_name=gold").c_str()},
      {"golden image: empty template and snapshot not sent",
       [](client::CloudAPI& a) {
         return outcome(
             a.Alpha.VdiAgent->PublishVDIProfileGoldenImage(golden().WithSnapshotID(""), nullptr));
       },
       "POST", g.c_str()},
      {"status report without a status: neither query nor body",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.VdiAgent->RdpStatusReport(report(), nullptr));
       },
       "PUT", r.c_str()},
      {"status report with an empty status: the same",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.VdiAgent->RdpStatusReport(report().WithStatus(""), nullptr));
       },
       "PUT", r.c_str()},
      {"status report passed on unchanged",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.VdiAgent->RdpStatusReport(
             report().WithStatus("connected & idle").WithXFields("success"), nullptr));
       },
       "PUT", (r + "?status=connected+%26+idle").c_str(), "", "success"},
      {"agent versions: no parameter at all",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiAgent->GetVDIAgentVersions(nullptr, nullptr));
       },
       "GET", "/api/1/customers/vdi-settings"},
      {"agent versions with X-Fields",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiAgent->GetVDIAgentVersions(
             cu::NewGetVDIAgentVersionsParams().WithXFields("mac_version"), nullptr));
       },
       "GET", "/api/1/customers/vdi-settings", "", "mac_version"},
      {"agent installer for an operating system",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.VdiAgent->GetAgentInstaller(
             al::NewGetAgentInstallerParams().WithOs("windows"), nullptr));
       },
       "GET", "/api/1/alpha/vdi/agent-link/windows"},
  });
}

TEST_F(AreaVDIAgent, Answers) {
  expectStatuses({{500, Outcome::APIError, apiErrorText("500 Internal Server Error", 500)}},
                 [&] { return api().Alpha.VdiAgent->RdpStatusReport(nullptr, nullptr); });
  const AnswerCase reported[] = {
      {"empty body", 200, "",
       "ok: [PUT "
       "/alpha/customers/{customer_id}/vdi-profiles/{profile_id}/vms/{vm_id}/status-report][200] "
       "rdpStatusReportOK  &{Success:false}"},
  };
  checkAnswers(reported, [&] { return api().Alpha.VdiAgent->RdpStatusReport(report(), nullptr); });
  const AnswerCase installer[] = {
      {"a link", 200, R"({"url":"https://dl.example.net/agent.msi"})",
       "ok: [GET /alpha/vdi/agent-link/{os}][200] getAgentInstallerOK  &{URL:0x..."},
      {"empty body", 200, "",
       "ok: [GET /alpha/vdi/agent-link/{os}][200] getAgentInstallerOK  &{URL:<nil>}"},
  };
  checkAnswers(installer,
               [&] { return api().Alpha.VdiAgent->GetAgentInstaller(nullptr, nullptr); });
  const AnswerCase published[] = {
      {"the new id", 200, R"({"id":"img-1"})",
       "ok: [POST "
       "/alpha/{customer_id}/vdi-profiles/{profile_id}/publish-profile-golden-image][200] "
       "publishVDIProfileGoldenImageOK  &{ID:0x..."},
      {"an id as a number", 200, R"({"id":1})", "json: ..."},
  };
  checkAnswers(published, [&] {
    return api().Alpha.VdiAgent->PublishVDIProfileGoldenImage(nullptr, nullptr);
  });
  const AnswerCase versions[] = {
      {"a version as a number", 200, R"({"linux_version":1.2})", "json: ..."},
  };
  checkAnswers(versions,
               [&] { return api().Customers.VdiAgent->GetVDIAgentVersions(nullptr, nullptr); });
  // Returned as it came: nothing is validated on the way in.
  answer(openapi_test::json(200, R"({"linux_version":"1.2","windows_version":"1.3"})"));
  auto got = api().Customers.VdiAgent->GetVDIAgentVersions(nullptr, nullptr);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ((*got)->GetPayload()->LinuxVersion, std::optional<std::string>("1.2"));
  EXPECT_FALSE((*got)->GetPayload()->MacVersion.has_value());
  EXPECT_EQ((*got)->Error().rfind(
                "[GET /customers/vdi-settings][200] getVDIAgentVersionsOK  &{LinuxVersion:0x", 0),
            0u)
      << (*got)->Error();
}

TEST(AreaVDIAgentModels, Versions) {
  const ReadCase cases[] = {
      {"an empty Linux version passes", readAs<Versions>,
       R"({"linux_version":"","mac_version":"1","windows_version":"2"})", "ok"},
      {"empty object: all three, in key order", readAs<Versions>, "{}",
       failureList(
           {required("linux_version"), required("mac_version"), required("windows_version")}),
       R"({"linux_version":null,"mac_version":null,"windows_version":null})"},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::vdi_agent_area
