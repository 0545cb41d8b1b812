// Tool downloads: the two archives copied into the caller's stream (and what happens when there
// is no stream or it fails), the two never read, the accepted media types, the required
// platform left out when empty, and the paths as the platform spells them.
#include <gtest/gtest.h>

#include <sstream>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/utilities/download_csi_driver_examples_parameters.h"
#include "swagger/generated/client/utilities/download_csi_driver_examples_responses.h"
#include "swagger/generated/client/utilities/download_kubernetes_configuration_files_example_parameters.h"
#include "swagger/generated/client/utilities/download_kubernetes_configuration_files_example_responses.h"
#include "swagger/generated/client/utilities/download_terraform_provider_version_parameters.h"
#include "swagger/generated/client/utilities/download_terraform_provider_version_responses.h"
#include "swagger/generated/client/utilities/get_cli_parameters.h"
#include "swagger/generated/client/utilities/get_cli_responses.h"
#include "swagger/generated/client/utilities/get_latest_cli_version_info_parameters.h"
#include "swagger/generated/client/utilities/get_latest_cli_version_info_responses.h"
#include "swagger/generated/client/utilities/get_terrafom_provider_parameters.h"
#include "swagger/generated/client/utilities/get_terrafom_provider_responses.h"
#include "swagger/generated/client/utilities/list_cli_platforms_parameters.h"
#include "swagger/generated/client/utilities/list_cli_platforms_responses.h"
#include "swagger/generated/client/utilities/list_terraform_provider_platforms_parameters.h"
#include "swagger/generated/client/utilities/list_terraform_provider_platforms_responses.h"
#include "swagger/generated/client/utilities/utilities_service.h"
#include "swagger/generated/models/supported_platforms.h"
#include "swagger/generated/models/version_info.h"

namespace area_test::utilities_area {
namespace {

using namespace area_test::cases;
namespace ut = client::utilities;

using AreaUtilities = AreaClientTest;

openapi_test::Answer zip(int status, std::string body) {
  return openapi_test::Answer{status, "", {{"Content-Type", "application/zip"}}, std::move(body)};
}

// A zip local-file header, NUL bytes and all.
const std::string kArchive("PK\x03\x04\x14\0\0\0\x08\0provider-binary\xff\x00", 27);

TEST_F(AreaUtilities, RequestsAndAcceptedTypes) {
  std::ostringstream sink;
  struct Case {
    const char* name;
    std::function<sdk::core::Result<void>()> call;
    std::string target;
    const char* accept;
    std::optional<std::string> xfields = std::nullopt;
  };
  const Case cases[] = {
      {"cli with a version",
       [&] {
         return outcome(api().Utilities.Utilities->GetCli(
             ut::NewGetCliParams().WithPlatform("linux amd64").WithVersion("4.2"), nullptr, sink));
       },
       "/api/1/utilities/cli?platform=linux+amd64&version=4.2", "application/zip"},
      {"cli with an empty version",
       [&] {
         return outcome(api().Utilities.Utilities->GetCli(
             ut::NewGetCliParams().WithPlatform("linux").WithVersion(""), nullptr, sink));
       },
       "/api/1/utilities/cli?platform=linux", "application/zip"},
      {"cli without a record",
       [&] { return outcome(api().Utilities.Utilities->GetCli(nullptr, nullptr, sink)); },
       "/api/1/utilities/cli", "application/zip"},
      {"provider with an empty platform",
       [&] {
         return outcome(api().Utilities.Utilities->GetTerrafomProvider(
             ut::NewGetTerrafomProviderParams().WithPlatform(""), nullptr, sink));
       },
       "/api/1/utilities/terraform-provider", "application/zip"},
      {"csi examples",
       [&] {
         return outcome(api().Utilities.Utilities->DownloadCSIDriverExamples(nullptr, nullptr));
       },
       "/api/1/utilities/csi-driver/examples", "application/zip"},
      {"kubernetes examples",
       [&] {
         return outcome(api().Utilities.Utilities->DownloadKubernetesConfigurationFilesExample(
             nullptr, nullptr));
       },
       "/api/1/utilities/examples/kubernetes-files", "application/zip"},
      {"provider version",
       [&] {
         return outcome(api().Utilities.Utilities->DownloadTerraformProviderVersion(
             ut::NewDownloadTerraformProviderVersionParams().WithPlatform("darwin").WithXFields(
                 "sha256"),
             nullptr));
       },
       "/api/1/utilities/terraform-provider/version?platform=darwin", "application/json", "sha256"},
      {"cli version with an empty platform",
       [&] {
         return outcome(api().Utilities.Utilities->GetLatestCliVersionInfo(
             ut::NewGetLatestCliVersionInfoParams().WithPlatform(""), nullptr));
       },
       "/api/1/utilities/cli/version", "application/json"},
      {"cli platforms",
       [&] { return outcome(api().Utilities.Utilities->ListCliPlatforms(nullptr, nullptr)); },
       "/api/1/utilities/cli/platforms", "application/json"},
      {"provider platforms, as the platform spells the path",
       [&] {
         return outcome(
             api().Utilities.Utilities->ListTerraformProviderPlatforms(nullptr, nullptr));
       },
       "/api/1/utilities/terrafrom-provider/platforms", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(std::string_view(c.accept) == "application/zip" ? zip(200, "")
                                                           : openapi_test::json(200, "{}"));
    auto r = c.call();
    ASSERT_TRUE(r) << r.error().text();
    auto got = server().last();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.body, "");
    EXPECT_EQ(got.header("Accept"), c.accept);
    EXPECT_EQ(got.header("X-Fields"), c.xfields);
  }
  EXPECT_EQ(sink.str(), "");
}

TEST_F(AreaUtilities, ArchivesGoIntoTheCallersStream) {
  using Download = std::function<Result<std::ostream*>(std::ostream&)>;
  auto payload = [](auto r) -> Result<std::ostream*> {
    if (!r) return sdk::core::fail(r.error());
    return (*r)->GetPayload();
  };
  const std::pair<const char*, Download> downloads[] = {
      {"cli",
       [&](std::ostream& out) {
         return payload(api().Utilities.Utilities->GetCli(nullptr, nullptr, out));
       }},
      {"provider",
       [&](std::ostream& out) {
         return payload(api().Utilities.Utilities->GetTerrafomProvider(nullptr, nullptr, out));
       }},
  };
  struct Case {
    const char* name;
    openapi_test::Answer answer;
    std::optional<std::string> written;  // none: not compared
    std::string error;                   // empty: success
  };
  const Case cases[] = {
      {"the archive, unchanged", zip(200, kArchive), kArchive, ""},
      {"an empty archive", zip(200, ""), "", ""},
      {"an octet stream",
       openapi_test::Answer{200, "", {{"Content-Type", "application/octet-stream"}}, kArchive},
       kArchive, ""},
      {"not found", zip(404, kArchive), "", "unexpected response: 404 Not Found:..."},
      {"a type without a consumer",
       openapi_test::Answer{200, "", {{"Content-Type", "application/x-tar"}}, kArchive},
       std::nullopt, R"(no consumer: "application/x-tar")"},
  };
  for (const auto& [op, download] : downloads) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(op) + ": " + c.name);
      answer(c.answer);
      std::ostringstream out;
      auto r = download(out);
      if (c.written) {
        EXPECT_EQ(out.str(), *c.written);
      }
      if (c.error.empty()) {
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(*r, &out);
        continue;
      }
      ASSERT_FALSE(r);
      std::string_view want = c.error;
      if (want.ends_with("...")) want.remove_suffix(3);
      EXPECT_TRUE(r.error().text().starts_with(want)) << r.error().text();
    }
  }

  answer(zip(200, kArchive));
  std::ostringstream out;
  auto r = api().Utilities.Utilities->GetTerrafomProvider(nullptr, nullptr, out);
  ASSERT_TRUE(r) << r.error().text();
  // The stream is printed as what it is, never as what went into it.
  EXPECT_TRUE((*r)->Error().starts_with(
      "[GET /utilities/terraform-provider][200] getTerrafomProviderOK  0x"))
      << (*r)->Error();
  EXPECT_EQ((*r)->Error().find("provider-binary"), std::string::npos);
}

