// What backup targets hold, for the operator and for customers: the backup list's five defaults
// and status filter joined into one value, a required location left out when empty, "vm_id" an
// integer filter in one list and a text path segment in the target operations, the re-cased
// "Vm" and the capital "ListTargetVms" of the answer names, and the content models' required
// keys, free-form values and first failing entries.
#include <gtest/gtest.h>

#include <initializer_list>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/admin/backup_contents_service.h"
#include "swagger/generated/client/admin/delete_backup_parameters.h"
#include "swagger/generated/client/admin/delete_backup_responses.h"
#include "swagger/generated/client/admin/delete_vm_backups_parameters.h"
#include "swagger/generated/client/admin/delete_vm_backups_responses.h"
#include "swagger/generated/client/admin/get_backup_parameters.h"
#include "swagger/generated/client/admin/get_backup_responses.h"
#include "swagger/generated/client/admin/list_backups_parameters.h"
#include "swagger/generated/client/admin/list_backups_responses.h"
#include "swagger/generated/client/admin/list_target_vm_backups_parameters.h"
#include "swagger/generated/client/admin/list_target_vm_backups_responses.h"
#include "swagger/generated/client/admin/list_target_vms_parameters.h"
#include "swagger/generated/client/admin/list_target_vms_responses.h"
#include "swagger/generated/client/admin/repository_overview_parameters.h"
#include "swagger/generated/client/admin/repository_overview_responses.h"
#include "swagger/generated/client/customers/backup_contents_service.h"
#include "swagger/generated/client/customers/customer_delete_vm_backups_parameters.h"
#include "swagger/generated/client/customers/customer_delete_vm_backups_responses.h"
#include "swagger/generated/client/customers/customer_list_target_vm_backups_parameters.h"
#include "swagger/generated/client/customers/customer_list_target_vm_backups_responses.h"
#include "swagger/generated/client/customers/customer_repository_overview_parameters.h"
#include "swagger/generated/client/customers/customer_repository_overview_responses.h"
#include "swagger/generated/client/customers/get_customer_backup_parameters.h"
#include "swagger/generated/client/customers/get_customer_backup_responses.h"
#include "swagger/generated/client/customers/list_customer_backups_parameters.h"
#include "swagger/generated/client/customers/list_customer_backups_responses.h"
#include "swagger/generated/client/customers/list_customer_target_vms_parameters.h"
#include "swagger/generated/client/customers/list_customer_target_vms_responses.h"
#include "swagger/generated/models/backup_full_structs.h"
#include "swagger/generated/models/list_target_v_ms_pagination.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_full_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_disk_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_image_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_list_target_v_ms_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_network_interface_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_pci_address_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_vm_from_backup_struct.h"
#include "swagger/generated/models/vm_from_backup_structs.h"

namespace area_test::backup_contents_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
namespace cu = client::customers;

using AreaBackupContents = RequestTable;
using Full = models::TessmarStructsDrelmDataclassesDrelmBackupFullStruct;
using FromBackup = models::TessmarStructsDrelmDataclassesDrelmVMFromBackupStruct;
using Disk = models::TessmarStructsDrelmDataclassesDrelmDiskStruct;
using NIC = models::TessmarStructsDrelmDataclassesDrelmNetworkInterfaceStruct;
using TargetVM = models::TessmarStructsDrelmDataclassesDrelmListTargetVMsStruct;

// The target id "t1" is part of this prefix, so rows that use it must set the same id.
constexpr const char* kTarget = "/api/1/admin/backup-targets/t1";
constexpr const char* kCustomerTarget = "/api/1/customers/c/backup-targets/t1";
// The query of a backup list with its five defaults and the location "ams1". The location is no
// default but sits among them because keys are in alphabetical order; a row using this text has to
// set it itself.
constexpr const char* kBackupDefaults =
    "exclude_expired=false&limit=25&location=ams1&sort_by=creation_timestamp&sort_direction=-1&"
    "start_after=0";

