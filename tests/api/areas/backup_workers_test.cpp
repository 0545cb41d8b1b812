// A customer's backup workers: created on the customer-wide path with the location in the body,
// read and deleted under the location by a text identifier the answers report as an integer,
// lists whose defaults (limit 10, direction -1) only WithDefaults puts in, and a paging block
// that writes only its non-zero members.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/backup_workers_service.h"
#include "swagger/generated/client/customers/create_backup_worker_parameters.h"
#include "swagger/generated/client/customers/create_backup_worker_responses.h"
#include "swagger/generated/client/customers/delete_backup_worker_parameters.h"
#include "swagger/generated/client/customers/delete_backup_worker_responses.h"
#include "swagger/generated/client/customers/get_backup_worker_parameters.h"
#include "swagger/generated/client/customers/get_backup_worker_responses.h"
#include "swagger/generated/client/customers/list_backup_workers_for_location_parameters.h"
#include "swagger/generated/client/customers/list_backup_workers_for_location_responses.h"
#include "swagger/generated/client/customers/list_backup_workers_parameters.h"
#include "swagger/generated/client/customers/list_backup_workers_responses.h"
#include "swagger/generated/models/backup_worker_list_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_backup_workers_backup_worker_get_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_backup_workers_backup_worker_list_struct.h"

namespace area_test::backup_workers_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaBackupWorkers = RequestTable;
using NewWorker = models::TessmarStructsDrelmDataclassesBackupWorkersBackupWorkerGetStruct;
using Worker = models::TessmarStructsDrelmDataclassesBackupWorkersBackupWorkerListStruct;
using Page = models::BackupWorkerListStruct;

// The members stand in the order and compact spacing in which the model writes them, because this
// one text serves both as the input that is decoded and as the body expected on the wire.
// Reordering the keys or adding spaces would break the comparison although the JSON would mean the
// same.
constexpr const char* kWorkerJSON =
    R"({"iops":2000,"location":"ams1","memory":4096,"name":"bw-1","vcpus":2})";

