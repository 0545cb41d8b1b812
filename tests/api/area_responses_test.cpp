// How the readers of the connection, machine and group operations map statuses to typed
// results, typed errors and the API error, and the texts they carry.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "area_client.h"
#include "sdk/openapi/api_error.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_parameters.h"
#include "swagger/generated/client/alpha/add_customer_dns_record_responses.h"
#include "swagger/generated/client/alpha/dns_service.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_parameters.h"
#include "swagger/generated/client/alpha/get_customer_dns_records_responses.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_parameters.h"
#include "swagger/generated/client/customers/add_remote_cloudspace_responses.h"
#include "swagger/generated/client/customers/antiaffinity_service.h"
#include "swagger/generated/client/customers/cloudspace_connections_service.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_parameters.h"
#include "swagger/generated/client/customers/delete_remote_cloudspace_connection_responses.h"
#include "swagger/generated/client/customers/delete_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/delete_virtual_machine_responses.h"
#include "swagger/generated/client/customers/disconnect_objectspace_parameters.h"
#include "swagger/generated/client/customers/disconnect_objectspace_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_anti_affinity_group_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_anti_affinity_group_responses.h"
#include "swagger/generated/client/customers/get_remote_cloudspace_connection_status_parameters.h"
#include "swagger/generated/client/customers/get_remote_cloudspace_connection_status_responses.h"
#include "swagger/generated/client/customers/list_portforwards_parameters.h"
#include "swagger/generated/client/customers/list_portforwards_responses.h"
#include "swagger/generated/client/customers/machines_service.h"
#include "swagger/generated/client/customers/objectspace_connections_service.h"
#include "swagger/generated/client/customers/portforwards_service.h"

