// Management-cluster transitions: the debug-log switch only after SetDefaults and written as
// "false" once set, the doubled-s list name, the eight cluster states compared by case, time
// stamps with fractions, and a log entry that holds one log line written back as an object.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/alpha/cluster_transitions_service.h"
#include "swagger/generated/client/alpha/get_management_logs_parameters.h"
#include "swagger/generated/client/alpha/get_management_logs_responses.h"
#include "swagger/generated/client/alpha/get_management_transition_parameters.h"
#include "swagger/generated/client/alpha/get_management_transition_responses.h"
#include "swagger/generated/client/alpha/get_management_transitions_parameters.h"
#include "swagger/generated/client/alpha/get_management_transitions_responses.h"
#include "swagger/generated/models/cluster_transition_logss.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_logs_cluster_transition_logs.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_logs_transition_logs_struct.h"
#include "swagger/generated/models/transition_logs_structs.h"
#include "text_table.h"

namespace area_test::cluster_transitions_area {
namespace {

using namespace area_test::cases;
namespace al = client::alpha;
using Transition = models::TessmarStructsTessmarDataclassesLogsClusterTransitionLogs;
using LogEntry = models::TessmarStructsTessmarDataclassesLogsTransitionLogsStruct;

using AreaClusterTransitions = AreaClientTest;

// Customer "c" and cluster "m" are already filled in here, so the request cases must set those
// same two ids. The longer paths are built by appending to it, as in "/t1/logs".
constexpr const char* kTr =
    "/api/1/alpha/customers/c/kubernetes/rancher/management-clusters/m/transitions";

// Works on its own copy and sets the three path ids last, so a caller's ids are replaced ("other"
// becomes "t1") while options set earlier, such as the debug switch, stay. Cases that change an
// option afterwards can chain on the returned value.
al::GetManagementLogsParams logsOf(al::GetManagementLogsParams p) {
  p.SetCustomerID("c");
  p.SetManagementClusterID("m");
  p.SetTransitionID("t1");
  return p;
}

// Each row pairs a call on the client it is handed with the method and path that call has to
// produce.
TEST_F(AreaClusterTransitions, Requests) {
  // The id is given as "t/1" below. Its slash has to come out as %2F, or the path would end in two
  // segments, t and 1, and name something other than one transition.
  const std::string one = std::string(kTr) + "/t%2F1";
  const std::string logs = std::string(kTr) + "/t1/logs";
  const std::string logsTrue = logs + "?include_debug_logs=true";
  const std::string logsFalse = logs + "?include_debug_logs=false";
  expectRequests({
      {"list, unpaged",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.ClusterTransitions->GetManagementTransitions(
             al::NewGetManagementTransitionsParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m")
                 .WithXFields(""),
             nullptr));
       },
       "GET", kTr, "", ""},
      {"one, the id one path segment",
       [](client::CloudAPI& a) {
         return outcome(a.Alpha.ClusterTransitions->GetManagementTransition(
             al::NewGetManagementTransitionParams()
                 .WithCustomerID("c")
                 .WithManagementClusterID("m")
                 .WithTransitionID("t/1"),
             nullptr));
       },
       "GET", one.c_str()},
      {"logs without defaults: no switch",
       [](client::CloudAPI& a) {
         // The switch has three states: unset, true and false. Here it is unset, and the expected
         // path ends at /logs with no query at all.
         return outcome(a.Alpha.ClusterTransitions->GetManagementLogs(
             logsOf(al::NewGetManagementLogsParams()), nullptr));
       },
       "GET", logs.c_str()},
      {"logs after SetDefaults, which drops what was set before",
       [](client::CloudAPI& a) {
         // The order matters. Values set before SetDefaults are given up, so logsOf has to run
         // after it; the other way round, c, m and t1 would be lost from the path. What
         // SetDefaults leaves behind shows as include_debug_logs=true in the query.
         auto p = al::NewGetManagementLogsParams().WithXFields("title").WithTransitionID("other");
         p.SetDefaults();
         return outcome(a.Alpha.ClusterTransitions->GetManagementLogs(logsOf(p), nullptr));
       },
       "GET", logsTrue.c_str()},
      {"logs without debug entries",
       [](client::CloudAPI& a) {
         // An explicit false is still a value: it is sent as "false" and not treated like the
         // unset switch two rows above.
         return outcome(a.Alpha.ClusterTransitions->GetManagementLogs(
             logsOf(al::NewGetManagementLogsParams()).WithIncludeDebugLogs(false), nullptr));
       },
       "GET", logsFalse.c_str()},
  });
}

