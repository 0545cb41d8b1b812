// Backup targets for the operator and for customers: list defaults that differ per list (limit
// 25, or 0 with an integer sort key and a metadata filter never sent by default), required query
// texts left out when empty, the location in the query or in the path, locking modes kept as
// exact text, and the repository password and bucket keys, which travel to the platform by design
// but never into the debug dump or an Error text.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "sdk/openapi/model.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/admin/backup_targets_service.h"
#include "swagger/generated/client/admin/create_backup_target_parameters.h"
#include "swagger/generated/client/admin/create_backup_target_responses.h"
#include "swagger/generated/client/admin/delete_backup_target_parameters.h"
#include "swagger/generated/client/admin/delete_backup_target_responses.h"
#include "swagger/generated/client/admin/get_backup_target_parameters.h"
#include "swagger/generated/client/admin/get_backup_target_responses.h"
#include "swagger/generated/client/admin/list_backup_targets_parameters.h"
#include "swagger/generated/client/admin/list_backup_targets_responses.h"
#include "swagger/generated/client/admin/subscribe_backup_target_parameters.h"
#include "swagger/generated/client/admin/subscribe_backup_target_responses.h"
#include "swagger/generated/client/admin/sync_backup_target_parameters.h"
#include "swagger/generated/client/admin/sync_backup_target_responses.h"
#include "swagger/generated/client/admin/unsubscribe_backup_target_parameters.h"
#include "swagger/generated/client/admin/unsubscribe_backup_target_responses.h"
#include "swagger/generated/client/admin/update_backup_target_parameters.h"
#include "swagger/generated/client/admin/update_backup_target_responses.h"
#include "swagger/generated/client/customers/backup_targets_service.h"
#include "swagger/generated/client/customers/create_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/create_customer_backup_target_responses.h"
#include "swagger/generated/client/customers/delete_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/delete_customer_backup_target_responses.h"
#include "swagger/generated/client/customers/get_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/get_customer_backup_target_responses.h"
#include "swagger/generated/client/customers/list_customer_backup_targets_parameters.h"
#include "swagger/generated/client/customers/list_customer_backup_targets_responses.h"
#include "swagger/generated/client/customers/list_location_customer_backup_targets_parameters.h"
#include "swagger/generated/client/customers/list_location_customer_backup_targets_responses.h"
#include "swagger/generated/client/customers/subscribe_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/subscribe_customer_backup_target_responses.h"
#include "swagger/generated/client/customers/sync_customer_backup_target_on_location_parameters.h"
#include "swagger/generated/client/customers/sync_customer_backup_target_on_location_responses.h"
#include "swagger/generated/client/customers/sync_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/sync_customer_backup_target_responses.h"
#include "swagger/generated/client/customers/unsubscribe_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/unsubscribe_customer_backup_target_responses.h"
#include "swagger/generated/client/customers/update_customer_backup_target_parameters.h"
#include "swagger/generated/client/customers/update_customer_backup_target_responses.h"
#include "swagger/generated/models/list_backup_targets.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_create_target_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_target_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_location_target_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_s3_config_create_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_s3_config_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelmassigned_policies.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelmsubscribed_tovin.h"

namespace area_test::backup_targets_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
namespace cu = client::customers;

using AreaBackupTargets = RequestTable;
using CreateTarget = models::TessmarStructsDrelmDataclassesDrelmBackupCreateTargetStruct;
using S3Create = models::TessmarStructsDrelmDataclassesDrelmS3ConfigCreateStruct;
using Target = models::TessmarStructsDrelmDataclassesDrelmBackupTargetStruct;
using S3 = models::TessmarStructsDrelmDataclassesDrelmS3ConfigStruct;
using Assigned = models::TessmarStructsDrelmDataclassesDrelmassignedPolicies;
using Subscribed = models::TessmarStructsDrelmDataclassesDrelmsubscribedTovin;
using Row = models::TessmarStructsDrelmDataclassesDrelmLocationTargetStruct;