namespace area_test {
namespace {

namespace cu = client::customers;
using openapi_test::Answer;

// Opening part of the expected texts for the add operation. The braces are literal: the texts
// carry the path template, not the IDs the test sets, so "c1" and "cs1" do not appear here.
constexpr const char* kAddPath =
    "[POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-cloudspaces]";
// Adjacent literals join with nothing between them, so the space after DELETE has to stay inside
// the first one. The closing bracket is followed directly by the status, as in
// "...{connected_cloudspace_id}][204] ...".
constexpr const char* kDeletePath =
    "[DELETE "
    "/customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-cloudspaces/"
    "{connected_cloudspace_id}]";

// What one answer must turn into: the success (its Error text), a typed error found by
// errorAs, or the API error with the answer's status.
enum class Outcome { Success, Typed, APIError };

// One row of a status table. A Typed row must set isTyped, because checkStatuses calls it without
// a null check; Success and APIError rows leave it null. The text is compared whole, so spaces
// count, including the trailing one in texts without a payload.
struct StatusCase {
  int status;
  Outcome outcome;
  std::string text;  // the success's Error text or the error's text
  // Finds the typed error of this status in the returned error.
  bool (*isTyped)(const sdk::core::Error&) = nullptr;
};

// Wraps the errorAs template in a plain function whose address fits StatusCase::isTyped. This lets
// each table row name its own error type while all rows share one struct type.
template <class T>
bool typedAs(const sdk::core::Error& e) {
  return sdk::core::errorAs<T>(e) != nullptr;
}

// Runs the table: for each row it sets the answer, invokes call once and compares the result with
// the row. The call must therefore send its request when invoked, not before. A failing ASSERT
// returns from this helper only, so the remaining rows are skipped while the calling test carries
// on with its next statement.
template <class Call>
void checkStatuses(const std::vector<StatusCase>& cases, Call call) {
  for (const auto& c : cases) {
    // Adds the status to failure messages, since all rows fail on the same source lines.
    SCOPED_TRACE(c.status);
    // A body the readers must not read for documented statuses.
    AreaClientTest::answer(
        Answer{c.status, "", {{"Content-Type", "application/json"}}, "no json <here>"});
    // Has to come after answer(), which decides what this request gets back.
    auto r = call();
    if (c.outcome == Outcome::Success) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ((*r)->Error(), c.text);
      // A success holds no error, so the checks on r.error() below must not run for it.
      continue;
    }
    // Stops here on an unexpected success, before r.error() is read.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text);
    if (c.outcome == Outcome::Typed) {
      EXPECT_TRUE(c.isTyped(r.error()));
      // The two kinds of error must stay distinct: a documented status found as its own type must
      // not also be found as APIError.
      EXPECT_EQ(sdk::core::errorAs<sdk::openapi::APIError>(r.error()), nullptr);
    } else {
      // Checks the code stored in the error as well as its text, as callers branch on the code.
      EXPECT_TRUE(sdk::openapi::isAPIErrorCode(r.error(), c.status));
    }
  }
}

// Builds the text for a status the operation does not document. For ("409 Conflict", 409) it gives
// "unexpected response: 409 Conflict: no json <here> (status 409): {}". The body is repeated from
// checkStatuses, so the two must change together.
std::string apiErrorText(const char* statusLine, int code) {
  return std::string("unexpected response: ") + statusLine + ": no json <here> (status " +
         std::to_string(code) + "): {}";
}

using AreaResponses = AreaClientTest;

// Success is tied to 201 and not to the 2xx range: a 200 answer must come back as the API error,
// just like the 500.
TEST_F(AreaResponses, AddRemoteCloudspaceStatuses) {
  // The lambda below captures these parameters by reference, so one object serves all the calls of
  // the table.
  auto p = cu::NewAddRemoteCloudspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  p.SetConnectedCloudspaceID("cs2");
  // A std::string is needed here because head + "..." would not compile with two C strings.
  std::string head = kAddPath;
  checkStatuses(
      {
          {201, Outcome::Success, head + "[201] addRemoteCloudspaceCreated "},
          {400, Outcome::Typed, head + "[400] addRemoteCloudspaceBadRequest ",
           typedAs<cu::AddRemoteCloudspaceBadRequest>},
          {403, Outcome::Typed, head + "[403] addRemoteCloudspaceForbidden ",
           typedAs<cu::AddRemoteCloudspaceForbidden>},
          {404, Outcome::Typed, head + "[404] addRemoteCloudspaceNotFound ",
           typedAs<cu::AddRemoteCloudspaceNotFound>},
          {409, Outcome::Typed, head + "[409] addRemoteCloudspaceConflict ",
           typedAs<cu::AddRemoteCloudspaceConflict>},
          {200, Outcome::APIError, apiErrorText("200 OK", 200)},
          {500, Outcome::APIError, apiErrorText("500 Internal Server Error", 500)},
      },
      [&] { return api().Customers.CloudspaceConnections->AddRemoteCloudspace(p, nullptr); });
}

// Typed errors belong to an operation, not to a status: 409 is typed for the add operation but is
// the plain API error here.
TEST_F(AreaResponses, DeleteRemoteCloudspaceConnectionStatuses) {
  auto p =
      cu::NewDeleteRemoteCloudspaceConnectionParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  p.SetConnectedCloudspaceID("cs2");
  std::string head = kDeletePath;
  checkStatuses(
      {
          {204, Outcome::Success, head + "[204] deleteRemoteCloudspaceConnectionNoContent "},
          {403, Outcome::Typed, head + "[403] deleteRemoteCloudspaceConnectionForbidden ",
           typedAs<cu::DeleteRemoteCloudspaceConnectionForbidden>},
          {404, Outcome::Typed, head + "[404] deleteRemoteCloudspaceConnectionNotFound ",
           typedAs<cu::DeleteRemoteCloudspaceConnectionNotFound>},
          {200, Outcome::APIError, apiErrorText("200 OK", 200)},
          {409, Outcome::APIError, apiErrorText("409 Conflict", 409)},
      },
      [&] {
        return api().Customers.CloudspaceConnections->DeleteRemoteCloudspaceConnection(p, nullptr);
      });
}

// Operations that document 200 alone: every other status, 201 and 204 included, is the API
// error; a 404 stays recognisable as such for callers that take it as "gone".
TEST_F(AreaResponses, UndocumentedStatusesAreTheAPIError) {
  auto status =
      cu::NewGetRemoteCloudspaceConnectionStatusParams().WithCustomerID("c1").WithCloudspaceID(
          "cs1");
  checkStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Customers.CloudspaceConnections->GetRemoteCloudspaceConnectionStatus(status,
                                                                                      nullptr);
  });
  // The 204 text is written out because apiErrorText would insert the body. With an empty body
  // nothing stands between the colon's space and the one before "(status 204)", which leaves two
  // spaces.
  auto group =
      cu::NewGetCloudspaceAntiAffinityGroupParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  // A 204 carries no body on the wire.
  checkStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)}},
      [&] { return api().Customers.Antiaffinity->GetCloudspaceAntiAffinityGroup(group, nullptr); });
  auto vm =
      cu::NewDeleteVirtualMachineParams().WithCustomerID("c1").WithCloudspaceID("cs1").WithVMID(7);
  checkStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                [&] { return api().Customers.Machines->DeleteVirtualMachine(vm, nullptr); });
  auto disconnect =
      cu::NewDisconnectObjectspaceParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  checkStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Customers.ObjectspaceConnections->DisconnectObjectspace(disconnect, nullptr);
  });
  // Even for an operation that adds a record, 201 is an error here, since the reader accepts 200
  // alone.
  auto dns = client::alpha::NewAddCustomerDNSRecordParams().WithCustomerID("c1");
  checkStatuses({{201, Outcome::APIError, apiErrorText("201 Created", 201)}},
                [&] { return api().Alpha.DNS->AddCustomerDNSRecord(dns, nullptr); });
}

