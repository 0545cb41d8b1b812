// VDI sessions: list, log and state-history paging that only SetDefaults installs (and that
// drops the IDs), the sort filters, a creation body sent unchecked, and the session records'
// type traps: "vm_id" an integer in the full record and text in a list row, fractional session
// times beside integer snapshot and state-history times, free-form metadata that only null fails,
// and list walks that report the first failing element's own list.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_customer_vdi_profile_session_parameters.h"
#include "swagger/generated/client/customers/create_customer_vdi_profile_session_responses.h"
#include "swagger/generated/client/customers/delete_vdi_profile_session_parameters.h"
#include "swagger/generated/client/customers/delete_vdi_profile_session_responses.h"
#include "swagger/generated/client/customers/get_vdi_profile_session_logs_parameters.h"
#include "swagger/generated/client/customers/get_vdi_profile_session_logs_responses.h"
#include "swagger/generated/client/customers/get_vdi_profile_session_parameters.h"
#include "swagger/generated/client/customers/get_vdi_profile_session_responses.h"
#include "swagger/generated/client/customers/get_vdi_profile_session_state_history_parameters.h"
#include "swagger/generated/client/customers/get_vdi_profile_session_state_history_responses.h"
#include "swagger/generated/client/customers/list_customer_vdi_profile_sessions_parameters.h"
#include "swagger/generated/client/customers/list_customer_vdi_profile_sessions_responses.h"
#include "swagger/generated/client/customers/vdi_sessions_service.h"
#include "swagger/generated/models/list_vdi_profile_sessions_pagination_model.h"
#include "swagger/generated/models/list_vdi_session_logs_pagination_model.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_create_vdi_session_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_list_vdi_sessions_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_session_wireguard_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vdi_session_logs_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vdi_session_state_history_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vdi_vdi_session_struct.h"
#include "swagger/generated/models/vdi_session_state_history_struct.h"
#include "vdi_cases.h"