// Unlike a plain table of literals, several rows build the expected path from a shared prefix; one
// side is made a std::string because two character pointers cannot be added.
TEST_F(AreaBackupContents, OperatorRequests) {
  const RequestCase cases[] = {
      {"backups: no record sends no query, not even the location",
       [](client::CloudAPI& a) {
         // The defaults and the location belong to the parameter record, so a null record leaves
         // the bare path.
         return outcome(a.Admin.BackupContents->ListBackups(nullptr, nullptr));
       },
       "GET", "/api/1/admin/backups"},
      {"backups: the five defaults, the location set after them",
       [](client::CloudAPI& a) {
         // The order is the point: WithDefaults wipes the policy and the machine id set before it,
         // and the location survives because it is set afterwards.
         auto p =
             ad::NewListBackupsParams().WithPolicy("p").WithVMID(7).WithDefaults().WithLocation(
                 "ams1");
         return outcome(a.Admin.BackupContents->ListBackups(p, nullptr));
       },
       "GET", std::string("/api/1/admin/backups?") + kBackupDefaults},
      {"backups: two statuses joined into one value, an unknown word as it stands",
       [](client::CloudAPI& a) {
         // The list becomes one status value joined by commas, each escaped as %2C, instead of a
         // repeated key. The words are not checked against known statuses, so "whatever" is passed
         // on.
         auto p = ad::NewListBackupsParams().WithLocation("ams1").WithStatus(
             std::vector<std::string>{"SUCCEEDED", "FAILED", "whatever"});
         return outcome(a.Admin.BackupContents->ListBackups(p, nullptr));
       },
       "GET", "/api/1/admin/backups?location=ams1&status=SUCCEEDED%2CFAILED%2Cwhatever"},
      {"backups: an empty status list, empty texts and a false flag",
       [](client::CloudAPI& a) {
         // Empty lists and empty texts are left out, key and all. The false flag and the negative
         // machine id were set and are therefore sent as they are.
         auto p = ad::NewListBackupsParams()
                      .WithStatus(std::vector<std::string>{})
                      .WithPolicy("")
                      .WithTargetID("")
                      .WithSortBy("")
                      .WithLatestOnly(false)
                      .WithVMID(-3);
         return outcome(a.Admin.BackupContents->ListBackups(p, nullptr));
       },
       "GET", "/api/1/admin/backups?latest_only=false&vm_id=-3"},
      {"one backup: an empty location is left out",
       [](client::CloudAPI& a) {
         // The slash in the id is escaped as %2F so that "b/1" stays a single path segment. The
         // location is never set, and the request goes out without it instead of failing.
         return outcome(a.Admin.BackupContents->GetBackup(
             ad::NewGetBackupParams().WithBackupID("b/1"), nullptr));
       },
       "GET", "/api/1/admin/backups/b%2F1"},
      {"delete one backup at a location",
       [](client::CloudAPI& a) {
         // With a location set, the deletion carries it in the query, not in the path.
         return outcome(a.Admin.BackupContents->DeleteBackup(
             ad::NewDeleteBackupParams().WithBackupID("b1").WithLocation("ams1"), nullptr));
       },
       "DELETE", "/api/1/admin/backups/b1?location=ams1"},
      {"repository overview",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupContents->RepositoryOverview(
             ad::NewRepositoryOverviewParams().WithTargetID("t1"), nullptr));
       },
       "GET", std::string(kTarget) + "/repository-overview"},
      {"target machines: defaults without a sort key",
       [](client::CloudAPI& a) {
         // This list has no default sort key, so WithDefaults clears "vm_name" and puts nothing in
         // its place. The backup list differs: its defaults sort by creation_timestamp.
         auto p =
             ad::NewListTargetVmsParams().WithSortBy("vm_name").WithDefaults().WithTargetID("t1");
         return outcome(a.Admin.BackupContents->ListTargetVms(p, nullptr));
       },
       "GET", std::string(kTarget) + "/vms?limit=25&sort_direction=-1&start_after=0"},
      {"one machine's backups: the machine a text path segment",
       [](client::CloudAPI& a) {
         // The machine id is text in the target operations, so it may hold a space, written as
         // %20. In the backup list the filter of the same name takes an integer.
         auto p = ad::NewListTargetVMBackupsParams().WithTargetID("t1").WithVMID("vm 7");
         return outcome(a.Admin.BackupContents->ListTargetVMBackups(p, nullptr));
       },
       "GET", std::string(kTarget) + "/vms/vm%207/backups"},
      {"delete one machine's backups",
       [](client::CloudAPI& a) {
         // Deleting uses the machine's own path, without the "/backups" ending that the listing
         // above has.
         return outcome(a.Admin.BackupContents->DeleteVMBackups(
             ad::NewDeleteVMBackupsParams().WithTargetID("t1").WithVMID("7"), nullptr));
       },
       "DELETE", std::string(kTarget) + "/vms/7"},
  };
  check(cases);
}