// Credentials shaped like the real thing (the bucket keys are the storage vendors' documented
// examples); none of them opens anything.
constexpr const char* kResticPassword = "Zq7!vR2#mW9pLx4-restic";
constexpr const char* kAccessKey = "AKIAIOSFODNN7EXAMPLE";
constexpr const char* kSecretKey = "wJalrXUtnFMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

const std::string kTargetJSON =
    std::string(R"({"name":"offsite","restic_password":")") + kResticPassword +
    R"(","s3":{"access_key":")" + kAccessKey +
    R"(","bucket":"drelm-backups","locking_mode":"GOVERNANCE","region":"eu-west-1","secret_key":")" +
    kSecretKey + R"(","url":"https://s3.example.net"}})";

std::shared_ptr<CreateTarget> offsite() {
  return std::make_shared<CreateTarget>(decoded<CreateTarget>(kTargetJSON));
}

constexpr const char* kAdmin = "/api/1/admin/backup-targets";
constexpr const char* kCustomer = "/api/1/customers/c/backup-targets";

TEST_F(AreaBackupTargets, OperatorRequests) {
  const RequestCase cases[] = {
      {"list: a fresh record sends no query",
       [](client::CloudAPI& a) {
         return outcome(
             a.Admin.BackupTargets->ListBackupTargets(ad::NewListBackupTargetsParams(), nullptr));
       },
       "GET", kAdmin},
      {"list: the defaults, set texts cleared",
       [](client::CloudAPI& a) {
         auto p = ad::NewListBackupTargetsParams()
                      .WithSearch("s")
                      .WithSortBy("name")
                      .WithXFields("data")
                      .WithDefaults();
         return outcome(a.Admin.BackupTargets->ListBackupTargets(p, nullptr));
       },
       "GET", std::string(kAdmin) + "?limit=25&sort_direction=1&start_after=0"},
      {"list: empty texts left out, a set 0 sent",
       [](client::CloudAPI& a) {
         auto p = ad::NewListBackupTargetsParams()
                      .WithSearch("")
                      .WithSortBy("")
                      .WithStartAfter(0)
                      .WithLimit(-1);
         return outcome(a.Admin.BackupTargets->ListBackupTargets(p, nullptr));
       },
       "GET", std::string(kAdmin) + "?limit=-1&start_after=0"},
      {"list: a search text with a blank",
       [](client::CloudAPI& a) {
         auto p = ad::NewListBackupTargetsParams()
                      .WithSearch("off site")
                      .WithSortBy("name")
                      .WithSortDirection(-1);
         return outcome(a.Admin.BackupTargets->ListBackupTargets(p, nullptr));
       },
       "GET", std::string(kAdmin) + "?search=off+site&sort_by=name&sort_direction=-1"},
      {"create without a payload",
       [](client::CloudAPI& a) {
         return outcome(
             a.Admin.BackupTargets->CreateBackupTarget(ad::NewCreateBackupTargetParams(), nullptr));
       },
       "POST", kAdmin},
      {"create: password and keys go to the platform",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupTargets->CreateBackupTarget(
             ad::NewCreateBackupTargetParams().WithPayload(offsite()), nullptr));
       },
       "POST", kAdmin, kTargetJSON + "\n"},
      {"read one",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupTargets->GetBackupTarget(
             ad::NewGetBackupTargetParams().WithTargetID("t1").WithXFields("id"), nullptr));
       },
       "GET", std::string(kAdmin) + "/t1", "", "id"},
      {"replace without a payload",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupTargets->UpdateBackupTarget(
             ad::NewUpdateBackupTargetParams().WithTargetID("t1"), nullptr));
       },
       "PUT", std::string(kAdmin) + "/t1"},
      {"delete, an empty id still in the path",
       [](client::CloudAPI& a) {
         return outcome(
             a.Admin.BackupTargets->DeleteBackupTarget(ad::NewDeleteBackupTargetParams(), nullptr));
       },
       "DELETE", std::string(kAdmin) + "/"},
      {"subscribe: cloudspace and location in the query, no body",
       [](client::CloudAPI& a) {
         auto p = ad::NewSubscribeBackupTargetParams()
                      .WithTargetID("t1")
                      .WithCloudspaceID("cs-1")
                      .WithLocation("ams1");
         return outcome(a.Admin.BackupTargets->SubscribeBackupTarget(p, nullptr));
       },
       "POST", std::string(kAdmin) + "/t1/subscribe?cloudspace_id=cs-1&location=ams1"},
      {"subscribe: empty required texts are left out",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupTargets->SubscribeBackupTarget(
             ad::NewSubscribeBackupTargetParams().WithTargetID("t1"), nullptr));
       },
       "POST", std::string(kAdmin) + "/t1/subscribe"},
      {"sync: only the location",
       [](client::CloudAPI& a) {
         auto p = ad::NewSyncBackupTargetParams().WithTargetID("t1").WithLocation("ams1");
         return outcome(a.Admin.BackupTargets->SyncBackupTarget(p, nullptr));
       },
       "POST", std::string(kAdmin) + "/t1/sync?location=ams1"},
      {"unsubscribe is a DELETE with the location",
       [](client::CloudAPI& a) {
         auto p = ad::NewUnsubscribeBackupTargetParams().WithTargetID("t1").WithLocation("ams1");
         return outcome(a.Admin.BackupTargets->UnsubscribeBackupTarget(p, nullptr));
       },
       "DELETE", std::string(kAdmin) + "/t1/unsubscribe?location=ams1"},
  };
  check(cases);
}

