// Nested cloudspaces and exposed disks: the disk a query value when exposed and a path segment
// when withdrawn, optional settings sent at 0, the required disk identifier of the list rows,
// and the endpoint's pre-shared key kept out of error texts and the debug dump.
#include <gtest/gtest.h>

#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/cloudspace_exposed_disks_service.h"
#include "swagger/generated/client/customers/expose_disk_parameters.h"
#include "swagger/generated/client/customers/expose_disk_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_nested_cloudspaces_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_nested_cloudspaces_responses.h"
#include "swagger/generated/client/customers/list_exposed_disks_parameters.h"
#include "swagger/generated/client/customers/list_exposed_disks_responses.h"
#include "swagger/generated/client/customers/unexpose_disk_parameters.h"
#include "swagger/generated/client/customers/unexpose_disk_responses.h"
#include "swagger/generated/models/cloudspace_child.h"
#include "swagger/generated/models/cloudspace_children.h"
#include "swagger/generated/models/expose_disk_model.h"
#include "swagger/generated/models/expose_disk_model_endpoint.h"
#include "swagger/generated/models/exposed_disk_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_exposed_disks_exposed_disk_struct.h"

namespace area_test {
namespace {

namespace cu = client::customers;
using ExposedDisk = models::TessmarStructsDrelmDataclassesExposedDisksExposedDiskStruct;

// It must stay above the request table, whose rows append to it during initialization. The unnamed
// namespace keeps it apart from constants of the same name in other areas.
const std::string kBase = "/api/1/customers/c1/cloudspaces/cs1";

// Each call returns a new record holding the two path identifiers, so a test can chain further
// setters on it without affecting the next user. The disk is left unset, which matters for callers
// that add nothing: they ask for disk 0.
cu::ExposeDiskParams expose() {
  return cu::NewExposeDiskParams().WithCustomerID("c1").WithCloudspaceID("cs1");
}

const RequestCase kExposedRequests[] = {
    {"nested cloudspaces",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetCloudspaceNestedCloudspacesParams().WithCustomerID("c1").WithCloudspaceID(
           "cs1");
       return outcome(
           api.Customers.CloudspaceExposedDisks->GetCloudspaceNestedCloudspaces(p, nullptr));
     },
     "GET", kBase + "/nested-cloudspaces"},
    {"expose disk 0, settings absent",
     [](client::CloudAPI& api) {
       // The disk was never set and still goes out as 0, a value that reads like a real disk
       // number. The two settings are missing from the query because nothing was assigned to them.
       return outcome(api.Customers.CloudspaceExposedDisks->ExposeDisk(expose(), nullptr));
     },
     "POST", kBase + "/exposed-disks?disk_id=0"},
    {"expose with settings at 0",
     [](client::CloudAPI& api) {
       // Whether a setting is sent depends on its having been set, not on its value. Assigning 0
       // to both yields iops=0&max_connections=0, whereas the row above, with neither assigned,
       // sends neither key.
       return outcome(api.Customers.CloudspaceExposedDisks->ExposeDisk(
           expose().WithDiskID(12).WithIops(0).WithMaxConnections(0), nullptr));
     },
     "POST", kBase + "/exposed-disks?disk_id=12&iops=0&max_connections=0"},
    {"expose with settings, SetDefaults keeps them",
     [](client::CloudAPI& api) {
       // A disk of -1 goes to the server unchanged; the client does not judge the number. X-Fields
       // again stays out of the query and is expected in the last column.
       auto p =
           expose().WithDiskID(-1).WithIops(2000).WithMaxConnections(4).WithXFields("endpoint");
       // Had this reset the record, the query would shrink to disk_id=0 and both path identifiers
       // would be empty.
       p.SetDefaults();
       return outcome(api.Customers.CloudspaceExposedDisks->ExposeDisk(p, nullptr));
     },
     "POST", kBase + "/exposed-disks?disk_id=-1&iops=2000&max_connections=4", "", "endpoint"},
    {"list exposed disks",
     [](client::CloudAPI& api) {
       auto p = cu::NewListExposedDisksParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.CloudspaceExposedDisks->ListExposedDisks(p, nullptr));
     },
     "GET", kBase + "/exposed-disks"},
    {"withdraw disk 12: a path segment",
     [](client::CloudAPI& api) {
       // The same identifier that was a query value when exposing becomes the last path segment
       // here, and the query is empty.
       auto p =
           cu::NewUnexposeDiskParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithDiskID(12);
       return outcome(api.Customers.CloudspaceExposedDisks->UnexposeDisk(p, nullptr));
     },
     "DELETE", kBase + "/exposed-disks/12"},
};

