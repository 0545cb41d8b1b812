// RD gateway of a VDI profile: the host name a query value left out when empty, the public-key
// download that sends no X-Fields and never reads its answer, the binary "download" that
// answers a link record, and untyped error statuses for the key operations.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/download_vdi_profile_rd_gateway_binary_parameters.h"
#include "swagger/generated/client/customers/download_vdi_profile_rd_gateway_binary_responses.h"
#include "swagger/generated/client/customers/download_vdi_profile_rd_gateway_public_key_parameters.h"
#include "swagger/generated/client/customers/download_vdi_profile_rd_gateway_public_key_responses.h"
#include "swagger/generated/client/customers/remove_vdi_profile_rd_gateway_keys_parameters.h"
#include "swagger/generated/client/customers/remove_vdi_profile_rd_gateway_keys_responses.h"
#include "swagger/generated/client/customers/rotate_vdi_profile_rd_gateway_keys_parameters.h"
#include "swagger/generated/client/customers/rotate_vdi_profile_rd_gateway_keys_responses.h"
#include "swagger/generated/client/customers/update_vdi_profile_rd_gateway_hostname_parameters.h"
#include "swagger/generated/client/customers/update_vdi_profile_rd_gateway_hostname_responses.h"
#include "swagger/generated/client/customers/vdi_rdgateway_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vdi_windows_agent_url_struct.h"
#include "vdi_cases.h"

namespace area_test::vdi_rdgateway_area {
namespace {

using namespace area_test::cases;
using area_test::vdi::at;
namespace cu = client::customers;
using Link = models::TessmarStructsDrelmDataclassesVdiVDIWindowsAgentURLStruct;

using AreaVDIRDGateway = AreaClientTest;

// Every expected path starts with this, so the records that at() fills must carry customer "c" and
// profile "p"; change both together.
constexpr const char* kProfile = "/api/1/customers/c/vdi-profiles/p";

TEST_F(AreaVDIRDGateway, Requests) {
  // A std::string is needed so that the suffixes can be appended with +. The c_str() pointers in
  // the rows point into temporaries, which last until the whole expectRequests statement ends;
  // moving the rows into a variable of their own would leave those pointers dangling.
  const std::string p = kProfile;
  expectRequests({
      {"host name sent once, unchanged",
       [](client::CloudAPI& a) {
         // SetDefaults runs last on purpose: it must leave the host name and both IDs alone,
         // unlike the profile list and delete records, whose SetDefaults wipes them.
         auto r = at(cu::NewUpdateVDIProfileRDGatewayHostnameParams())
                      .WithRdgatewayHostname("rdg.example.net");
         r.SetDefaults();
         return outcome(a.Customers.VdiRdgateway->UpdateVDIProfileRDGatewayHostname(r, nullptr));
       },
       "PUT", (p + "/rdgateway-hostname?rdgateway_hostname=rdg.example.net").c_str()},
      {"empty host name: no query key",
       [](client::CloudAPI& a) {
         // Here an empty host name can't be told from one never set, so the key is dropped instead
         // of being sent as "rdgateway_hostname=".
         return outcome(a.Customers.VdiRdgateway->UpdateVDIProfileRDGatewayHostname(
             at(cu::NewUpdateVDIProfileRDGatewayHostnameParams()), nullptr));
       },
       "PUT", (p + "/rdgateway-hostname").c_str()},
      {"public key: no X-Fields",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiRdgateway->DownloadVDIProfileRDGatewayPublicKey(
             at(cu::NewDownloadVDIProfileRDGatewayPublicKeyParams()), nullptr));
       },
       "GET", (p + "/rdgateway-public-key").c_str()},
      {"binary link",
       [](client::CloudAPI& a) {
         // The field mask travels as X-Fields and not in the query, so the path stays bare and
         // "url" is expected in the last column.
         return outcome(a.Customers.VdiRdgateway->DownloadVDIProfileRDGatewayBinary(
             at(cu::NewDownloadVDIProfileRDGatewayBinaryParams()).WithXFields("url"), nullptr));
       },
       "GET", (p + "/rdgateway-binary").c_str(), "", "url"},
      {"rotate",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiRdgateway->RotateVDIProfileRDGatewayKeys(
             at(cu::NewRotateVDIProfileRDGatewayKeysParams()), nullptr));
       },
       "POST", (p + "/rdgateway-keys/rotate").c_str()},
      {"remove",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiRdgateway->RemoveVDIProfileRDGatewayKeys(
             at(cu::NewRemoveVDIProfileRDGatewayKeysParams()), nullptr));
       },
       "POST", (p + "/rdgateway-keys/remove").c_str()},
  });
}