// Each row holds a label, a call, and the method and path with query that the call must produce.
// After these come the expected body and the X-Fields value; a row that stops at the path leaves
// both at their defaults.
TEST_F(AreaBackupWorkers, Requests) {
  const RequestCase cases[] = {
      {"create without a payload: a POST without a body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.BackupWorkers->CreateBackupWorker(
             cu::NewCreateBackupWorkerParams().WithCustomerID("c"), nullptr));
       },
       "POST", "/api/1/customers/c/backups/workers"},
      {"create: the location travels in the body",
       [](client::CloudAPI& a) {
         // The payload makes a round trip: the text is decoded into the model, shared with the
         // parameters and encoded again for the request. The expected body is therefore the same
         // text plus the newline that ends the encoded form.
         auto p = cu::NewCreateBackupWorkerParams().WithCustomerID("c").WithPayload(
             std::make_shared<NewWorker>(decoded<NewWorker>(kWorkerJSON)));
         return outcome(a.Customers.BackupWorkers->CreateBackupWorker(p, nullptr));
       },
       "POST", "/api/1/customers/c/backups/workers", std::string(kWorkerJSON) + "\n"},
      {"list: no record, no query",
       [](client::CloudAPI& a) {
         // Without a record the customer identifier is empty, which leaves two slashes in a row in
         // the path. The paging defaults do not step in either, so there is no question mark.
         return outcome(a.Customers.BackupWorkers->ListBackupWorkers(nullptr, nullptr));
       },
       "GET", "/api/1/customers//backups/workers"},
      {"list: the defaults, no sort key",
       [](client::CloudAPI& a) {
         // The order of the calls matters. WithDefaults drops the sort key set before it, so
         // sort_by is missing from the expected query, while the customer set after it survives.
         // Callers must apply the defaults first and their own values afterwards.
         auto p =
             cu::NewListBackupWorkersParams().WithSortBy("name").WithDefaults().WithCustomerID("c");
         return outcome(a.Customers.BackupWorkers->ListBackupWorkers(p, nullptr));
       },
       "GET", "/api/1/customers/c/backups/workers?limit=10&sort_direction=-1&start_after=0"},
      {"list: an empty sort key is left out, a set 0 sent",
       [](client::CloudAPI& a) {
         // For the numbers it counts whether a value was set, not what it is: limit 0 is sent, and
         // start_after, never set here, is absent. The sort key differs, since an empty text is
         // treated like no key at all.
         auto p = cu::NewListBackupWorkersParams()
                      .WithCustomerID("c")
                      .WithSortBy("")
                      .WithLimit(0)
                      .WithSortDirection(1);
         return outcome(a.Customers.BackupWorkers->ListBackupWorkers(p, nullptr));
       },
       "GET", "/api/1/customers/c/backups/workers?limit=0&sort_direction=1"},
      {"location list: no record, no query",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.BackupWorkers->ListBackupWorkersForLocation(nullptr, nullptr));
       },
       "GET", "/api/1/customers//locations//backups/workers"},
      {"location list: the defaults clear the location set before",
       [](client::CloudAPI& a) {
         // The location is set before the defaults and the customer after them, so the path keeps
         // "c" but has an empty segment behind "locations".
         auto p = cu::NewListBackupWorkersForLocationParams()
                      .WithLocation("ams1")
                      .WithDefaults()
                      .WithCustomerID("c");
         return outcome(a.Customers.BackupWorkers->ListBackupWorkersForLocation(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/locations//backups/workers?limit=10&sort_direction=-1&start_after=0"},
      {"location list: a sort key",
       [](client::CloudAPI& a) {
         // With no call to WithDefaults the query carries the sort key alone, without limit,
         // direction or start.
         auto p = cu::NewListBackupWorkersForLocationParams()
                      .WithCustomerID("c")
                      .WithLocation("ams1")
                      .WithSortBy("vcpus");
         return outcome(a.Customers.BackupWorkers->ListBackupWorkersForLocation(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/ams1/backups/workers?sort_by=vcpus"},
      {"read one: the identifier as text, X-Fields",
       [](client::CloudAPI& a) {
         auto p = cu::NewGetBackupWorkerParams()
                      .WithCustomerID("c")
                      .WithLocation("ams1")
                      .WithWorkerID("17")
                      .WithXFields("id");
         // SetDefaults comes last here, and yet the customer, the location, the worker identifier
         // and X-Fields all reach the request. Unlike WithDefaults on the list parameters, it
         // leaves earlier values in place.
         p.SetDefaults();
         return outcome(a.Customers.BackupWorkers->GetBackupWorker(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/ams1/backups/workers/17", "", "id"},
      {"delete: an empty identifier still stands in the path",
       [](client::CloudAPI& a) {
         // The worker identifier is never set, so the path ends in a slash instead of the call
         // being refused.
         auto p = cu::NewDeleteBackupWorkerParams().WithCustomerID("c").WithLocation("ams1");
         return outcome(a.Customers.BackupWorkers->DeleteBackupWorker(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/locations/ams1/backups/workers/"},
  };
  check(cases);
}

TEST_F(AreaBackupWorkers, Answers) {
  // The answer texts name the path template with its placeholders, not the path that was
  // requested, so the rows hold whatever identifiers a call uses.
  const std::string one =
      "/customers/{customer_id}/locations/{location}/backups/workers/{worker_id}";
  // An empty body with status 200 still counts as success and yields a record of nils. The
  // identifier goes out as text in the path but is an integer in the answer model, so "17" in
  // quotes fails to decode.
  const AnswerCase read[] = {
      {"empty body: every member absent", 200, "",
       "ok: [GET " + one +
           "][200] getBackupWorkerOK  &{ID:<nil> Iops:<nil> Location:<nil> Memory:<nil> Name:<nil> "
           "Vcpus:<nil>}"},
      {"the identifier as text", 200, R"({"id":"17"})", "json: ..."},
      {"not found", 404, "", "unexpected response: 404 Not Found:  (status 404): {}"},
  };
  // Null parameters are enough, since these rows test only how the answer is read.
  checkAnswers(read,
               [&] { return api().Customers.BackupWorkers->GetBackupWorker(nullptr, nullptr); });
  // The text of an unexpected answer repeats the body after the status: "gone" appears here, where
  // the read above, with an empty body, has nothing between the colon and the bracket.
  checkAnswers(
      std::vector<AnswerCase>{
          {"deleted", 200, R"({"success":true})",
           "ok: [DELETE " + one + "][200] deleteBackupWorkerOK  &{Success:true}"},
          {"not found", 404, "gone", "unexpected response: 404 Not Found: gone ..."}},
      [&] { return api().Customers.BackupWorkers->DeleteBackupWorker(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"created", 200, R"({"success":true})",
           "ok: [POST /customers/{customer_id}/backups/workers][200] createBackupWorkerOK  "
           "&{Success:true}"}},
      [&] { return api().Customers.BackupWorkers->CreateBackupWorker(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"a page", 200, R"({"data":[],"pagination":{"count":0,"limit":10}})",
           "ok: [GET /customers/{customer_id}/locations/{location}/backups/workers][200] "
           "listBackupWorkersForLocationOK  &{Data:[..."}},
      [&] {
        return api().Customers.BackupWorkers->ListBackupWorkersForLocation(nullptr, nullptr);
      });

  // The reader does not validate: a worker without an id arrives as it is.
  answer(openapi_test::json(200, R"({"data":[{"iops":1}],"pagination":{"pages":2}})"));
  // The answer has to be set up before this call, which consumes it. Written back, the worker
  // shows null for each absent member, while the paging block drops count and limit and keeps only
  // pages, which is 2.
  auto r = api().Customers.BackupWorkers->ListBackupWorkers(nullptr, nullptr);
  // The assertion ends the test on failure, because the next statement dereferences the result.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(
      marshalled(*(*r)->GetPayload()),
      R"({"data":[{"id":null,"iops":1,"location":null,"memory":null,"name":null,"vcpus":null}],"pagination":{"pages":2}})");
}

// This and the next constant must stay above the table, in the same file: the table joins them
// while it is initialised, and initialisation follows the order of definition.
const std::string kList = "validation failure list:\n";
// A worker that just passes validation: zeros and empty texts count as present, and only null or
// absent members fail.
const std::string kWorker = R"({"id":1,"iops":0,"location":"","memory":0,"name":"","vcpus":0})";

// Columns are label, reader, input, expected verdict and, where given, the text written back.
// Missing members are reported one per line in member order. In the last row entry 0 is valid,
// entry 1 is null and skipped, and entry 2 lacks its id. Checking stops there, since the empty
// entry 3 would add messages for all its members. The heading appears twice because the page wraps
// the list of its entry in a list of its own.
const ReadCase kModels[] = {
    {"create: without name and vcpus", readAs<NewWorker>, R"({"iops":1,"location":"l","memory":1})",
     kList + "name in body is required\nvcpus in body is required"},
    {"create: zeros and empty texts pass and are written", readAs<NewWorker>,
     R"({"iops":0,"location":"","memory":0,"name":"","vcpus":0})", "ok",
     R"({"iops":0,"location":"","memory":0,"name":"","vcpus":0})"},
    {"create: nothing set, five nulls", readAs<NewWorker>, "{}",
     kList + "iops in body is required\nlocation in body is required\nmemory in body is "
             "required\nname in body is "
             "required\nvcpus in body is required",
     R"({"iops":null,"location":null,"memory":null,"name":null,"vcpus":null})"},
    {"worker: the id is required too", readAs<Worker>,
     R"({"iops":0,"location":"","memory":0,"name":"","vcpus":0})",
     kList + "id in body is required"},
    {"page: without data", readAs<Page>, "{}", "ok", R"({"data":null,"pagination":{}})"},
    {"page: a zero paging block is an empty object", readAs<Page>,
     R"({"data":[],"pagination":{"count":0,"limit":0,"pages":0}})", "ok",
     R"({"data":[],"pagination":{}})"},
    {"page: the third entry without an id, an absent one skipped", readAs<Page>,
     "{\"data\":[" + kWorker + ",null," +
         R"({"iops":0,"location":"","memory":0,"name":"","vcpus":0},{})" + "]}",
     kList + kList + "id in body is required"},
};

// A plain TEST without the request fixture suffices, as the models are read, validated and written
// without any call to the API.
TEST(AreaBackupWorkersModels, WorkersAndPages) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::backup_workers_area