using CloudspaceExposedDisks = RequestTable;

TEST_F(CloudspaceExposedDisks, Requests) { check(kExposedRequests); }

// Two tests share this answer: one looks at the printed text, the other at what leaks into the
// debug output. The key's text occurs once in it, so a hit in the dump can come from no other
// field.
constexpr const char* kEndpointAnswer =
    R"({"protocol":"nbd","endpoint":{"address":"203.0.113.4","port":10809,"private_address":"10.0.0.2",)"
    R"("private_port":10809,"name":"disk12","user":"u12","psk":"PSK-7f3a-SECRET"}})";

TEST_F(CloudspaceExposedDisks, Answers) {
  // With an empty body the text can show both fields, a null endpoint and an empty protocol. With
  // an endpoint present the expectation stops at the address, which changes from run to run. Both
  // ports are strict integers: neither 1.5 nor the text "1" is converted, and either one fails the
  // whole answer.
  const AnswerCase expose_[] = {
      {"endpoint", 200, kEndpointAnswer,
       "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/exposed-disks][200] "
       "exposeDiskOK  &{Endpoint:0x..."},
      {"empty body", 200, "",
       "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/exposed-disks][200] "
       "exposeDiskOK  "
       "&{Endpoint:<nil> Protocol:}"},
      {"port with a fraction", 200, R"({"endpoint":{"port":1.5}})", "json: ..."},
      {"private port a text", 200, R"({"endpoint":{"private_port":"1"}})", "json: ..."},
      {"404", 404, "{}", "unexpected response: 404 Not Found: {} (status 404): {}"},
  };
  checkAnswers(expose_, [&] {
    return api().Customers.CloudspaceExposedDisks->ExposeDisk(expose(), nullptr);
  });

  auto unexpose =
      cu::NewUnexposeDiskParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithDiskID(12);
  // The status alone decides between success and error. A 200 whose body says false is returned as
  // a success, so a caller has to read the Success field to learn whether the disk was withdrawn.
  // A 204 is an error although it is in the 2xx range; its text has two blanks in a row because
  // the empty body sits between them.
  const AnswerCase withdraw[] = {
      {"success false is still a success", 200, R"({"success":false})",
       "ok: [DELETE "
       "/customers/{customer_id}/cloudspaces/{cloudspace_id}/exposed-disks/{disk_id}][200] "
       "unexposeDiskOK  "
       "&{Success:false}"},
      {"204", 204, "", "unexpected response: 204 No Content:  (status 204): {}"},
  };
  checkAnswers(withdraw, [&] {
    return api().Customers.CloudspaceExposedDisks->UnexposeDisk(unexpose, nullptr);
  });

  auto listed = cu::NewListExposedDisksParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  // Rows are printed as addresses, so the text proves that one arrived but not what it holds. A
  // single row with the disk 7.5 makes the whole listing fail.
  const AnswerCase list[] = {
      {"rows", 200, R"({"result":[{"disk_id":7}]})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/exposed-disks][200] "
       "listExposedDisksOK  "
       "&{Result:[0x..."},
      {"disk id with a fraction", 200, R"({"result":[{"disk_id":7.5}]})", "json: ..."},
  };
  checkAnswers(list, [&] {
    return api().Customers.CloudspaceExposedDisks->ListExposedDisks(listed, nullptr);
  });

  auto nested =
      cu::NewGetCloudspaceNestedCloudspacesParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  const AnswerCase children[] = {
      {"children", 200, R"({"result":[{"cloudspace_id":"n1","ip_in_parent_network":"10.0.0.9"}]})",
       "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/nested-cloudspaces][200] "
       "getCloudspaceNestedCloudspacesOK  &{Result:[0x..."},
  };
  checkAnswers(children, [&] {
    return api().Customers.CloudspaceExposedDisks->GetCloudspaceNestedCloudspaces(nested, nullptr);
  });
}