// Each answer is served to a call with a null record, so the route pattern in the texts keeps its
// placeholders.
TEST_F(AreaVDIRDGateway, Answers) {
  const std::string p = "/customers/{customer_id}/vdi-profiles/{profile_id}";
  // The key itself never reaches the caller, whatever the body holds.
  expectStatuses(
      {{200, Outcome::Success,
        "[GET " + p + "/rdgateway-public-key][200] downloadVDIProfileRDGatewayPublicKeyOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] {
        return api().Customers.VdiRdgateway->DownloadVDIProfileRDGatewayPublicKey(nullptr, nullptr);
      });
  // Only 200 counts as success, so a 204 after a rotation is reported as an error, although the
  // status itself belongs to the success range.
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}}, [&] {
        return api().Customers.VdiRdgateway->RotateVDIProfileRDGatewayKeys(nullptr, nullptr);
      });
  // A link prints as an address that varies, so the text is left open after 0x. An empty body
  // gives a success with a null link, which the caller has to test before use.
  const AnswerCase binary[] = {
      {"a link", 200, R"({"url":"https://dl.example.net/rdg.msi"})",
       "ok: [GET " + p +
           "/rdgateway-binary][200] downloadVDIProfileRDGatewayBinaryOK  &{URL:0x..."},
      {"empty body: no link, no error", 200, "",
       "ok: [GET " + p +
           "/rdgateway-binary][200] downloadVDIProfileRDGatewayBinaryOK  &{URL:<nil>}"},
  };
  checkAnswers(binary, [&] {
    return api().Customers.VdiRdgateway->DownloadVDIProfileRDGatewayBinary(nullptr, nullptr);
  });
  const AnswerCase hostname[] = {
      {"done", 200, R"({"success":true})",
       "ok: [PUT " + p +
           "/rdgateway-hostname][200] updateVDIProfileRDGatewayHostnameOK  &{Success:true}"},
  };
  checkAnswers(hostname, [&] {
    return api().Customers.VdiRdgateway->UpdateVDIProfileRDGatewayHostname(nullptr, nullptr);
  });
  // Success is a plain flag, not a pointer, so an empty body reads as false and looks the same as
  // a server answering false. The call still ends in "ok": the outcome and the flag have to be
  // checked separately.
  const AnswerCase removed[] = {
      {"empty body", 200, "",
       "ok: [POST " + p +
           "/rdgateway-keys/remove][200] removeVDIProfileRDGatewayKeysOK  &{Success:false}"},
  };
  checkAnswers(removed, [&] {
    return api().Customers.VdiRdgateway->RemoveVDIProfileRDGatewayKeys(nullptr, nullptr);
  });
}

// The link must be present but may be empty. A missing key and an explicit null fail alike, since
// both leave the field unset.
TEST(AreaVDIRDGatewayModels, Link) {
  // The last column is compared even for a record that fails validation: the missing link is
  // written back as null, not left out.
  const ReadCase cases[] = {
      {"empty link passes", readAs<Link>, R"({"url":""})", "ok", R"({"url":""})"},
      {"no link", readAs<Link>, "{}", failureList({required("url")}), R"({"url":null})"},
      {"null link", readAs<Link>, R"({"url":null})", failureList({required("url")})},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::vdi_rdgateway_area