namespace area_test::vdi_sessions_area {
namespace {

using namespace area_test::cases;
using area_test::vdi::at;
namespace cu = client::customers;
using CreateSession = models::TessmarStructsDrelmDataclassesVdiCreateVDISessionStruct;
using Session = models::TessmarStructsDrelmDataclassesVdiVDISessionStruct;
using Row = models::TessmarStructsDrelmDataclassesVdiListVDISessionsStruct;
using Wireguard = models::TessmarStructsDrelmDataclassesVdiSessionWireguardStruct;
using LogLine = models::TessmarStructsDrelmDataclassesVdiVDISessionLogsStruct;
using StateEntry = models::TessmarStructsDrelmDataclassesVdiVDISessionStateHistoryStruct;
using Rows = models::ListVDIProfileSessionsPaginationModel;
using Logs = models::ListVDISessionLogsPaginationModel;
using History = models::VDISessionStateHistoryStruct;

using AreaVDISessions = AreaClientTest;

// The path for customer "c" and profile "p". Cases that lose or never set these IDs cannot use it
// and spell out the path with empty segments instead.
constexpr const char* kSessions = "/api/1/customers/c/vdi-profiles/p/sessions";

TEST_F(AreaVDISessions, Requests) {
  const std::string s = kSessions;
  expectRequests({
      {"list without a record: no query at all",
       [](client::CloudAPI& a) {
         // With a null record the IDs become empty segments, hence the double slashes, and no
         // paging is added: defaults come only from an explicit SetDefaults or WithDefaults.
         return outcome(a.Customers.VdiSessions->ListCustomerVDIProfileSessions(nullptr, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles//sessions"},
      {"list after SetDefaults: paging and sort direction, the IDs and filters set before dropped",
       [](client::CloudAPI& a) {
         auto p = at(cu::NewListCustomerVDIProfileSessionsParams())
                      .WithSearch("bob")
                      .WithSortBy("state")
                      .WithXFields("x");
         // The order matters: called last, SetDefaults replaces what was set before it. "c", "p",
         // "bob" and "state" are gone, and what remains is limit 25, sort direction 1 and start 0.
         p.SetDefaults();
         return outcome(a.Customers.VdiSessions->ListCustomerVDIProfileSessions(p, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles//sessions?limit=25&sort_direction=1&start_after=0"},
      {"list: empty search and sort key not sent, a negative direction is",
       [](client::CloudAPI& a) {
         // Empty texts count as not set and vanish, while a number that was set is sent whatever
         // its sign. No limit appears because the defaults were never installed.
         auto p = at(cu::NewListCustomerVDIProfileSessionsParams())
                      .WithSearch("")
                      .WithSortBy("")
                      .WithSortDirection(-1);
         return outcome(a.Customers.VdiSessions->ListCustomerVDIProfileSessions(p, nullptr));
       },
       "GET", (s + "?sort_direction=-1").c_str()},
      {"list: every filter, in wire-name order",
       [](client::CloudAPI& a) {
         // WithDefaults runs before at() fills in the IDs, so they survive, unlike in the case
         // that calls SetDefaults last. The later WithStartAfter(50) replaces the default 0, limit
         // 25 and direction 1 stay, and the space in "a b" is written as a plus sign.
         auto p = at(cu::NewListCustomerVDIProfileSessionsParams().WithDefaults())
                      .WithSearch("a b")
                      .WithSortBy("created_at")
                      .WithStartAfter(50);
         return outcome(a.Customers.VdiSessions->ListCustomerVDIProfileSessions(p, nullptr));
       },
       "GET",
       (s + "?limit=25&search=a+b&sort_by=created_at&sort_direction=1&start_after=50").c_str()},
      {"logs without a record",
       [](client::CloudAPI& a) {
         // The session ID is a third empty segment here, which gives "sessions//logs".
         return outcome(a.Customers.VdiSessions->GetVDIProfileSessionLogs(nullptr, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles//sessions//logs"},
      {"logs from defaults",
       [](client::CloudAPI& a) {
         // The page size for logs is 10, not the 25 of the session list. The IDs are added after
         // the defaults so that they are not lost.
         auto p = at(cu::NewGetVDIProfileSessionLogsParams().WithDefaults()).WithSessionID("s1");
         return outcome(a.Customers.VdiSessions->GetVDIProfileSessionLogs(p, nullptr));
       },
       "GET", (s + "/s1/logs?limit=10&start_after=0").c_str()},
      {"state history from defaults, X-Fields after them",
       [](client::CloudAPI& a) {
         // X-Fields is set after the defaults, because defaults installed later could clear it. It
         // is expected as a header and not as part of the query.
         auto p = at(cu::NewGetVDIProfileSessionStateHistoryParams().WithDefaults())
                      .WithSessionID("s1")
                      .WithXFields("state");
         return outcome(a.Customers.VdiSessions->GetVDIProfileSessionStateHistory(p, nullptr));
       },
       "GET", (s + "/s1/state-history?limit=10&start_after=0").c_str(), "", "state"},
      {"delete with force false",
       [](client::CloudAPI& a) {
         // Whether force was set decides, not its value: an explicit false is written as
         // "force=false", while the next case, which never sets it, has no query.
         auto p = at(cu::NewDeleteVDIProfileSessionParams()).WithSessionID("s1").WithForce(false);
         return outcome(a.Customers.VdiSessions->DeleteVDIProfileSession(p, nullptr));
       },
       "DELETE", (s + "/s1?force=false").c_str()},
      {"delete without force",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VdiSessions->DeleteVDIProfileSession(
             at(cu::NewDeleteVDIProfileSessionParams()).WithSessionID("s1"), nullptr));
       },
       "DELETE", (s + "/s1").c_str()},
      {"read: SetDefaults keeps the IDs",
       [](client::CloudAPI& a) {
         auto p = at(cu::NewGetVDIProfileSessionParams()).WithSessionID("s1");
         // Unlike the list's SetDefaults, this one leaves the record alone: "c", "p" and "s1" are
         // all still in the path.
         p.SetDefaults();
         return outcome(a.Customers.VdiSessions->GetVDIProfileSession(p, nullptr));
       },
       "GET", (s + "/s1").c_str()},
      {"create without a body",
       [](client::CloudAPI& a) {
         // Without a payload the request carries no body at all, which differs from the body with
         // null keys in the next case.
         return outcome(a.Customers.VdiSessions->CreateCustomerVDIProfileSession(
             at(cu::NewCreateCustomerVDIProfileSessionParams()), nullptr));
       },
       "POST", kSessions},
      {"create with an empty body: sent unchecked, the required keys as null",
       [](client::CloudAPI& a) {
         // The required keys are written as null and the request still goes out, so a caller who
         // wants missing keys caught has to validate the model first. The closing newline is part
         // of the expected body.
         auto p = at(cu::NewCreateCustomerVDIProfileSessionParams())
                      .WithPayload(std::make_shared<CreateSession>());
         // The payload set before this call survives it, as do the IDs in the path.
         p.SetDefaults();
         return outcome(a.Customers.VdiSessions->CreateCustomerVDIProfileSession(p, nullptr));
       },
       "POST", kSessions, "{\"public_key\":null,\"username\":null}\n"},
  });
}

TEST_F(AreaVDISessions, Answers) {
  // Answer texts show the route with its placeholders, not the IDs of the request. That is why the
  // calls below can pass a null record and still match.
  const std::string one =
      "/customers/{customer_id}/vdi-profiles/{profile_id}/sessions/{session_id}";
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Customers.VdiSessions->GetVDIProfileSession(nullptr, nullptr);
  });
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.VdiSessions->DeleteVDIProfileSession(nullptr, nullptr); });

  // In the full record "vm_id" is an integer, so 7 decodes and the text "7" fails with a json
  // error. An empty body still counts as an OK answer.
  const AnswerCase full[] = {
      {"vm_id a number", 200, R"({"vm_id":7,"created_at":1.25})",
       "ok: [GET " + one + "][200] getVDIProfileSessionOK  &{..."},
      {"vm_id as text", 200, R"({"vm_id":"7"})", "json: ..."},
      {"empty body", 200, "", "ok: [GET " + one + "][200] getVDIProfileSessionOK  &{..."},
  };
  checkAnswers(full,
               [&] { return api().Customers.VdiSessions->GetVDIProfileSession(nullptr, nullptr); });
  // The opposite type from the full record: in a list row "vm_id" is text, so the number 7 that
  // GetVDIProfileSession accepts fails here. One type shared by both models would break one of the
  // two answers.
  const AnswerCase rows[] = {
      {"vm_id a number in a row", 200, R"({"data":[{"vm_id":7}]})", "json: ..."},
  };
  checkAnswers(rows, [&] {
    return api().Customers.VdiSessions->ListCustomerVDIProfileSessions(nullptr, nullptr);
  });
  // State-history timestamps are integers, so 1.5 fails the decode of the whole page instead of
  // being rounded.
  const AnswerCase history[] = {
      {"a fractional timestamp", 200, R"({"data":[{"timestamp":1.5}]})", "json: ..."},
  };
  checkAnswers(history, [&] {
    return api().Customers.VdiSessions->GetVDIProfileSessionStateHistory(nullptr, nullptr);
  });
  // The empty body leaves Success at false although the call itself succeeded. The status, not
  // this member, tells that the delete was answered with 200.
  const AnswerCase removed[] = {
      {"delete, empty body", 200, "",
       "ok: [DELETE " + one + "][200] deleteVDIProfileSessionOK  &{Success:false}"},
  };
  checkAnswers(removed, [&] {
    return api().Customers.VdiSessions->DeleteVDIProfileSession(nullptr, nullptr);
  });

  // The tables above compare printed text only, so the decoded values are checked here. 1.25 has
  // an exact binary form, which lets the double be compared with plain equality.
  answer(openapi_test::json(200, R"({"vm_id":7,"created_at":1.25,"rdp_target_port":3389})"));
  auto got = api().Customers.VdiSessions->GetVDIProfileSession(nullptr, nullptr);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ((*got)->GetPayload()->VMID, std::optional<int64_t>(7));
  EXPECT_EQ((*got)->GetPayload()->CreatedAt, std::optional<double>(1.25));
  // A null element must stay in the list as a null pointer. Dropping it would shift the positions
  // of the elements after it.
  answer(openapi_test::json(200, R"({"data":[{"vm_id":"vm-7"},null]})"));
  auto listed = api().Customers.VdiSessions->ListCustomerVDIProfileSessions(nullptr, nullptr);
  ASSERT_TRUE(listed) << listed.error().text();
  // This refers into the payload held by the answer instead of copying it, so listed must stay
  // alive while data is in use. Data may be dereferenced without a check because the canned body
  // has a "data" list.
  const auto& data = *(*listed)->GetPayload()->Data;
  // An assertion, not an expectation, because the next lines index elements 0 and 1 and must not
  // run on a shorter list.
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0]->VMID, std::optional<std::string>("vm-7"));
  EXPECT_EQ(data[1], nullptr);
}

// A plain TEST without the client fixture: these cases decode, validate and write models and send
// no request.
TEST(AreaVDISessionModels, PresenceAndWalks) {
  // The row is cut in two so that "has_vgpu" and "rdp_host" can be put between the halves. The
  // keys are in alphabetical order, the order in which the model is written out, so the same
  // pieces build both the input and the expected output. This half ends with a comma because
  // another key must follow it.
  const std::string rowKeys = R"("created_at":1.5,"customer_id":"c","expires_at":2.5,)";
  // This half has no closing comma, so a case can either add "vm_id" with its own comma or close
  // the object at once to leave that key out.
  const std::string rowRest =
      R"("rdp_target_port":0,"session_id":"","state":"","updated_at":0,"username":"")";
  // The error text of one row without "vm_id". The page case wraps it in a second failureList,
  // because the page reports a failing row's list as a single entry of its own.
  const auto rowMissingVM = failureList({required("vm_id")});
  // Each case gives a name, a reader, the JSON, the expected verdict and, where it matters, the
  // JSON written back. Presence counts, not value: false, 0 and empty texts satisfy a required
  // key, null does not. In the page case rows two and three both lack "vm_id", but only one list
  // is expected, since the walk stops at the first failing row. In the wireguard case the first
  // peer lacks "endpoint" and "public_key", and its two errors are all that is reported. Null
  // elements are skipped.
  const ReadCase cases[] = {
      {"row: has_vgpu false is present, empty host left out", readAs<Row>,
       "{" + rowKeys + R"("has_vgpu":false,"rdp_host":"",)" + rowRest + R"(,"vm_id":"v"})", "ok",
       "{" + rowKeys + R"("has_vgpu":false,)" + rowRest + R"(,"vm_id":"v"})"},
      {"row: no has_vgpu", readAs<Row>, "{" + rowKeys + rowRest + R"(,"vm_id":"v"})",
       failureList({required("has_vgpu")})},
      {"page: the second row's list only", readAs<Rows>,
       R"({"data":[{)" + rowKeys + R"("has_vgpu":true,)" + rowRest + R"(,"vm_id":"v"},{)" +
           rowKeys + R"("has_vgpu":true,)" + rowRest + R"(},{)" + rowKeys + R"("has_vgpu":true,)" +
           rowRest + "}]}",
       failureList({rowMissingVM})},
      {"page without data or counts", readAs<Rows>, "{}", "ok", R"({"data":null,"pagination":{}})"},
      {"log line: empty object metadata", readAs<LogLine>,
       R"({"level":"","message":"","metadata":{},"source":"","timestamp":1.5})", "ok"},
      {"log line: zero metadata", readAs<LogLine>,
       R"({"level":"","message":"","metadata":0,"source":"","timestamp":0})", "ok"},
      {"log line: false and empty-text metadata", readAs<Logs>,
       R"({"data":[{"level":"","message":"","metadata":false,"source":"","timestamp":0},)"
       R"({"level":"","message":"","metadata":"","source":"","timestamp":0}]})",
       "ok"},
      {"log line: null metadata", readAs<LogLine>,
       R"({"level":"","message":"","metadata":null,"source":"","timestamp":0})",
       failureList({required("metadata")})},
      {"state entry: no metadata", readAs<StateEntry>, R"({"reason":"","state":"","timestamp":3})",
       failureList({required("metadata")})},
      {"state entry: a fractional timestamp", readAs<StateEntry>, R"({"timestamp":1.5})",
       "decode: "},
      {"history page: a null entry skipped", readAs<History>, R"({"data":[null]})", "ok"},
      {"wireguard: empty peers", readAs<Wireguard>, R"({"address":"a","mtu":0,"peers":[]})", "ok"},
      {"wireguard: only null peers", readAs<Wireguard>, R"({"address":"a","mtu":0,"peers":[null]})",
       "ok"},
      {"wireguard: null peers fail once", readAs<Wireguard>,
       R"({"address":"a","mtu":0,"peers":null})", failureList({required("peers")})},
      {"wireguard: the first failing peer's own list, unprefixed", readAs<Wireguard>,
       R"({"address":"a","mtu":0,"peers":[{"allowed_ips":"10.0.0.0/24"},{}]})",
       failureList({failureList({required("endpoint"), required("public_key")})})},
      {"wireguard: allowed_ips is one text, not a list", readAs<Wireguard>,
       R"({"peers":[{"allowed_ips":["a"]}]})", "decode: "},
      {"full session: the eight required, no snapshot or settings", readAs<Session>,
       R"({"created_at":1.5,"rdp_dns_name":"","rdp_target_ip":"","rdp_target_port":0,"session_id":"","state":"",)"
       R"("updated_at":0,"username":"","vm_id":0})",
       "ok",
       R"({"bootdisk_snapshot":{"created_at":null,"disk_id":null,"snapshot_id":null},"created_at":1.5,)"
       R"("rdp_target_ip":"","rdp_target_port":0,"session_id":"","state":"","updated_at":0,"username":"","vm_id":0,)"
       R"("wireguard_config":{"address":null,"mtu":null,"peers":null}})"},
      {"full session: a text vm_id", readAs<Session>, R"({"vm_id":"7"})", "decode: "},
      {"full session: empty", readAs<Session>, "{}",
       failureList({required("created_at"), required("rdp_target_ip"), required("rdp_target_port"),
                    required("session_id"), required("state"), required("updated_at"),
                    required("username"), required("vm_id")})},
      {"creation body: empty", readAs<CreateSession>, "{}",
       failureList({required("public_key"), required("username")})},
  };
  // The written forms matter as well. An empty "rdp_host" or "rdp_dns_name" is dropped, yet the
  // full session writes "bootdisk_snapshot" and "wireguard_config" with null members although the
  // input had neither, and an empty page becomes "data":null with an empty "pagination". Reading a
  // record and writing it back therefore does not always give the same JSON.
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::vdi_sessions_area