TEST_F(AreaUtilities, ADownloadWithoutAWorkingStreamFails) {
  answer(zip(200, kArchive));
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  auto r = api().Utilities.Utilities->GetCli(nullptr, nullptr, broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "writing the download to the output stream failed");

  // A reader put in place by a client option, made without the caller's stream.
  ut::GetTerrafomProviderReader streamless(sdk::openapi::defaultFormats());
  std::ostringstream unused;
  auto none = api().Utilities.Utilities->GetTerrafomProvider(
      nullptr, nullptr, unused,
      {[&](sdk::openapi::ClientOperation& op) { op.Reader = &streamless; }});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "no output stream for the download");
  EXPECT_EQ(unused.str(), "");
}

TEST_F(AreaUtilities, Answers) {
  // The examples archives are never read, whatever they hold.
  expectStatuses(
      {{200, Outcome::Success,
        "[GET /utilities/csi-driver/examples][200] downloadCSIDriverExamplesOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [] { return api().Utilities.Utilities->DownloadCSIDriverExamples(nullptr, nullptr); });
  answer(zip(200, kArchive));
  auto examples =
      api().Utilities.Utilities->DownloadKubernetesConfigurationFilesExample(nullptr, nullptr);
  ASSERT_TRUE(examples) << examples.error().text();
  EXPECT_EQ((*examples)->Error(),
            "[GET /utilities/examples/kubernetes-files][200] "
            "downloadKubernetesConfigurationFilesExampleOK ");

  const AnswerCase platforms[] = {
      {"two platforms", 200, R"({"result":["linux","windows"]})",
       "ok: [GET /utilities/terrafrom-provider/platforms][200] listTerraformProviderPlatformsOK  "
       "&{Result:[..."},
      {"an empty body", 200, "",
       "ok: [GET /utilities/terrafrom-provider/platforms][200] "
       "listTerraformProviderPlatformsOK  &{Result:[]}"},
      {"a number among the names", 200, R"({"result":["linux",3]})",
       "json: cannot unmarshal number..."},
  };
  checkAnswers(platforms, [] {
    return api().Utilities.Utilities->ListTerraformProviderPlatforms(nullptr, nullptr);
  });
  EXPECT_EQ(marshalled(models::SupportedPlatforms{}), R"({"result":null})");

  const AnswerCase versions[] = {
      {"a version", 200, R"({"sha256":"9f86d081884c7d65","version":"4.2.0"})",
       "ok: [GET /utilities/cli/version][200] getLatestCliVersionInfoOK  &{Sha256:9f86d081884c7d65 "
       "Version:4.2.0}"},
  };
  checkAnswers(versions,
               [] { return api().Utilities.Utilities->GetLatestCliVersionInfo(nullptr, nullptr); });
  EXPECT_EQ(marshalled(models::VersionInfo{}), "{}");
}

}  // namespace
}  // namespace area_test::utilities_area