// The pre-shared key reaches the caller, and nothing else: not the success's text (the endpoint
// is printed as a reference there) and not the debug dump.
TEST_F(CloudspaceExposedDisks, PreSharedKeyStaysOutOfTextsAndTheDump) {
  // The variable is set before the client is built, so the dump is on whether it is looked up at
  // construction or at the call. The object is a local of the test and so lives through both.
  openapi_test::ScopedEnv debug("SWAGGER_DEBUG", "1");
  // A separate client is built under the debug setting, aimed at the fixture's own server, so the
  // answer prepared through the fixture still reaches it.
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  answer(openapi_test::json(200, kEndpointAnswer));
  ::testing::internal::CaptureStderr();
  // Only this call lies between the start and the end of the capture, so the captured text is its
  // output and nothing else.
  auto r = dumping.Customers.CloudspaceExposedDisks->ExposeDisk(expose().WithDiskID(12), nullptr);
  // The capture is ended before the first fatal check. A failing ASSERT returns from the test at
  // once, and with the capture still running its message and later output would be swallowed.
  std::string dump = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error().text();
  const auto& endpoint = *(*r)->GetPayload()->Endpoint;
  EXPECT_EQ(endpoint.Psk, "PSK-7f3a-SECRET");
  EXPECT_EQ(endpoint.User, "u12");
  EXPECT_EQ(endpoint.Port, 10809);

  // These two searches give the negative ones their worth. They show that the dump was really
  // written and held both the request's query and the answer's body; on an empty dump, the check
  // that the key is absent would pass without proving anything.
  EXPECT_NE(dump.find("disk_id=12"), std::string::npos) << dump;
  EXPECT_NE(dump.find("203.0.113.4"), std::string::npos) << dump;
  // Only the beginning of the key is searched for, so a shortened key in the dump would fail the
  // test as well.
  EXPECT_EQ(dump.find("PSK-7f3a"), std::string::npos) << dump;
  EXPECT_EQ((*r)->Error().find("PSK-7f3a"), std::string::npos) << (*r)->Error();
}

// Required means present, not nonzero: disk 0 passes, while a missing disk fails and is written
// back as null. In the list a null row is skipped and the empty one fails; the heading appears
// twice, once for the list and once for the row inside it, and the message does not say which row
// it was. An absent result is written as null but an empty one as [], so the two stay distinct.
// Keys the model does not know, such as x, are dropped, and so are zero ports.
const ReadCase kExposedModels[] = {
    {"rows: null skipped, the empty one fails", readAs<models::ExposedDiskStructs>,
     R"({"result":[{"disk_id":7},null,{}]})",
     "validation failure list:\nvalidation failure list:\ndisk_id in body is required",
     R"({"result":[{"disk_id":7},null,{"disk_id":null}]})"},
    {"row with disk 0", readAs<ExposedDisk>, R"({"disk_id":0})", "ok", R"({"disk_id":0})"},
    {"row without disk", readAs<ExposedDisk>, "{}",
     "validation failure list:\ndisk_id in body is required", R"({"disk_id":null})"},
    {"no rows", readAs<models::ExposedDiskStructs>, "{}", "ok", R"({"result":null})"},
    {"no children", readAs<models::CloudspaceChildren>, R"({"result":[]})", "ok",
     R"({"result":[]})"},
    {"child", readAs<models::CloudspaceChild>,
     R"({"name":"n","private_network":"10.1.0.0/24","x":1})", "ok",
     R"({"name":"n","private_network":"10.1.0.0/24"})"},
    {"nothing exposed", readAs<models::ExposeDiskModel>, "{}", "ok", "{}"},
    {"endpoint with zero ports", readAs<models::ExposeDiskModelEndpoint>,
     R"({"port":0,"private_port":0,"psk":""})", "ok", "{}"},
};

// The suite has its own name because a plain TEST cannot join the suite of a fixture.
TEST(CloudspaceExposedDiskModels, ReadValidateWrite) { checkReadCases(kExposedModels); }

}  // namespace
}  // namespace area_test
