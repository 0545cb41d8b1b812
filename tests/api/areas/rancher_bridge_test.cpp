// The Rancher bridge, the Rancher versions and the service settings: poll and queue on one path
// told apart by the method, a queue call without a body still naming JSON, the "Api" spelling of
// the answer names, the bridged request's credential kept out of the debug dump, a required
// "default" that false satisfies, and the first failing request of a poll reported alone.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "debug_dump.h"
#include "request_table.h"
#include "swagger/generated/client/alpha/get_rancher_as_a_service_settings_parameters.h"
#include "swagger/generated/client/alpha/get_rancher_as_a_service_settings_responses.h"
#include "swagger/generated/client/alpha/get_rancher_versions_parameters.h"
#include "swagger/generated/client/alpha/get_rancher_versions_responses.h"
#include "swagger/generated/client/alpha/poll_for_rancher_api_requests_parameters.h"
#include "swagger/generated/client/alpha/poll_for_rancher_api_requests_responses.h"
#include "swagger/generated/client/alpha/queue_rancher_api_response_parameters.h"
#include "swagger/generated/client/alpha/queue_rancher_api_response_responses.h"
#include "swagger/generated/client/alpha/rancher_bridge_service.h"
#include "swagger/generated/models/rancher_bridge_requests.h"
#include "swagger/generated/models/rancher_versions_get_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_as_a_service_settings_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_bridge_request.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_bridge_response.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_version_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_rke_cluster_rancher_versions_get_struct.h"
#include "text_table.h"

namespace area_test::rancher_bridge_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
using BridgeRequest = models::TessmarStructsDrelmDataclassesRkeClusterRancherBridgeRequest;
using BridgeResponse = models::TessmarStructsDrelmDataclassesRkeClusterRancherBridgeResponse;
using VersionsGet = models::TessmarStructsDrelmDataclassesRkeClusterRancherVersionsGetStruct;
using Settings = models::TessmarStructsDrelmDataclassesRkeClusterRancherAsAServiceSettingsStruct;

using AreaRancherBridge = AreaClientTest;

// Poll and queue both expect this path, filled with customer "c" and cluster "m", so the calls in
// the table must keep these two values.
constexpr const char* kBridge = "/api/1/alpha/customers/c/kubernetes/rancher/rancher-bridge/m";
// A std::string, so that the answer texts can be joined with + around it. The placeholders stay
// unfilled because result texts name the path template and not the actual path.
const std::string kTmpl =
    "/alpha/customers/{customer_id}/kubernetes/rancher/rancher-bridge/{management_cluster_id}";

// A bridged request as the platform hands it over, with a Rancher API token of the usual
// "token-xxxxx:secret" shape (made for this test, never issued).
constexpr const char* kPending =
    R"({"result":[{"body":"{}","id":"r1","method":"GET","path":"/v3/clusters","timestamp":1700000000,)"
    R"("token":"token-7qk2p:x8mzv5lq2c9wd4hbn7tr6fsj3ykg8pe0aquv1","token_id":"token-7qk2p"}]})";

TEST_F(AreaRancherBridge, Requests) {
  // The columns after the target are the body and the X-Fields value. There is no status column as
  // in the billing tables, so the mask follows the body directly.
  expectRequests({
      {"poll with an empty field mask, still sent",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.RancherBridge->PollForRancherAPIRequests(
             al::NewPollForRancherAPIRequestsParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m")
                 .WithXFields(""),
             nullptr));
       },
       "GET", kBridge, "", ""},
      {"queue without an answer: a PUT without body",
       [](client::CloudAPI& a) {
         // Both IDs are set but no payload, so the row ends after the target and lists no body.
         return outcome(a.Alpha.RancherBridge->QueueRancherAPIResponse(
             al::NewQueueRancherAPIResponseParams().WithCustomerID("c").WithManagementClusterID(
                 "m"),
             nullptr));
       },
       "PUT", kBridge},
      {"queue an answer, an empty exception included",
       [](client::CloudAPI& a) {
         auto r = std::make_shared<BridgeResponse>();
         // The content is itself JSON but travels as text, so its quotes are escaped once more in
         // the expected body.
         r->Content = "{\"data\":[]}";
         // The exception is required, so it is set to an empty string and written as such. Left
         // unset it would be written as null and fail validation, as the model test shows.
         r->Exception = "";
         r->ID = "r1";
         r->Status = 200;
         r->Timestamp = 1700000001;
         return outcome(
             a.Alpha.RancherBridge->QueueRancherAPIResponse(al::NewQueueRancherAPIResponseParams()
                                                                .WithCustomerID("c")
                                                                .WithManagementClusterID("m")
                                                                .WithPayload(r),
                                                            nullptr));
       },
       "PUT", kBridge,
       "{\"content\":\"{\\\"data\\\":[]}\",\"exception\":\"\",\"id\":\"r1\",\"status\":200,"
       "\"timestamp\":1700000001}\n"},
      {"path values written even when empty",
       [](client::CloudAPI& a) {
         // Without a parameter record both IDs are empty: the path has a double slash where the
         // customer belongs and ends in a slash where the cluster belongs.
         return outcome(a.Alpha.RancherBridge->PollForRancherAPIRequests(nullptr, nullptr));
       },
       "GET", "/api/1/alpha/customers//kubernetes/rancher/rancher-bridge/"},
      {"service settings",
       [](client::CloudAPI& a) {
         // The settings are read from a path called kubernetes-prices that holds neither a
         // customer nor a cluster, so the mask is the only parameter set.
         return outcome(a.Alpha.RancherBridge->GetRancherAsAServiceSettings(
             al::NewGetRancherAsAServiceSettingsParams().WithXFields("default_version_tag"),
             nullptr));
       },
       "GET", "/api/1/alpha/kubernetes-prices", "", "default_version_tag"},
      {"versions",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.RancherBridge->GetRancherVersions(nullptr, nullptr));
       },
       "GET", "/api/1/alpha/rancher/versions"},
  });
}