// Checks the text a caller sees for a given status and body. Where an expected text ends in "...",
// the rest is left open, for example after "0x", since printed addresses change from run to run.
TEST_F(AreaClusterTransitions, Answers) {
  // Answer texts quote the path template with its placeholders and without the /api/1 prefix, so
  // kTr can't be reused here.
  const std::string tr =
      "/alpha/customers/{customer_id}/kubernetes/rancher/management-clusters/"
      "{management_cluster_id}/transitions";
  // A number with a fraction is accepted as a time stamp, but the same digits in quotes fail in
  // decoding. An empty 200 body counts as an answer with no list, not as broken JSON, and a 404
  // ends up in the general error with its status and body.
  const AnswerCase listed[] = {
      {"empty body: no list", 200, "",
       "ok: [GET " + tr + "][200] getManagementTransitionsOK  &{Result:[]}"},
      {"a time stamp with a fraction", 200, R"({"result":[{"start_timestamp":1.5}]})",
       "ok: [GET " + tr + "][200] getManagementTransitionsOK  &{Result:[0x..."},
      {"a time stamp as text", 200, R"({"result":[{"start_timestamp":"1.5"}]})", "json: ..."},
      {"404 is no typed answer", 404, "{}",
       "unexpected response: 404 Not Found: {} (status 404): {}"},
  };
  // Null parameters are enough here because the answer texts show {customer_id} and
  // {management_cluster_id}, never real ids.
  checkAnswers(listed, [] {
    return api().Alpha.ClusterTransitions->GetManagementTransitions(nullptr, nullptr);
  });
  // "logs" is one object despite its plural name, so even an empty array in its place fails in
  // decoding.
  const AnswerCase logs[] = {
      {"one entry", 200,
       R"({"result":[{"logs":{"level":"INFO","message":"m","timestamp":2.25},"title":"t"}]})",
       "ok: [GET " + tr + "/{transition_id}/logs][200] getManagementLogsOK  &{Result:[0x..."},
      {"logs as a list", 200, R"({"result":[{"logs":[],"title":"t"}]})", "json: ..."},
  };
  checkAnswers(logs,
               [] { return api().Alpha.ClusterTransitions->GetManagementLogs(nullptr, nullptr); });
}

// Decodes small JSON texts and compares what validation says about them, with "ok" standing for no
// failure.
TEST(AreaClusterTransitionsModels, Validation) {
  // The tail shared by the three state fields; a row puts the field name in front. The order of
  // the states is part of the text, so reordering them breaks these rows.
  const std::string states =
      "in body should be one of [MODELED CREATING RESIZING RUNNING DELETING DELETED UPGRADING "
      "RESTORING]";
  // Holds the members without braces so that it can be spliced in after the states. Its 0 and
  // empty id show that the required check asks for presence, not for a non-zero or non-empty
  // value.
  const std::string complete = R"("end_timestamp":0,"start_timestamp":1.5,"transition_id":"")";
  // In the list row the null is skipped, {"current_state":"x"} fails with one bad state and five
  // missing fields, and the {} after it is not reported. The outer failureList belongs to the
  // list, the inner one to that single entry. In the rows on states, "running" and "Modeled" fail
  // only for their case.
  const TextCase cases[] = {
      {"empty", validation(decoded<Transition>("{}")),
       failureList({required("current_state"), required("end_timestamp"), required("final_state"),
                    required("from_state"), required("start_timestamp"),
                    required("transition_id")})},
      {"states as listed, zero end",
       validation(decoded<Transition>(
           R"({"current_state":"RUNNING","final_state":"RESTORING","from_state":"MODELED",)" +
           complete + "}")),
       "ok"},
      {"states by case",
       validation(decoded<Transition>(
           R"({"current_state":"running","final_state":"DONE","from_state":"Modeled",)" + complete +
           "}")),
       failureList({"current_state " + states, "final_state " + states, "from_state " + states})},
      {"list: the first failing transition only",
       validation(decoded<models::ClusterTransitionLogss>(
           R"({"result":[null,{"current_state":"x"},{}]})")),
       failureList({failureList({"current_state " + states, required("end_timestamp"),
                                 required("final_state"), required("from_state"),
                                 required("start_timestamp"), required("transition_id")})})},
      {"null list", validation(decoded<models::ClusterTransitionLogss>(R"({"result":null})")),
       "ok"},
      {"entry with a title, no line", validation(decoded<LogEntry>(R"({"title":"t"})")), "ok"},
      {"entry without a title", validation(decoded<LogEntry>(R"({"logs":{}})")),
       failureList({required("title")})},
      {"logs list: first failing entry",
       validation(decoded<models::TransitionLogsStructs>(R"({"result":[{},{}]})")),
       failureList({failureList({required("title")})})},
  };
  expectTexts(cases);
  // The round trip is not exact: an entry read without "logs" gains a log line with three nulls
  // when written.
  EXPECT_EQ(marshalled(decoded<LogEntry>(R"({"title":"t"})")),
            R"({"logs":{"level":null,"message":null,"timestamp":null},"title":"t"})");
  // A null list and an empty one keep their own forms, null here and [] below, so neither may be
  // turned into the other.
  EXPECT_EQ(marshalled(decoded<models::ClusterTransitionLogss>(R"({"result":null})")),
            R"({"result":null})");
  EXPECT_EQ(marshalled(decoded<models::TransitionLogsStructs>(R"({"result":[]})")),
            R"({"result":[]})");
  // 1.5 has an exact binary form, so plain equality holds without a tolerance.
  EXPECT_EQ(decoded<Transition>(R"({"start_timestamp":1.5})").StartTimestamp, 1.5);
}

}  // namespace
}  // namespace area_test::cluster_transitions_area