// The Error text of a success with payload prints the payload with its field names.
TEST_F(AreaResponses, SuccessTextsPrintThePayload) {
  answer(openapi_test::json(200, R"({"status":"CONNECTED"})"));
  auto p = cu::NewGetRemoteCloudspaceConnectionStatusParams().WithCustomerID("c1").WithCloudspaceID(
      "cs1");
  auto r = api().Customers.CloudspaceConnections->GetRemoteCloudspaceConnectionStatus(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->Status, "CONNECTED");
  // With a payload, the name is followed by two spaces and the printed model, whereas texts
  // without one end after a single space.
  EXPECT_EQ((*r)->Error(),
            "[GET "
            "/customers/{customer_id}/cloudspaces/{cloudspace_id}/connected-cloudspaces/"
            "{connected_cloudspace_id}]"
            "[200] getRemoteCloudspaceConnectionStatusOK  &{Status:CONNECTED}");

  answer(openapi_test::json(200, R"({"result":[{"protocol":"tcp","local_port":22}]})"));
  auto pf = cu::NewListPortforwardsParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  auto list = api().Customers.Portforwards->ListPortforwards(pf, nullptr);
  ASSERT_TRUE(list) << list.error().text();
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix. The rest, how the list items print, is left open; the full text is shown on
  // failure.
  EXPECT_EQ((*list)->Error().rfind(
                "[GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/portforwards][200] "
                "listPortforwardsOK  &{Result:",
                0),
            0u)
      << (*list)->Error();

  // An empty object is still a success with a payload, so the expected prefix stops right after
  // "&{" and names no field.
  answer(openapi_test::json(200, "{}"));
  auto dns = client::alpha::NewGetCustomerDNSRecordsParams().WithCustomerID("c1");
  auto page = api().Alpha.DNS->GetCustomerDNSRecords(dns, nullptr);
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ(
      (*page)->Error().rfind(
          "[GET /alpha/customers/{customer_id}/dns-records][200] getCustomerDnsRecordsOK  &{", 0),
      0u)
      << (*page)->Error();
}

// A 200 with an empty body is a success with an empty payload model.
TEST_F(AreaResponses, EmptyBodyGivesAnEmptyPayload) {
  answer(Answer{200, "", {}, ""});
  auto p = cu::NewGetCloudspaceAntiAffinityGroupParams()
               .WithCustomerID("c1")
               .WithCloudspaceID("cs1")
               .WithGroupID("g1");
  auto r = api().Customers.Antiaffinity->GetCloudspaceAntiAffinityGroup(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Must be an ASSERT, as the lines below dereference the payload.
  ASSERT_NE((*r)->GetPayload(), nullptr);
  // The fields hold their zero values, so a caller cannot tell an empty body from one that sends
  // "" and 0 explicitly.
  EXPECT_EQ((*r)->GetPayload()->GroupID, "");
  EXPECT_EQ((*r)->GetPayload()->Spread, 0);
  EXPECT_EQ((*r)->GetPayload()->Status, "");
}

}  // namespace
}  // namespace area_test