// The customer operations put the customer id in the path as well, which makes the moment of
// calling the defaults matter more: it can wipe part of the path and not just the query.
TEST_F(AreaBackupContents, CustomerRequests) {
  const RequestCase cases[] = {
      {"backups: the defaults, customer and location after them",
       [](client::CloudAPI& a) {
         // Customer and location are set after the defaults and survive, giving the same query as
         // the operator's list.
         auto p =
             cu::NewListCustomerBackupsParams().WithDefaults().WithCustomerID("c").WithLocation(
                 "ams1");
         return outcome(a.Customers.BackupContents->ListCustomerBackups(p, nullptr));
       },
       "GET", std::string("/api/1/customers/c/backups?") + kBackupDefaults},
      {"backups: the defaults clear the customer and the filters",
       [](client::CloudAPI& a) {
         auto p = cu::NewListCustomerBackupsParams()
                      .WithCustomerID("c")
                      .WithLocation("ams1")
                      .WithStatus(std::vector<std::string>{"FAILED"})
                      .WithXFields("data");
         // SetDefaults alters the record in place and resets the customer too. The path then has
         // an empty segment, "customers//backups", and the request is still sent, so ids must be
         // set after the defaults.
         p.SetDefaults();
         return outcome(a.Customers.BackupContents->ListCustomerBackups(p, nullptr));
       },
       "GET",
       "/api/1/customers//"
       "backups?exclude_expired=false&limit=25&sort_by=creation_timestamp&sort_direction=-1&start_"
       "after=0"},
      {"backups: one status, an integer machine filter",
       [](client::CloudAPI& a) {
         // A single status has no comma to escape. Without defaults just the two filters appear in
         // the query.
         auto p = cu::NewListCustomerBackupsParams()
                      .WithCustomerID("c")
                      .WithStatus(std::vector<std::string>{"RUNNING"})
                      .WithVMID(42);
         return outcome(a.Customers.BackupContents->ListCustomerBackups(p, nullptr));
       },
       "GET", "/api/1/customers/c/backups?status=RUNNING&vm_id=42"},
      {"one backup, its location",
       [](client::CloudAPI& a) {
         // The backup id is a path segment and the location a query value, as in the operator's
         // operation.
         auto p =
             cu::NewGetCustomerBackupParams().WithCustomerID("c").WithBackupID("b1").WithLocation(
                 "ams1");
         return outcome(a.Customers.BackupContents->GetCustomerBackup(p, nullptr));
       },
       "GET", "/api/1/customers/c/backups/b1?location=ams1"},
      {"target machines: the defaults",
       [](client::CloudAPI& a) {
         // This is the working order, defaults first. The location falls between limit and
         // sort_direction since the keys are sorted.
         auto p = cu::NewListCustomerTargetVmsParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithLocation("ams1");
         return outcome(a.Customers.BackupContents->ListCustomerTargetVms(p, nullptr));
       },
       "GET",
       std::string(kCustomerTarget) +
           "/vms?limit=25&location=ams1&sort_direction=-1&start_after=0"},
      {"target machines: the defaults leave the identifiers and the location empty",
       [](client::CloudAPI& a) {
         // The same calls with the defaults last: customer, target and location are all emptied.
         // The ids leave double slashes in the path, while the location disappears from the query.
         auto p = cu::NewListCustomerTargetVmsParams()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithLocation("ams1")
                      .WithDefaults();
         return outcome(a.Customers.BackupContents->ListCustomerTargetVms(p, nullptr));
       },
       "GET", "/api/1/customers//backup-targets//vms?limit=25&sort_direction=-1&start_after=0"},
      {"repository overview",
       [](client::CloudAPI& a) {
         auto p = cu::NewCustomerRepositoryOverviewParams().WithCustomerID("c").WithTargetID("t1");
         return outcome(a.Customers.BackupContents->CustomerRepositoryOverview(p, nullptr));
       },
       "GET", std::string(kCustomerTarget) + "/repository-overview"},
      {"one machine's backups, SetDefaults keeping the path",
       [](client::CloudAPI& a) {
         auto p = cu::NewCustomerListTargetVMBackupsParams()
                      .WithCustomerID("c")
                      .WithTargetID("t1")
                      .WithVMID("7")
                      .WithXFields("result");
         // For this record SetDefaults resets nothing: the ids and the mask "result" are kept, in
         // contrast to the two list records above. Whether defaults clear earlier values thus
         // depends on the operation.
         p.SetDefaults();
         return outcome(a.Customers.BackupContents->CustomerListTargetVMBackups(p, nullptr));
       },
       "GET", std::string(kCustomerTarget) + "/vms/7/backups", "", "result"},
      {"delete one machine's backups, empty ids still written",
       [](client::CloudAPI& a) {
         // Unset ids are written as empty segments, and the path ends in a slash. No check for
         // missing ids stops the deletion from being sent.
         return outcome(a.Customers.BackupContents->CustomerDeleteVMBackups(
             cu::NewCustomerDeleteVMBackupsParams(), nullptr));
       },
       "DELETE", "/api/1/customers//backup-targets//vms/"},
  };
  check(cases);
}