TEST_F(AreaBackupTargets, CustomerRequests) {
  const RequestCase cases[] = {
      {"list: the defaults",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewListCustomerBackupTargetsParams().WithDefaults().WithCustomerID("c").WithSearch(
                 "");
         return outcome(a.Customers.BackupTargets->ListCustomerBackupTargets(p, nullptr));
       },
       "GET", std::string(kCustomer) + "?limit=25&sort_direction=1&start_after=0"},
      {"location list: its own defaults, limit 0 and no metadata",
       [](client::CloudAPI& a) {
         auto p = cu::NewListLocationCustomerBackupTargetsParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("ams1");
         return outcome(a.Customers.BackupTargets->ListLocationCustomerBackupTargets(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/locations/ams1/backup-targets?limit=0&sort_direction=1&start_after=0"},
      {"location list: the defaults clear the identifiers and the sort key",
       [](client::CloudAPI& a) {
         auto p = cu::NewListLocationCustomerBackupTargetsParams()
                      .WithCustomerID("c")
                      .WithLocation("ams1")
                      .WithSortBy(3);
         p.SetDefaults();
         return outcome(a.Customers.BackupTargets->ListLocationCustomerBackupTargets(p, nullptr));
       },
       "GET", "/api/1/customers//locations//backup-targets?limit=0&sort_direction=1&start_after=0"},
      {"location list: an integer sort key and a metadata filter",
       [](client::CloudAPI& a) {
         auto p = cu::NewListLocationCustomerBackupTargetsParams()
                      .WithCustomerID("c")
                      .WithLocation("ams1")
                      .WithSortBy(-2)
                      .WithMetadata("owner=ops");
         return outcome(a.Customers.BackupTargets->ListLocationCustomerBackupTargets(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/ams1/backup-targets?metadata=owner%3Dops&sort_by=-2"},
      {"create with the credentials",
       [](client::CloudAPI& a) {
         auto p =
             cu::NewCreateCustomerBackupTargetParams().WithCustomerID("c").WithPayload(offsite());
         p.SetDefaults();
         return outcome(a.Customers.BackupTargets->CreateCustomerBackupTarget(p, nullptr));
       },
       "POST", kCustomer, kTargetJSON + "\n"},
      {"read one",
       [](client::CloudAPI& a) {
         auto p = cu::NewGetCustomerBackupTargetParams()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithDefaults();
         return outcome(a.Customers.BackupTargets->GetCustomerBackupTarget(p, nullptr));
       },
       "GET", std::string(kCustomer) + "/t1"},
      {"replace without a body",
       [](client::CloudAPI& a) {
         auto p = cu::NewUpdateCustomerBackupTargetParams().WithCustomerID("c").WithTargetID("t1");
         return outcome(a.Customers.BackupTargets->UpdateCustomerBackupTarget(p, nullptr));
       },
       "PUT", std::string(kCustomer) + "/t1"},
      {"delete",
       [](client::CloudAPI& a) {
         auto p = cu::NewDeleteCustomerBackupTargetParams().WithCustomerID("c").WithTargetID("t1");
         return outcome(a.Customers.BackupTargets->DeleteCustomerBackupTarget(p, nullptr));
       },
       "DELETE", std::string(kCustomer) + "/t1"},
      {"subscribe: an empty cloudspace is left out, the location sent",
       [](client::CloudAPI& a) {
         auto p = cu::NewSubscribeCustomerBackupTargetParams()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithLocation("ams1");
         return outcome(a.Customers.BackupTargets->SubscribeCustomerBackupTarget(p, nullptr));
       },
       "POST", std::string(kCustomer) + "/t1/subscribe?location=ams1"},
      {"unsubscribe",
       [](client::CloudAPI& a) {
         auto p = cu::NewUnsubscribeCustomerBackupTargetParams()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithLocation("ams1");
         return outcome(a.Customers.BackupTargets->UnsubscribeCustomerBackupTarget(p, nullptr));
       },
       "DELETE", std::string(kCustomer) + "/t1/unsubscribe?location=ams1"},
      {"sync: the location in the query",
       [](client::CloudAPI& a) {
         auto p = cu::NewSyncCustomerBackupTargetParams()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithLocation("ams1");
         return outcome(a.Customers.BackupTargets->SyncCustomerBackupTarget(p, nullptr));
       },
       "POST", std::string(kCustomer) + "/t1/sync?location=ams1"},
      {"sync on a location: the location in the path",
       [](client::CloudAPI& a) {
         auto p = cu::NewSyncCustomerBackupTargetOnLocationParams()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithLocation("ams1");
         return outcome(a.Customers.BackupTargets->SyncCustomerBackupTargetOnLocation(p, nullptr));
       },
       "POST", "/api/1/customers/c/locations/ams1/backup-targets/t1/sync"},
  };
  check(cases);
}

TEST_F(AreaBackupTargets, Answers) {
  checkAnswers(
      std::vector<AnswerCase>{
          {"the new id", 200, R"({"id":"t1"})",
           "ok: [POST /admin/backup-targets][200] createBackupTargetOK  &{ID:0x..."},
          {"created is no success", 201, R"({"id":"t1"})",
           R"(unexpected response: 201 Created: {"id":"t1"} (status 201): {})"}},
      [&] { return api().Admin.BackupTargets->CreateBackupTarget(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"not found", 404, "no such target",
           "unexpected response: 404 Not Found: no such target (status 404): {}"}},
      [&] { return api().Customers.BackupTargets->GetCustomerBackupTarget(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"synced", 200, R"({"success":true})",
           "ok: [POST /customers/{customer_id}/locations/{location}/backup-targets/"
           "{target_id}/sync][200] syncCustomerBackupTargetOnLocationOK  &{Success:true}"}},
      [&] {
        return api().Customers.BackupTargets->SyncCustomerBackupTargetOnLocation(nullptr, nullptr);
      });
  checkAnswers(
      std::vector<AnswerCase>{{"unsubscribed", 200, "",
                               "ok: [DELETE /admin/backup-targets/{target_id}/unsubscribe][200] "
                               "unsubscribeBackupTargetOK  &{Success:false}"}},
      [&] { return api().Admin.BackupTargets->UnsubscribeBackupTarget(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"an integer usage", 200, R"({"data":[{"usage":12}]})", "json: ..."},
          {"a page", 200, R"({"data":[],"pagination":{"count":0}})",
           "ok: [GET /customers/{customer_id}/locations/{location}/backup-targets][200] "
           "listLocationCustomerBackupTargetsOK  &{Data:[..."}},
      [&] {
        return api().Customers.BackupTargets->ListLocationCustomerBackupTargets(nullptr, nullptr);
      });
}

// What the platform sends back about a target never holds its keys; should it send them anyway,
// the model has no place for them and the Error text cannot show them.
TEST_F(AreaBackupTargets, ATargetAsReadHoldsNoCredentials) {
  answer(openapi_test::json(
      200, std::string(R"({"id":"t1","name":"offsite","restic_password":")") + kResticPassword +
               R"(","s3":{"bucket":"b","locking_mode":"COMPLIANCE",)" + R"("access_key":")" +
               kAccessKey + R"(","secret_key":")" + kSecretKey +
               R"(","region":"r","url":"u"},"assigned_policies":[],"subscribed_tovins":[]})"));
  auto r = api().Admin.BackupTargets->GetBackupTarget(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(validation(*(*r)->GetPayload()), "ok");
  const std::string written = marshalled(*(*r)->GetPayload());
  const std::string text = (*r)->Error();
  for (const char* secret : {kResticPassword, kAccessKey, kSecretKey}) {
    EXPECT_EQ(written.find(secret), std::string::npos) << written;
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

// The body that carries the credentials prints, as every payload in an Error text does, with
// them masked.
TEST(AreaBackupTargetsSecrets, MaskedWhenPrinted) {
  const std::string printed = sdk::openapi::printPayload(offsite());
  for (const char* secret : {kResticPassword, kAccessKey, kSecretKey}) {
    EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
  }
  EXPECT_NE(printed.find("ResticPassword:********"), std::string::npos) << printed;
  EXPECT_NE(printed.find("AccessKey:********"), std::string::npos) << printed;
  EXPECT_NE(printed.find("SecretKey:********"), std::string::npos) << printed;
}

TEST_F(AreaBackupTargets, CredentialsStayOutOfTheDebugDump) {
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  auto rt = std::dynamic_pointer_cast<sdk::openapi::Runtime>(dumping.Transport);
  ASSERT_NE(rt, nullptr);
  std::string dump;
  rt->setDumpSink([&dump](std::string_view s) { dump += std::string(s) + "\n"; });
  rt->setDebug(true);

  answer(openapi_test::json(200, R"({"id":"t1"})"));
  auto created = dumping.Admin.BackupTargets->CreateBackupTarget(
      ad::NewCreateBackupTargetParams().WithPayload(offsite()), nullptr);
  ASSERT_TRUE(created) << created.error().text();
  EXPECT_EQ(server().last().body, kTargetJSON + "\n");
  answer(openapi_test::json(200, R"({"success":true})"));
  auto updated = dumping.Customers.BackupTargets->UpdateCustomerBackupTarget(
      cu::NewUpdateCustomerBackupTargetParams().WithCustomerID("c").WithTargetID("t1").WithPayload(
          offsite()),
      nullptr);
  ASSERT_TRUE(updated) << updated.error().text();
  // An answer that echoes the body back is masked in the dump as well.
  answer(openapi_test::json(200, kTargetJSON));
  auto read = dumping.Customers.BackupTargets->GetCustomerBackupTarget(
      cu::NewGetCustomerBackupTargetParams().WithCustomerID("c").WithTargetID("t1"), nullptr);
  ASSERT_TRUE(read) << read.error().text();

  for (const char* secret : {kResticPassword, kAccessKey, kSecretKey}) {
    EXPECT_EQ(dump.find(secret), std::string::npos) << dump;
  }
  EXPECT_NE(dump.find(R"("restic_password":"********")"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("access_key":"********")"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("secret_key":"********")"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("bucket":"drelm-backups")"), std::string::npos) << dump;
}

const std::string kList = "validation failure list:\n";
const std::string kLockingMode =
    "locking_mode in body should be one of [NO_LOCKING GOVERNANCE COMPLIANCE]";
const std::string kS3Rest = R"("access_key":"","bucket":"","region":"","secret_key":"","url":"")";

const ReadCase kModels[] = {
    {"locking mode: GOVERNANCE", readAs<S3Create>,
     "{" + kS3Rest + R"(,"locking_mode":"GOVERNANCE"})", "ok"},
    {"locking mode: in lower case", readAs<S3Create>,
     "{" + kS3Rest + R"(,"locking_mode":"governance"})", kList + kLockingMode},
    {"locking mode: empty fails the list, not the presence", readAs<S3Create>,
     "{" + kS3Rest + R"(,"locking_mode":""})", kList + kLockingMode},
    {"locking mode: absent fails the presence only", readAs<S3Create>, "{" + kS3Rest + "}",
     kList + "locking_mode in body is required"},
    {"S3 create: its own list, in key order", readAs<S3Create>, R"({"locking_mode":"NO_LOCKING"})",
     kList + "access_key in body is required\nbucket in body is required\nregion in body is "
             "required\nsecret_key in "
             "body is required\nurl in body is required"},
    {"S3 as read: the same list of modes", readAs<S3>,
     R"({"bucket":"b","locking_mode":"Compliance","region":"r","url":"u"})", kList + kLockingMode},
    {"create: the S3 object is not looked into", readAs<CreateTarget>,
     R"({"name":"t","restic_password":"","s3":{"access_key":"k"}})", "ok"},
    {"create: without S3, written with six nulls", readAs<CreateTarget>, R"({"name":"t"})",
     kList + "restic_password in body is required",
     R"({"name":"t","restic_password":null,"s3":{"access_key":null,"bucket":null,"locking_mode":null,"region":null,"secret_key":null,"url":null}})"},
    {"target: empty lists pass, an invalid mode inside S3 too", readAs<Target>,
     R"({"id":"t1","name":"n","assigned_policies":[],"subscribed_tovins":[],"s3":{"locking_mode":"none"}})",
     "ok"},
    {"target: one presence failure per missing list", readAs<Target>, R"({"id":"t1","name":"n"})",
     kList + "assigned_policies in body is required\nsubscribed_tovins in body is required"},
    {"target: null items are skipped, the first failing one reported", readAs<Target>,
     R"({"id":"t1","name":"n","assigned_policies":[null,{"policy_id":"p"},{}],)"
     R"("subscribed_tovins":[null,{"cloudspace_id":"c","cloudspace_name":"n","id":"i","location":"l","overridable":false}]})",
     kList + kList + "subscribed_tovins in body is required"},
    {"assigned policy: its locations walked", readAs<Assigned>,
     R"({"policy_id":"p","subscribed_tovins":[{"id":"i","location":"l","name":"n"}]})",
     kList + kList + "overridable in body is required"},
    {"subscribed location: overridable false passes", readAs<Subscribed>,
     R"({"cloudspace_id":"","cloudspace_name":"","id":"","location":"","overridable":false})",
     "ok"},
    {"subscribed location: an absent overridable fails", readAs<Subscribed>,
     R"({"cloudspace_id":"","cloudspace_name":"","id":"","location":""})",
     kList + "overridable in body is required"},
    {"list: without data, written with an empty paging block", readAs<models::ListBackupTargets>,
     "{}", "ok", R"({"data":null,"pagination":{}})"},
    {"list: a row without its usage", readAs<models::ListBackupTargets>,
     R"({"data":[null,{"cloudspace_id":"c","cloudspace_name":"n","id":"t","name":"x"}]})",
     kList + kList + "usage in body is required"},
};

TEST(AreaBackupTargetsModels, LockingModesListsAndRequiredKeys) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::backup_targets_area
