// Backup policies for the operator and for customers: list defaults that differ per list (limit
// 25 and direction 1, or limit 0 with an integer sort key at a location), records without
// defaults kept whole by SetDefaults, a snapshot policy embedded but never checked by its holder,
// the failure behaviour kept as exact text, and subscription lists that report their first bad
// entry only.
#include "swagger/generated/models/backup_policies.h"

#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/admin/backup_policies_service.h"
#include "swagger/generated/client/admin/create_backup_policy_parameters.h"
#include "swagger/generated/client/admin/create_backup_policy_responses.h"
#include "swagger/generated/client/admin/delete_backup_policy_parameters.h"
#include "swagger/generated/client/admin/delete_backup_policy_responses.h"
#include "swagger/generated/client/admin/get_backup_policy_parameters.h"
#include "swagger/generated/client/admin/get_backup_policy_responses.h"
#include "swagger/generated/client/admin/list_backup_policies_parameters.h"
#include "swagger/generated/client/admin/list_backup_policies_responses.h"
#include "swagger/generated/client/admin/update_backup_policy_parameters.h"
#include "swagger/generated/client/admin/update_backup_policy_responses.h"
#include "swagger/generated/client/customers/backup_policies_service.h"
#include "swagger/generated/client/customers/create_customer_backup_policy_parameters.h"
#include "swagger/generated/client/customers/create_customer_backup_policy_responses.h"
#include "swagger/generated/client/customers/delete_customer_backup_policy_parameters.h"
#include "swagger/generated/client/customers/delete_customer_backup_policy_responses.h"
#include "swagger/generated/client/customers/get_customer_backup_policy_parameters.h"
#include "swagger/generated/client/customers/get_customer_backup_policy_responses.h"
#include "swagger/generated/client/customers/list_customer_backup_policies_parameters.h"
#include "swagger/generated/client/customers/list_customer_backup_policies_responses.h"
#include "swagger/generated/client/customers/list_location_customer_backup_policies_parameters.h"
#include "swagger/generated/client/customers/list_location_customer_backup_policies_responses.h"
#include "swagger/generated/client/customers/update_customer_backup_policy_parameters.h"
#include "swagger/generated/client/customers/update_customer_backup_policy_responses.h"
#include "swagger/generated/models/list_backup_policies.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_policies_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_policy_list_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_policy_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_location_policy_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_snapshot_policy.h"

namespace area_test::backup_policies_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
namespace cu = client::customers;

using AreaBackupPolicies = RequestTable;
using Body = models::TessmarStructsDrelmDataclassesDrelmBackupPolicyStruct;
using Read = models::TessmarStructsDrelmDataclassesDrelmBackupPoliciesStruct;
using Entry = models::TessmarStructsDrelmDataclassesDrelmBackupPolicyListStruct;
using LocationEntry = models::TessmarStructsDrelmDataclassesDrelmLocationPolicyStruct;
using Snapshot = models::TessmarStructsDrelmDataclassesDrelmSnapshotPolicy;

constexpr const char* kNightlyJSON =
    R"({"cron":"0 2 * * *","failure_report_email":"ops@example.net","name":"nightly",)"
    R"("restic_retention_flags":"--keep-daily 7 --keep-weekly 4","snapshot_policy":{"cooperative":true,)"
    R"("cooperative_failure_behaviour":"RETRY_IF_SNAPSHOT_TIMEOUT","cooperative_timeout":60,"retry_pause":0,)"
    R"("retry_times":3,"timeout":600}})";

std::shared_ptr<Body> nightly() { return std::make_shared<Body>(decoded<Body>(kNightlyJSON)); }

constexpr const char* kAdmin = "/api/1/admin/backup-policies";
constexpr const char* kCustomer = "/api/1/customers/c/backup-policies";