TEST_F(AreaRancherBridge, Answers) {
  // An empty body with status 200 counts as a success without a list. The time stamp must be a
  // JSON number: the same digits in quotes make decoding fail.
  const AnswerCase polled[] = {
      {"empty body: no list", 200, "",
       "ok: [GET " + kTmpl + "][200] pollForRancherApiRequestsOK  &{Result:[]}"},
      {"a time stamp as text", 200, R"({"result":[{"timestamp":"1700000000"}]})", "json: ..."},
      {"500", 500, "{}", "unexpected response: 500 Internal Server Error: {} (status 500): {}"},
  };
  // The null parameters are enough here, since these rows check how the answer is handled and not
  // the path that was requested.
  checkAnswers(polled, [] {
    return api().Alpha.RancherBridge->PollForRancherAPIRequests(nullptr, nullptr);
  });
  // The flag of the answer is printed behind the operation name, and a status other than the
  // declared one quotes the body it came with.
  const AnswerCase queued[] = {
      {"queued", 200, R"({"success":true})",
       "ok: [PUT " + kTmpl + "][200] queueRancherApiResponseOK  &{Success:true}"},
      {"404", 404, "{}", "unexpected response: 404 Not Found: {} (status 404): {}"},
  };
  checkAnswers(queued,
               [] { return api().Alpha.RancherBridge->QueueRancherAPIResponse(nullptr, nullptr); });
  // Versions are text, so a bare 1.28 in the list is refused and not converted.
  const AnswerCase versions[] = {
      {"empty body", 200, "",
       "ok: [GET /alpha/rancher/versions][200] getRancherVersionsOK  &{Result:[]}"},
      {"a version that is no text", 200, R"({"result":[{"supported_kubernetes_versions":[1.28]}]})",
       "json: ..."},
  };
  checkAnswers(versions,
               [] { return api().Alpha.RancherBridge->GetRancherVersions(nullptr, nullptr); });
  // Decoding accepts an answer that holds one of the required sizes only; missing ones are left to
  // validation. A fraction such as 2.5 does not fit a size and fails the call.
  const AnswerCase settings[] = {
      {"sizes", 200, R"({"mgmt_cluster_vcpus":4})",
       "ok: [GET /alpha/kubernetes-prices][200] getRancherAsAServiceSettingsOK  &{..."},
      {"a size with a fraction", 200, R"({"mgmt_cluster_memory":2.5})", "json: ..."},
  };
  checkAnswers(settings, [] {
    return api().Alpha.RancherBridge->GetRancherAsAServiceSettings(nullptr, nullptr);
  });

  answer(openapi_test::json(200, kPending));
  auto r = api().Alpha.RancherBridge->PollForRancherAPIRequests(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // This refers into the payload owned by r, so r has to stay alive while pending is used. The
  // result list is optional and is dereferenced here without a check, relying on the prepared
  // answer to contain one.
  const auto& pending = *(*r)->GetPayload()->Result;
  // The size is asserted and not merely expected, because the lines below index the first element.
  ASSERT_EQ(pending.size(), 1u);
  // The caller must receive the token complete and unmasked; only the dump hides it, which the
  // next test covers.
  EXPECT_EQ(pending[0]->Token, "token-7qk2p:x8mzv5lq2c9wd4hbn7tr6fsj3ykg8pe0aquv1");
  EXPECT_EQ(pending[0]->Timestamp, 1700000000);
}

// The token travels to the caller by design; the debug dump shows neither it nor its id.
TEST_F(AreaRancherBridge, TokenStaysOutOfTheDump) {
  // This answer holds the token in a response body, so the test covers hiding on the way in,
  // whereas the payment configuration test covers a request body.
  answer(openapi_test::json(200, kPending));
  DumpingClient dumping;
  auto r = dumping.api().Alpha.RancherBridge->PollForRancherAPIRequests(nullptr, nullptr);
  // The test goes on after a failure here, so the dump is examined even when the call did not
  // succeed.
  EXPECT_TRUE(r) << r.error().text();
  const std::string& dump = dumping.dump();
  // The path of the bridged request is no secret and must be visible. It proves that the answer
  // was dumped at all; with an empty dump the two searches below would pass without meaning.
  EXPECT_NE(dump.find("/v3/clusters"), std::string::npos) << dump;
  // The part behind the colon is searched on its own, so a dump that hid just the front of the
  // token would still be caught.
  EXPECT_EQ(dump.find("x8mzv5lq2c9wd4hbn7tr6fsj3ykg8pe0aquv1"), std::string::npos) << dump;
  // The token begins with the same text that makes up its ID, so one search covers both fields.
  EXPECT_EQ(dump.find("token-7qk2p"), std::string::npos) << dump;
}

TEST(AreaRancherBridgeModels, Validation) {
  // The seven required fields of a request without the surrounding braces, so that they can be
  // placed inside a longer text. All values are empty or zero, which is enough to pass because
  // only presence counts.
  const std::string full =
      R"("body":"","id":"","method":"","path":"","timestamp":0,"token":"","token_id":"")";
  // The actual texts are computed while this table is built, before expectTexts runs. In the
  // second row null is skipped, the full request passes, the third lacks its token and is
  // reported, and the fourth, with just a body, is never reached. For the version records false
  // and an empty list count as present, while a null list counts as missing.
  const TextCase cases[] = {
      {"request empty", validation(BridgeRequest{}),
       failureList({required("body"), required("id"), required("method"), required("path"),
                    required("timestamp"), required("token"), required("token_id")})},
      {"requests: null skipped, the first failing one alone",
       validation(decoded<models::RancherBridgeRequests>(
           R"({"result":[null,{)" + full +
           R"(},{"body":"","id":"","method":"","path":"","timestamp":0,"token_id":""},{"body":""}]})")),
       failureList({failureList({required("token")})})},
      {"requests: null list",
       validation(decoded<models::RancherBridgeRequests>(R"({"result":null})")), "ok"},
      {"response with an empty exception",
       validation(decoded<BridgeResponse>(
           R"({"content":"","exception":"","id":"","status":0,"timestamp":0})")),
       "ok"},
      {"response without exception",
       validation(decoded<BridgeResponse>(R"({"content":"","id":"","status":0,"timestamp":0})")),
       failureList({required("exception")})},
      {"version: false default, no versions, empty tag",
       validation(decoded<VersionsGet>(
           R"({"default":false,"supported_kubernetes_versions":[],"tag":""})")),
       "ok"},
      {"version without default",
       validation(decoded<VersionsGet>(R"({"supported_kubernetes_versions":[],"tag":""})")),
       failureList({required("default")})},
      {"version with null versions",
       validation(decoded<VersionsGet>(
           R"({"default":true,"supported_kubernetes_versions":null,"tag":""})")),
       failureList({required("supported_kubernetes_versions")})},
      {"versions: first failing one",
       validation(decoded<models::RancherVersionsGetStructs>(R"({"result":[{},{}]})")),
       failureList({failureList(
           {required("default"), required("supported_kubernetes_versions"), required("tag")})})},
      {"rancher version empty",
       validation(models::TessmarStructsDrelmDataclassesRkeClusterRancherVersionStruct{}),
       failureList({required("supported_kubernetes_versions"), required("tag")})},
      {"settings empty", validation(Settings{}),
       failureList({required("default_version_tag"), required("mgmt_cluster_boot_disk_size"),
                    required("mgmt_cluster_data_disk_size"), required("mgmt_cluster_memory"),
                    required("mgmt_cluster_vcpus"), required("minimum_kubernetes_version")})},
  };
  expectTexts(cases);
  // An unset list is written as null, although validation accepts it.
  EXPECT_EQ(marshalled(models::RancherBridgeRequests{}), R"({"result":null})");
  // An empty list survives decoding and writing as [], so it remains distinct from an unset one.
  EXPECT_EQ(marshalled(decoded<models::RancherVersionsGetStructs>(R"({"result":[]})")),
            R"({"result":[]})");
  // All five fields appear as null when unset. A queued answer therefore always shows its full set
  // of keys, and a forgotten field is visible in the body.
  EXPECT_EQ(marshalled(BridgeResponse{}),
            R"({"content":null,"exception":null,"id":null,"status":null,"timestamp":null})");
}

}  // namespace
}  // namespace area_test::rancher_bridge_area