// Each table pairs a status and body with the text the outcome must give, and the call is repeated
// for its answers. The parameters are null because the reading of the answer is what counts; the
// texts show the path template with its braces, not the filled path. Texts ending in dots leave
// the rest open. The first table shows that a 200 with an empty body is a success with an empty
// result, while 404 is reported as an unexpected response.
TEST_F(AreaBackupContents, Answers) {
  checkAnswers(
      std::vector<AnswerCase>{
          {"empty body", 200, "",
           "ok: [GET /admin/backup-targets/{target_id}/vms/{vm_id}/backups][200] "
           "listTargetVmBackupsOK  &{Result:[]}"},
          {"not found", 404, "", "unexpected response: 404 Not Found:  (status 404): {}"}},
      [&] { return api().Admin.BackupContents->ListTargetVMBackups(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{{"removed", 200, R"({"success":true})",
                               "ok: [DELETE /admin/backup-targets/{target_id}/vms/{vm_id}][200] "
                               "deleteVmBackupsOK  &{Success:true}"}},
      [&] { return api().Admin.BackupContents->DeleteVMBackups(nullptr, nullptr); });
  // The page has no pagination block and is still a success.
  checkAnswers(
      std::vector<AnswerCase>{
          {"a page", 200, R"({"data":[]})",
           "ok: [GET /admin/backup-targets/{target_id}/vms][200] listTargetVmsOK  "
           "&{Data:[..."}},
      [&] { return api().Admin.BackupContents->ListTargetVms(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{
          {"empty body", 200, "",
           "ok: [GET /customers/{customer_id}/backup-targets/{target_id}/vms/{vm_id}/"
           "backups][200] customerListTargetVmBackupsOK  &{Result:[]}"}},
      [&] {
        return api().Customers.BackupContents->CustomerListTargetVMBackups(nullptr, nullptr);
      });
  // Just 200 counts as success for this deletion. A 204 is also in the success range of HTTP, yet
  // it ends up as an unexpected response.
  const AnswerCase removed[] = {
      {"removed", 200, R"({"success":true})",
       "ok: [DELETE /customers/{customer_id}/backup-targets/{target_id}/vms/{vm_id}][200] "
       "customerDeleteVmBackupsOK  "
       "&{Success:true}"},
      {"no content is no success", 204, "",
       "unexpected response: 204 No Content:  (status 204): {}"},
  };
  checkAnswers(removed, [&] {
    return api().Customers.BackupContents->CustomerDeleteVMBackups(nullptr, nullptr);
  });
  checkAnswers(
      std::vector<AnswerCase>{
          {"a page", 200, R"({"data":[],"pagination":{}})",
           "ok: [GET /customers/{customer_id}/backup-targets/{target_id}/vms][200] "
           "listCustomerTargetVmsOK  &{Data:[..."}},
      [&] { return api().Customers.BackupContents->ListCustomerTargetVms(nullptr, nullptr); });
  // A null entry in the list is accepted, whereas a memory of 1.5 makes the decoding fail: the
  // outcome is then a JSON error although the status was 200.
  checkAnswers(
      std::vector<AnswerCase>{
          {"a list", 200, R"({"result":[null]})",
           "ok: [GET /customers/{customer_id}/backup-targets/{target_id}/"
           "repository-overview][200] customerRepositoryOverviewOK  &{Result:[..."},
          {"memory with a fraction", 200, R"({"result":[{"memory":1.5}]})", "json: ..."}},
      [&] { return api().Customers.BackupContents->CustomerRepositoryOverview(nullptr, nullptr); });
  // An answer holding nothing but an id is a success. Absent keys do not fail the call; finding
  // them is left to the separate validation tested further down.
  checkAnswers(
      std::vector<AnswerCase>{{"a backup", 200, R"({"id":"b1"})",
                               "ok: [GET /customers/{customer_id}/backups/{backup_id}][200] "
                               "getCustomerBackupOK  &{..."}},
      [&] { return api().Customers.BackupContents->GetCustomerBackup(nullptr, nullptr); });
}

// Builds the validation text for a set of missing keys: each key becomes its "in body is required"
// message and failureList puts them under one heading. The keys must be given in the order in
// which validation reports them, since the result is compared as one text.
std::string requiredList(std::initializer_list<const char*> keys) {
  std::vector<std::string> members;
  for (const char* k : keys) members.push_back(required(k));
  return failureList(members);
}

// A full backup record with every key but "policy".
const std::string kFullJSON =
    R"({"account_id":1,"account_name":"acme","cloudspace_id":"cs1","cloudspace_name":"web","creation_timestamp":0,)"
    R"("data_size":0,"delta_size":0,"end_time":0,"failure_description":"","failure_reason":"","id":"b1",)"
    R"("location":"ams1","metadata":{},"origin":"","policy_name":"nightly","previous_backup":"","snapshot_end_time":0,)"
    R"("snapshot_status":"","snapshot_time":0,"start_time":0,"status":"NOT_A_BACKUP_STATUS","target":"t1","vm_id":7,)"
    R"("vm_name":"web-1","warnings":[],"workflow":"w"})";

// Cuts one member out of the full record. The argument is the key with its quotes, so that "id"
// cannot match inside "account_id". The key must exist and have another one after it, and its
// value must not contain a comma followed by a quote, because that pair marks the end of the
// member.
std::string fullWithout(const std::string& member) {
  // Works on a copy, as the full record is shared by several checks.
  std::string j = kFullJSON;
  auto at = j.find(member);
  auto end = j.find(",\"", at);
  // The extra 1 takes the comma along. For "warnings" this removes `"warnings":[],` and leaves
  // `"workflow"` directly behind the comma of the member before, so the text stays valid JSON.
  j.erase(at, end - at + 1);
  return j;
}

// Twelve of a disk's thirteen required keys, with "size" left out on purpose: a disk built from
// this text fails for exactly one reason. It has no braces, so a row can wrap it in its own.
const std::string kDisk =
    R"("backup_blocksize":0,"backup_size":0,"clone_disk_guid":"","delta_size":0,"host":"","id":1,"port":0,)"
    R"("reference_id":"","restic_snapshot_id":"","restic_snapshot_path":"","snapshot_guid":"","type":"")";
// The nine plain members of a machine, without braces or a closing comma. A row adds the disks,
// the network interfaces, metadata and userdata, and so decides which of these four is missing or
// null.
const std::string kVM =
    R"("boot_disk_id":1,"description":"","hostname":"","id":7,"memory":1024,"name":"web","reference_id":"",)"
    R"("vcpus":2,"vtpm_restic_snapshot_id":"")";

TEST(AreaBackupContentsModels, FullBackupRecords) {
  // Zeros, empty texts and an empty list all count as present. The unknown status word passes too,
  // since validation does not compare it with a list of statuses, and the absent policy is not
  // missed.
  EXPECT_EQ(validation(decoded<Full>(kFullJSON)), "ok");
  EXPECT_EQ(validation(decoded<Full>(fullWithout("\"policy_name\""))),
            requiredList({"policy_name"}));
  // The full record has an empty warnings list and passes; it is the missing key that fails.
  EXPECT_EQ(validation(decoded<Full>(fullWithout("\"warnings\""))), requiredList({"warnings"}));
  // An untouched record reports 25 missing keys. Neither "policy" nor "metadata" is among them, so
  // both may be absent.
  EXPECT_EQ(validation(Full{}), requiredList({"account_id",
                                              "account_name",
                                              "cloudspace_id",
                                              "cloudspace_name",
                                              "creation_timestamp",
                                              "data_size",
                                              "delta_size",
                                              "end_time",
                                              "failure_description",
                                              "failure_reason",
                                              "id",
                                              "location",
                                              "origin",
                                              "policy_name",
                                              "previous_backup",
                                              "snapshot_end_time",
                                              "snapshot_status",
                                              "snapshot_time",
                                              "start_time",
                                              "status",
                                              "target",
                                              "vm_id",
                                              "vm_name",
                                              "warnings",
                                              "workflow"}));
  // An empty policy is the one key left out; the ownership block is an object even when empty.
  const std::string written = marshalled(decoded<Full>(R"({"policy":""})"));
  EXPECT_EQ(written.find("\"policy\":"), std::string::npos) << written;
  // A required key without a value is written as null and not dropped, so the reader of the text
  // can see that it is unset.
  EXPECT_NE(written.find(R"("policy_name":null)"), std::string::npos) << written;
  // The search stops at the opening brace: it demands an object but leaves its content open.
  EXPECT_NE(written.find(R"("metadata":{)"), std::string::npos) << written;
  // The counterpart to the empty policy: with a value the key is written, so leaving it out
  // depends on the value alone.
  EXPECT_NE(marshalled(decoded<Full>(R"({"policy":"daily"})")).find(R"("policy":"daily")"),
            std::string::npos);
}

// Heading of a failure list. It occurs twice in a row where a list member fails, because the
// failure list of the member is nested in that of its owner.
const std::string kList = "validation failure list:\n";

// Rows give a title, a reader for the type, the JSON to read, the expected validation text and
// optionally the JSON written back. They use the strings defined above while being initialised, so
// those must stay above this table. Validation stops at the first failing entry of a list: with
// disks null, one without size and {"id":2}, the null is skipped and just the missing size is
// reported. Free-form values such as false, 0 or "" satisfy a required key, but null does not.
// Nested objects left empty are not examined, yet are written with null members.
const ReadCase kModels[] = {
    {"machine: empty lists and free values pass", readAs<FromBackup>,
     "{" + kVM + R"(,"disks":[],"network_interfaces":[],"metadata":false,"userdata":{}})", "ok"},
    {"machine: no disk list, a null metadata", readAs<FromBackup>,
     "{" + kVM + R"(,"network_interfaces":[],"metadata":null,"userdata":0})",
     kList + "disks in body is required\nmetadata in body is required"},
    {"machine: only the first disk without a size", readAs<FromBackup>,
     "{" + kVM + R"(,"disks":[null,{)" + kDisk +
         R"(},{"id":2}],"network_interfaces":[null],"metadata":"","userdata":[]})",
     kList + kList + "size in body is required"},
    {"machine: no image, written as four nulls", readAs<FromBackup>,
     "{" + kVM +
         R"(,"disks":[],"network_interfaces":[],"metadata":{"k":"v"},"userdata":"#cloud-config"})",
     "ok",
     R"({"boot_disk_id":1,"description":"","disks":[],"hostname":"","id":7,)"
     R"("image":{"boot_type":null,"id":null,"os":null,"os_type":null},"memory":1024,"metadata":{"k":"v"},"name":"web",)"
     R"("network_interfaces":[],"reference_id":"","userdata":"#cloud-config","vcpus":2,"vtpm_restic_snapshot_id":""})"},
    {"interface: a missing PCI address is not looked at", readAs<NIC>,
     R"({"ip_address":"","mac_address":"","model":"virtio","type":"","pci_address":null})", "ok",
     R"({"ip_address":"","mac_address":"","model":"virtio","pci_address":{"bus":null,"domain":null,"function":null,"guid":null,"slot":null},"type":""})"},
    {"disk: all thirteen keys", readAs<Disk>, "{}",
     requiredList({"backup_blocksize", "backup_size", "clone_disk_guid", "delta_size", "host", "id",
                   "port", "reference_id", "restic_snapshot_id", "restic_snapshot_path", "size",
                   "snapshot_guid", "type"})},
    {"image: its four keys", readAs<models::TessmarStructsDrelmDataclassesDrelmImageStruct>,
     R"({"id":0})", requiredList({"boot_type", "os", "os_type"})},
    {"PCI address: its five keys",
     readAs<models::TessmarStructsDrelmDataclassesDrelmPciAddressStruct>, R"({"guid":""})",
     requiredList({"bus", "domain", "function", "slot"})},
    {"target machine: an empty latest backup is not looked at", readAs<TargetVM>,
     R"({"vm_id":7,"vm_name":"web","latest_backup":{}})", "ok"},
    {"target machine: its two keys", readAs<TargetVM>, R"({"latest_backup":{"status":"bogus"}})",
     requiredList({"vm_id", "vm_name"})},
    {"backup list: [null] passes", readAs<models::BackupFullStructs>, R"({"result":[null]})", "ok",
     R"({"result":[null]})"},
    {"backup list: missing passes, written as null", readAs<models::BackupFullStructs>, "{}", "ok",
     R"({"result":null})"},
    {"repository overview: the first bad machine", readAs<models::VMFromBackupStructs>,
     R"({"result":[{"id":1},{"id":2}]})",
     kList + kList +
         "boot_disk_id in body is required\ndescription in body is required\ndisks in body is "
         "required\nhostname "
         "in body is required\nmemory in body is required\nmetadata in body is required\nname in "
         "body is "
         "required\nnetwork_interfaces in body is required\nreference_id in body is "
         "required\nuserdata in body is "
         "required\nvcpus in body is required\nvtpm_restic_snapshot_id in body is required"},
    {"machine page: nothing set", readAs<models::ListTargetVMsPagination>, "{}", "ok",
     R"({"data":null,"pagination":{}})"},
};

// One run over the table covers both directions, reading with validation and, for rows with a
// fifth text, writing back.
TEST(AreaBackupContentsModels, MachinesDisksAndPages) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::backup_contents_area