TEST_F(AreaBackupPolicies, Requests) {
  const std::string body = std::string(kNightlyJSON) + "\n";
  const RequestCase cases[] = {
      {"operator list: no record, no query",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupPolicies->ListBackupPolicies(nullptr, nullptr));
       },
       "GET", kAdmin},
      {"operator list: the defaults clear search, sort key and X-Fields",
       [](client::CloudAPI& a) {
         auto p = ad::NewListBackupPoliciesParams()
                      .WithSearch("n")
                      .WithSortBy("name")
                      .WithXFields("data")
                      .WithDefaults();
         return outcome(a.Admin.BackupPolicies->ListBackupPolicies(p, nullptr));
       },
       "GET", std::string(kAdmin) + "?limit=25&sort_direction=1&start_after=0"},
      {"operator list: an empty search is left out, limit 0 is sent",
       [](client::CloudAPI& a) {
         auto p = ad::NewListBackupPoliciesParams().WithSearch("").WithLimit(0).WithSortBy("cron");
         return outcome(a.Admin.BackupPolicies->ListBackupPolicies(p, nullptr));
       },
       "GET", std::string(kAdmin) + "?limit=0&sort_by=cron"},
      {"operator create without a payload",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupPolicies->CreateBackupPolicy(
             ad::NewCreateBackupPolicyParams(), nullptr));
       },
       "POST", kAdmin},
      {"operator create: an invalid body is sent as it stands",
       [](client::CloudAPI& a) {
         auto p = ad::NewCreateBackupPolicyParams().WithPayload(std::make_shared<Body>());
         return outcome(a.Admin.BackupPolicies->CreateBackupPolicy(p, nullptr));
       },
       "POST", kAdmin,
       "{\"cron\":null,\"failure_report_email\":null,\"name\":null,\"restic_retention_flags\":null,"
       "\"snapshot_policy\":{\"cooperative\":null,\"cooperative_failure_behaviour\":null,"
       "\"cooperative_timeout\":null,"
       "\"retry_pause\":null,\"retry_times\":null,\"timeout\":null}}\n"},
      {"operator update, the id empty",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupPolicies->UpdateBackupPolicy(
             ad::NewUpdateBackupPolicyParams().WithPayload(nightly()), nullptr));
       },
       "PUT", std::string(kAdmin) + "/", body},
      {"operator read and delete",
       [](client::CloudAPI& a) {
         if (auto r = outcome(a.Admin.BackupPolicies->GetBackupPolicy(
                 ad::NewGetBackupPolicyParams().WithPolicyID("p1"), nullptr));
             !r) {
           return r;
         }
         return outcome(a.Admin.BackupPolicies->DeleteBackupPolicy(
             ad::NewDeleteBackupPolicyParams().WithPolicyID("p1"), nullptr));
       },
       "DELETE", std::string(kAdmin) + "/p1"},
      {"customer list: the defaults, then the customer",
       [](client::CloudAPI& a) {
         auto p = cu::NewListCustomerBackupPoliciesParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithSortBy("");
         return outcome(a.Customers.BackupPolicies->ListCustomerBackupPolicies(p, nullptr));
       },
       "GET", std::string(kCustomer) + "?limit=25&sort_direction=1&start_after=0"},
      {"location list: its own defaults, limit 0 and no metadata",
       [](client::CloudAPI& a) {
         auto p = cu::NewListLocationCustomerBackupPoliciesParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("ams1");
         return outcome(a.Customers.BackupPolicies->ListLocationCustomerBackupPolicies(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/locations/ams1/backup-policies?limit=0&sort_direction=1&start_after=0"},
      {"location list: an integer sort key",
       [](client::CloudAPI& a) {
         auto p = cu::NewListLocationCustomerBackupPoliciesParams()
                      .WithCustomerID("c")
                      .WithLocation("ams1")
                      .WithSortBy(3);
         return outcome(a.Customers.BackupPolicies->ListLocationCustomerBackupPolicies(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/ams1/backup-policies?sort_by=3"},
      {"location list: defaults after the identifiers leave them empty",
       [](client::CloudAPI& a) {
         auto p = cu::NewListLocationCustomerBackupPoliciesParams()
                      .WithCustomerID("c")
                      .WithLocation("ams1")
                      .WithMetadata("x");
         p.SetDefaults();
         return outcome(a.Customers.BackupPolicies->ListLocationCustomerBackupPolicies(p, nullptr));
       },
       "GET",
       "/api/1/customers//locations//backup-policies?limit=0&sort_direction=1&start_after=0"},
      {"customer update: SetDefaults keeps body and identifiers",
       [](client::CloudAPI& a) {
         auto p = cu::NewUpdateCustomerBackupPolicyParams()
                      .WithCustomerID("c")
                      .WithPolicyID("p1")
                      .WithPayload(nightly());
         p.SetDefaults();
         return outcome(a.Customers.BackupPolicies->UpdateCustomerBackupPolicy(p, nullptr));
       },
       "PUT", std::string(kCustomer) + "/p1", body},
      {"customer update without a body",
       [](client::CloudAPI& a) {
         auto p = cu::NewUpdateCustomerBackupPolicyParams().WithCustomerID("c").WithPolicyID("p1");
         return outcome(a.Customers.BackupPolicies->UpdateCustomerBackupPolicy(p, nullptr));
       },
       "PUT", std::string(kCustomer) + "/p1"},
      {"customer create, X-Fields kept by SetDefaults",
       [](client::CloudAPI& a) {
         auto p = cu::NewCreateCustomerBackupPolicyParams()
                      .WithCustomerID("c")
                      .WithPayload(nightly())
                      .WithXFields("id");
         p.SetDefaults();
         return outcome(a.Customers.BackupPolicies->CreateCustomerBackupPolicy(p, nullptr));
       },
       "POST", kCustomer, body, "id"},
      {"customer read and delete",
       [](client::CloudAPI& a) {
         auto g = cu::NewGetCustomerBackupPolicyParams().WithCustomerID("c").WithPolicyID("p 1");
         if (auto r = outcome(a.Customers.BackupPolicies->GetCustomerBackupPolicy(g, nullptr)); !r)
           return r;
         auto d = cu::NewDeleteCustomerBackupPolicyParams().WithCustomerID("c").WithPolicyID("p 1");
         return outcome(a.Customers.BackupPolicies->DeleteCustomerBackupPolicy(d, nullptr));
       },
       "DELETE", std::string(kCustomer) + "/p%201"},
  };
  check(cases);
}

TEST_F(AreaBackupPolicies, Answers) {
  checkAnswers(
      std::vector<AnswerCase>{
          {"deleted", 200, R"({"success":true})",
           "ok: [DELETE /admin/backup-policies/{policy_id}][200] deleteBackupPolicyOK  "
           "&{Success:true}"}},
      [&] { return api().Admin.BackupPolicies->DeleteBackupPolicy(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"not found", 404, "unknown policy",
           "unexpected response: 404 Not Found: unknown policy (status 404): {}"},
          {"a timeout as text", 200, R"({"snapshot_policy":{"timeout":"600"}})", "json: ..."}},
      [&] { return api().Admin.BackupPolicies->GetBackupPolicy(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"the new id", 200, R"({"id":"p1"})",
           "ok: [POST /customers/{customer_id}/backup-policies][200] "
           "createCustomerBackupPolicyOK  &{ID:0x..."},
          {"created is no success", 201, "", "unexpected response: 201 Created:  ..."}},
      [&] { return api().Customers.BackupPolicies->CreateCustomerBackupPolicy(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"a page", 200, R"({"data":[],"pagination":{"count":1}})",
           "ok: [GET /customers/{customer_id}/locations/{location}/backup-policies][200] "
           "listLocationCustomerBackupPoliciesOK  &{Data:[..."}},
      [&] {
        return api().Customers.BackupPolicies->ListLocationCustomerBackupPolicies(nullptr, nullptr);
      });

  // The operator's list answers with the paged policies, not with the location model of the
  // same name: an entry without "target" is valid here.
  answer(openapi_test::json(200,
                            R"({"data":[{"cron":"","failure_report_email":"","id":"p","name":"",)"
                            R"("restic_retention_flags":"","subscribed_tovins":[]}]})"));
  auto listed = api().Admin.BackupPolicies->ListBackupPolicies(nullptr, nullptr);
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(validation(*(*listed)->GetPayload()), "ok");
}

const std::string kList = "validation failure list:\n";
const std::string kTexts =
    R"("cron":"","failure_report_email":"","name":"","restic_retention_flags":"")";
const std::string kTovin = R"({"id":"t","location":"l","name":"n"})";

const ReadCase kModels[] = {
    {"body: empty texts and an empty snapshot policy pass", readAs<Body>,
     "{" + kTexts + R"(,"snapshot_policy":{}})", "ok"},
    {"body: nothing set, four failures in key order", readAs<Body>, "{}",
     kList + "cron in body is required\nfailure_report_email in body is required\nname in body is "
             "required\n"
             "restic_retention_flags in body is required"},
    {"body: a null snapshot policy reads as one with nothing set", readAs<Body>,
     "{" + kTexts + R"(,"snapshot_policy":null})", "ok",
     "{" + kTexts +
         R"(,"snapshot_policy":{"cooperative":null,"cooperative_failure_behaviour":null,"cooperative_timeout":null,"retry_pause":null,"retry_times":null,"timeout":null}})"},
    {"snapshot policy: nothing set, six failures", readAs<Snapshot>, "{}",
     kList + "cooperative in body is required\ncooperative_failure_behaviour in body is required\n"
             "cooperative_timeout in body is required\nretry_pause in body is "
             "required\nretry_times in body is "
             "required\ntimeout in body is required"},
    {"snapshot policy: false and 0 pass", readAs<Snapshot>,
     R"({"cooperative":false,"cooperative_failure_behaviour":"FAIL","cooperative_timeout":0,"retry_pause":0,"retry_times":0,"timeout":0})",
     "ok"},
    {"snapshot policy: the behaviour in lower case", readAs<Snapshot>,
     R"({"cooperative":true,"cooperative_failure_behaviour":"fail","cooperative_timeout":0,"retry_pause":0,"retry_times":0,"timeout":0})",
     kList +
         "cooperative_failure_behaviour in body should be one of [FAIL RETRY_IF_SNAPSHOT_TIMEOUT "
         "CONTINUE_WITHOUT_COOPERATION]"},
    {"as read: an empty subscription list passes", readAs<Read>,
     "{" + kTexts + R"(,"id":"p","subscribed_tovins":[]})", "ok"},
    {"as read: [null] passes", readAs<Read>,
     "{" + kTexts + R"(,"id":"p","subscribed_tovins":[null]})", "ok"},
    {"as read: a null list is missing", readAs<Read>,
     "{" + kTexts + R"(,"id":"p","subscribed_tovins":null})",
     kList + "subscribed_tovins in body is required"},
    {"as read: only the first bad subscription, after the other failures", readAs<Read>,
     R"({"cron":"","name":"","restic_retention_flags":"","subscribed_tovins":[)" + kTovin + "," +
         kTovin + "]}",
     kList + "failure_report_email in body is required\nid in body is required\n" + kList +
         "overridable in body is required"},
    {"list entry: no snapshot policy, same rules", readAs<Entry>, "{" + kTexts + R"(,"id":"p"})",
     kList + "subscribed_tovins in body is required"},
    {"location entry: target is required", readAs<LocationEntry>, "{" + kTexts + R"(,"id":"p"})",
     kList + "target in body is required"},
    {"operator page: nothing set", readAs<models::BackupPolicies>, "{}", "ok",
     R"({"data":null,"pagination":{}})"},
    {"operator page: the first bad entry", readAs<models::BackupPolicies>,
     R"({"data":[null,{"id":"a"},{"id":"b"}]})",
     kList + kList +
         "cron in body is required\nfailure_report_email in body is required\nname in body is "
         "required\nrestic_retention_flags in body is required\nsubscribed_tovins in body is "
         "required"},
    {"location page: an entry without target", readAs<models::ListBackupPolicies>,
     "{\"data\":[{" + kTexts + R"(,"id":"p"}]})", kList + kList + "target in body is required"},
};

TEST(AreaBackupPoliciesModels, RequiredKeysSnapshotAndSubscriptions) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::backup_policies_area
