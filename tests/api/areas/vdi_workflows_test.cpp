// Workflows of a VDI profile: filters written only when set (float times in plain decimals,
// text start-after), defaults only SetDefaults installs, the singular "task" path of the task
// logs and their bare-array answer, the task status with its text "attempts" and three status
// lists, and the one read-only key, which only a request's context validation refuses.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "sdk/core/context.h"
#include "sdk/openapi/validate.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_workflow_parameters.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_workflow_responses.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_workflow_task_logs_parameters.h"
#include "swagger/generated/client/customers/get_customer_vdi_profile_workflow_task_logs_responses.h"
#include "swagger/generated/client/customers/list_customer_vdi_profile_workflows_parameters.h"
#include "swagger/generated/client/customers/list_customer_vdi_profile_workflows_responses.h"
#include "swagger/generated/client/customers/vdi_workflows_service.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_tasks_task_status.h"
#include "swagger/generated/models/workflow.h"
#include "swagger/generated/models/workflows_pagination.h"
#include "vdi_cases.h"

namespace area_test::vdi_workflows_area {
namespace {

using namespace area_test::cases;
using area_test::vdi::at;
namespace cu = client::customers;
using TaskStatus = models::TessmarStructsTessmarDataclassesTasksTaskStatus;
using Workflow = models::Workflow;
using Page = models::WorkflowsPagination;

using AreaVDIWorkflows = AreaClientTest;

// The path for customer "c" and profile "p". The workflow ID, and for the logs also the task ID,
// follow it as further segments.
constexpr const char* kFlows = "/api/1/customers/c/vdi-profiles/p/workflows";

TEST_F(AreaVDIWorkflows, Requests) {
  const std::string w = kFlows;
  expectRequests({
      {"list without a record: no limit",
       [](client::CloudAPI& a) {
         // A null record gives empty ID segments and no limit, so the page size is then left to
         // the server.
         return outcome(
             a.Customers.VdiWorkflows->ListCustomerVDIProfileWorkflows(nullptr, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles//workflows"},
      {"list after SetDefaults: the limit alone, IDs, filters and X-Fields cleared",
       [](client::CloudAPI& a) {
         auto p = at(cu::NewListCustomerVDIProfileWorkflowsParams())
                      .WithSearch("x")
                      .WithStartTime(1.0)
                      .WithXFields("id");
         // Called last, this clears everything set above it: the IDs, the search, the start time
         // and X-Fields. Only the limit of 15 is left in the target.
         p.SetDefaults();
         return outcome(a.Customers.VdiWorkflows->ListCustomerVDIProfileWorkflows(p, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles//workflows?limit=15"},
      {"list: zero and fractional times, empty texts not sent",
       [](client::CloudAPI& a) {
         // A time is sent once it has been set, so 0.0 appears as "start_time=0", while the three
         // texts count as unset when empty. The query follows the alphabetical order of the names
         // and not the order of the calls, which puts end_time first.
         auto p = at(cu::NewListCustomerVDIProfileWorkflowsParams())
                      .WithStartTime(0.0)
                      .WithEndTime(1.5)
                      .WithSearch("")
                      .WithStartAfter("")
                      .WithStatus("");
         return outcome(a.Customers.VdiWorkflows->ListCustomerVDIProfileWorkflows(p, nullptr));
       },
       "GET", (w + "?end_time=1.5&start_time=0").c_str()},
      {"list: large and small times never in exponent form",
       [](client::CloudAPI& a) {
         // Values at which common formatting changes to an exponent: printf's %g would give 1e+21
         // and 1e-07. The query must hold all the digits instead, a 1 with 21 zeros and 0.0000001.
         auto p = at(cu::NewListCustomerVDIProfileWorkflowsParams())
                      .WithStartTime(1e21)
                      .WithEndTime(1e-7);
         return outcome(a.Customers.VdiWorkflows->ListCustomerVDIProfileWorkflows(p, nullptr));
       },
       "GET", (w + "?end_time=0.0000001&start_time=1000000000000000000000").c_str()},
      {"list: every filter in wire-name order; start-after is text, status unchecked",
       [](client::CloudAPI& a) {
         // The defaults come first, so the IDs and filters added afterwards are kept beside limit
         // 15. "whatever" is sent although the workflow model accepts only four statuses, because
         // the query is not checked against that list. The start-after value is text here, where
         // the session list takes a number.
         auto p = at(cu::NewListCustomerVDIProfileWorkflowsParams().WithDefaults())
                      .WithSearch("golden image")
                      .WithStartAfter("wf-9")
                      .WithStatus("whatever");
         return outcome(a.Customers.VdiWorkflows->ListCustomerVDIProfileWorkflows(p, nullptr));
       },
       "GET", (w + "?limit=15&search=golden+image&start_after=wf-9&status=whatever").c_str()},
      {"status without a record: no include flags",
       [](client::CloudAPI& a) {
         // The empty workflow ID still leaves its slash at the end of the path. The include flags
         // are absent, not false, because no defaults were installed.
         return outcome(a.Customers.VdiWorkflows->GetCustomerVDIProfileWorkflow(nullptr, nullptr));
       },
       "GET", "/api/1/customers//vdi-profiles//workflows/"},
      {"status from defaults: both flags true",
       [](client::CloudAPI& a) {
         // WithDefaults sets both flags to true before the IDs are filled in. Installing defaults
         // is what asks for the logs, since a bare record sends neither flag.
         auto p =
             at(cu::NewGetCustomerVDIProfileWorkflowParams().WithDefaults()).WithWorkflowID("wf");
         return outcome(a.Customers.VdiWorkflows->GetCustomerVDIProfileWorkflow(p, nullptr));
       },
       "GET", (w + "/wf?include_debug_logs=true&include_logs=true").c_str()},
      {"status: a flag set false is sent, an unset one is not",
       [](client::CloudAPI& a) {
         // The flag that was set to false is written out and the one never touched is left out, so
         // the request keeps "no" apart from "not said".
         auto p = at(cu::NewGetCustomerVDIProfileWorkflowParams())
                      .WithWorkflowID("wf")
                      .WithIncludeLogs(false);
         return outcome(a.Customers.VdiWorkflows->GetCustomerVDIProfileWorkflow(p, nullptr));
       },
       "GET", (w + "/wf?include_logs=false").c_str()},
  });
  // The task logs answer a bare array, so their request is checked on its own.
  answer(openapi_test::json(200, "[]"));
  // Built in the order that keeps every value: defaults first, then the IDs, then an X-Fields that
  // is empty on purpose for the header check below.
  auto p = at(cu::NewGetCustomerVDIProfileWorkflowTaskLogsParams().WithDefaults())
               .WithWorkflowID("wf")
               .WithTaskID("t1")
               .WithXFields("");
  auto logs = api().Customers.VdiWorkflows->GetCustomerVDIProfileWorkflowTaskLogs(p, nullptr);
  // Stops the test if the call failed, so that the checks below do not look at a request whose
  // answer was never accepted.
  ASSERT_TRUE(logs) << logs.error().text();
  // last() is the latest request the server saw, so this has to be read before another call is
  // made. The segment is the singular "task", and the only default in the query is
  // include_debug_logs.
  EXPECT_EQ(server().last().target, w + "/wf/task/t1/logs?include_debug_logs=true");
  // The header is returned as an optional: an empty text means it was sent without content, while
  // no value would mean it was never sent.
  EXPECT_EQ(server().last().header("X-Fields"), std::optional<std::string>(""));
}

TEST_F(AreaVDIWorkflows, Answers) {
  // The route as the answer texts print it, with placeholders instead of IDs, so null parameters
  // are enough for the calls in this test.
  const std::string logs =
      "/customers/{customer_id}/vdi-profiles/{profile_id}/workflows/{workflow_id}/task/{task_id}/"
      "logs";
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Customers.VdiWorkflows->GetCustomerVDIProfileWorkflowTaskLogs(nullptr, nullptr);
  });
  // The payload is the list itself, not an object around it. A JSON null prints the same "[]" as
  // an empty array, and an object fails to decode even if it has a "logs" key.
  const AnswerCase taskLogs[] = {
      {"an empty array", 200, "[]",
       "ok: [GET " + logs + "][200] getCustomerVDIProfileWorkflowTaskLogsOK  []"},
      {"null", 200, "null",
       "ok: [GET " + logs + "][200] getCustomerVDIProfileWorkflowTaskLogsOK  []"},
      {"an object is no list", 200, R"({"logs":[]})", "json: ..."},
  };
  checkAnswers(taskLogs, [&] {
    return api().Customers.VdiWorkflows->GetCustomerVDIProfileWorkflowTaskLogs(nullptr, nullptr);
  });

  // One full line and one null, to show that null keeps its place in the list. The fraction .25 is
  // exact in a double even beside ten digits of seconds, so the timestamp can be compared with
  // plain equality.
  answer(openapi_test::json(
      200, R"([{"level":"INFO","message":"cloning","timestamp":1700000000.25},null])"));
  auto got = api().Customers.VdiWorkflows->GetCustomerVDIProfileWorkflowTaskLogs(nullptr, nullptr);
  ASSERT_TRUE(got) << got.error().text();
  // The payload must be checked before it is dereferenced, because here it is the list and not a
  // record with a list inside.
  ASSERT_TRUE((*got)->GetPayload());
  const auto& lines = *(*got)->GetPayload();
  // Has to stop the test on a wrong size, as elements 0 and 1 are read without any further check.
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_NE(lines[0], nullptr);
  EXPECT_EQ(lines[0]->Message, std::optional<std::string>("cloning"));
  EXPECT_EQ(lines[0]->Timestamp, std::optional<double>(1700000000.25));
  EXPECT_EQ(lines[1], nullptr);

  // "attempts" is text although it looks like a count: the number 2 is a decode error and "2" is
  // accepted. The printed answer shows an address for it, not the value.
  const AnswerCase status[] = {
      {"attempts as a number", 200, R"({"attempts":2})", "json: ..."},
      {"attempts as text", 200, R"({"attempts":"2"})",
       "ok: [GET /customers/{customer_id}/vdi-profiles/{profile_id}/workflows/{workflow_id}][200] "
       "getCustomerVDIProfileWorkflowOK  &{Attempts:0x..."},
  };
  checkAnswers(status, [&] {
    return api().Customers.VdiWorkflows->GetCustomerVDIProfileWorkflow(nullptr, nullptr);
  });
  // Asks once more because the table above can see only an address in place of the text. The
  // decoded member is read here to prove that it holds "2".
  answer(openapi_test::json(200, R"({"attempts":"2","logs":[]})"));
  auto flow = api().Customers.VdiWorkflows->GetCustomerVDIProfileWorkflow(nullptr, nullptr);
  ASSERT_TRUE(flow) << flow.error().text();
  EXPECT_EQ((*flow)->GetPayload()->Attempts, std::optional<std::string>("2"));
}

// Builds a complete task status in which only the logs, on_failure and status vary. The arguments
// are pasted in as raw JSON, so a text must bring its own quotes, as in R"("QUEUED")". The other
// keys hold values that pass validation, empty texts and zeros included, so an error in a case can
// come only from the three arguments.
std::string taskStatus(std::string_view logs, std::string_view onFailure, std::string_view st) {
  return std::string(R"({"attempts":"","created_on":0,"executed_on":0,"id":"","logs":)") +
         std::string(logs) + R"(,"on_failure":)" + std::string(onFailure) +
         R"(,"on_success":{},"picked_up_on":0,"queued_on":0,"status":)" + std::string(st) +
         R"(,"title":"","worker_name":"","workflow_status":"FAILED"})";
}

TEST(AreaVDIWorkflowModels, StatusListsAndLogs) {
  // The same message is expected for a task's status and for a workflow entry's status, as both
  // accept these four words in exactly this spelling.
  const std::string oneOf = "status in body should be one of [QUEUED RUNNING SUCCEEDED FAILED]";
  // A missing status is reported only as required, without the list message on top. In the log
  // case the null is skipped, {"level":"x"} lacks "message" and "timestamp", and the empty object
  // after it is not reported. A task status refuses an empty status, but a workflow entry treats
  // it as unset and accepts it, and it takes "anything" as workflow_status. In the page with
  // statuses "a" and "b" only the first entry's list appears.
  const ReadCase cases[] = {
      {"empty logs, false on_failure", readAs<TaskStatus>, taskStatus("[]", "false", R"("QUEUED")"),
       "ok"},
      {"null logs", readAs<TaskStatus>, taskStatus("null", "0", R"("RUNNING")"),
       failureList({required("logs")})},
      {"null on_failure", readAs<TaskStatus>, taskStatus("[]", "null", R"("SUCCEEDED")"),
       failureList({required("on_failure")})},
      {"status in lower case", readAs<TaskStatus>, taskStatus("[]", "{}", R"("queued")"),
       failureList({oneOf})},
      {"empty status", readAs<TaskStatus>, taskStatus("[]", "{}", R"("")"), failureList({oneOf})},
      {"the first failing log line's own list", readAs<TaskStatus>,
       taskStatus(R"([null,{"level":"x"},{}])", "{}", R"("FAILED")"),
       failureList({failureList({required("message"), required("timestamp")})})},
      {"nothing at all: every key, statuses only as missing", readAs<TaskStatus>, "{}",
       failureList({required("attempts"), required("created_on"), required("executed_on"),
                    required("id"), required("logs"), required("on_failure"),
                    required("on_success"), required("picked_up_on"), required("queued_on"),
                    required("status"), required("title"), required("worker_name"),
                    required("workflow_status")})},
      {"workflow status outside its list", readAs<TaskStatus>,
       R"({"attempts":"","created_on":0,"executed_on":0,"id":"","logs":[],"on_failure":1,"on_success":"",)"
       R"("picked_up_on":0,"queued_on":0,"status":"FAILED","title":"","worker_name":"","workflow_status":"DONE"})",
       failureList({"workflow_status in body should be one of [QUEUED RUNNING SUCCEEDED FAILED]"})},
      {"workflow entry: empty status, any workflow status, empty keys left out", readAs<Workflow>,
       R"({"created_on":0,"id":"","status":"","workflow_status":"anything"})", "ok",
       R"({"workflow_status":"anything"})"},
      {"workflow entry: status outside", readAs<Workflow>, R"({"status":"DONE"})",
       failureList({oneOf})},
      {"page: a null entry passes", readAs<Page>, R"({"data":[null,{"status":"QUEUED"}]})", "ok"},
      {"page: the first failing entry's list", readAs<Page>,
       R"({"data":[{"status":"a"},{"status":"b"}]})", failureList({failureList({oneOf})})},
      {"empty page", readAs<Page>, "{}", "ok", R"({"data":null,"pagination":{}})"},
  };
  checkReadCases(cases);
}

TEST(AreaVDIWorkflowModels, WorkflowStatusIsReadOnlyInRequests) {
  // The format registry is passed to each ContextValidate call below. The cases differ in their
  // context and their data, not in their formats.
  const auto formats = sdk::openapi::defaultFormats();
  const auto plain = sdk::core::Context::background();
  // Derives a context marked as belonging to an operation's request. The plain one stays unmarked
  // and serves as the counterpart.
  const auto request = sdk::openapi::withOperationRequest(plain);
  const std::string readOnly = failureList({"workflow_status in body is readOnly"});
  // Turns success into "ok" and a failure into its message, so that both outcomes can be compared
  // as text in one line.
  auto text = [](const sdk::core::Result<void>& r) {
    return r ? std::string("ok") : r.error().text();
  };

  // Both statuses are allowed words, so the refusal that follows can come only from the key being
  // read-only and not from its value.
  auto set = decoded<Workflow>(R"({"status":"RUNNING","workflow_status":"RUNNING"})");
  // The same object fails with the request context and passes with the plain one, so the context
  // alone decides whether the read-only rule applies.
  EXPECT_EQ(text(set.ContextValidate(request, formats)), readOnly);
  EXPECT_EQ(text(set.ContextValidate(plain, formats)), "ok");
  // An empty text counts as unset for this rule. A record whose workflow_status is empty can
  // therefore still be sent.
  EXPECT_EQ(text(decoded<Workflow>(R"({"workflow_status":""})").ContextValidate(request, formats)),
            "ok");
  // The page visits its entries with the same context.
  auto page = decoded<Page>(R"({"data":[null,{"workflow_status":"x"}]})");
  // The null entry is skipped, and the second entry's own list becomes one element of the page's
  // list, hence the nested failureList.
  EXPECT_EQ(text(page.ContextValidate(request, formats)), failureList({readOnly}));
  EXPECT_EQ(text(page.ContextValidate(plain, formats)), "ok");
  // Ordinary validation does not look at the read-only rule, so a caller who runs only that will
  // not learn that the page would be refused as request data.
  EXPECT_EQ(validation(page), "ok");
}

}  // namespace
}  // namespace area_test::vdi_workflows_area
