// Backups and restore of a machine: the backup listing's defaults and status list, required
// query texts left out when empty, a policy always sent, the restore records' required keys
// and first-failing disk, the "Vm" of the backup answers' names, and the TPM secret of a
// restore body kept out of the debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/assign_virtual_machine_backup_policy_parameters.h"
#include "swagger/generated/client/customers/assign_virtual_machine_backup_policy_responses.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_backup_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_backup_responses.h"
#include "swagger/generated/client/customers/create_vm_backup_parameters.h"
#include "swagger/generated/client/customers/create_vm_backup_responses.h"
#include "swagger/generated/client/customers/delete_vm_backup_parameters.h"
#include "swagger/generated/client/customers/delete_vm_backup_responses.h"
#include "swagger/generated/client/customers/get_vm_backup_parameters.h"
#include "swagger/generated/client/customers/get_vm_backup_responses.h"
#include "swagger/generated/client/customers/list_vm_backups_parameters.h"
#include "swagger/generated/client/customers/list_vm_backups_responses.h"
#include "swagger/generated/client/customers/restore_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/restore_virtual_machine_progress_parameters.h"
#include "swagger/generated/client/customers/restore_virtual_machine_progress_responses.h"
#include "swagger/generated/client/customers/restore_virtual_machine_responses.h"
#include "swagger/generated/client/customers/unassign_virtual_machine_backup_policy_parameters.h"
#include "swagger/generated/client/customers/unassign_virtual_machine_backup_policy_responses.h"
#include "swagger/generated/client/customers/vm_backups_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_create_vm_from_backup_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_restore_disk_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_restore_vm_response.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_restore_vm_struct.h"

namespace area_test::vm_backups_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaVMBackups = AreaClientTest;
using FromBackup = models::TessmarStructsDrelmDataclassesDrelmCreateVMFromBackupStruct;
using RestoreVM = models::TessmarStructsDrelmDataclassesDrelmRestoreVMStruct;
using RestoreAnswer = models::TessmarStructsDrelmDataclassesDrelmRestoreVMResponse;

// Route pattern used to build the expected answer texts in Answers. Its placeholders stay unfilled
// because a response prints its route, not the address that was called; the request table below
// spells out real addresses, starting with /api/1.
constexpr const char* kVM = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}";

// A listing record with just the three identifiers set. It does not apply the defaults, so a query
// key seen in a case built on it comes from that case's own setters.
cu::ListVMBackupsParams list() {
  return cu::NewListVMBackupsParams().WithCustomerID("c").WithCloudspaceID("s").WithVMID(7);
}

// A row gives a name, one call on the client it is handed, then the expected method and address,
// and optionally the body and the X-Fields value. A row that needs X-Fields but no body passes an
// empty text to hold the body's place. Query keys are expected in alphabetical order, whatever
// order the setters ran in.
TEST_F(AreaVMBackups, Requests) {
  expectRequests({
      {"list: a fresh record sends no query",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMBackups->ListVMBackups(list(), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/backups"},
      {"list: the five defaults",
       [](client::CloudAPI& a) {
         // WithDefaults comes first and the identifiers after it. The order matters, because
         // WithDefaults resets the whole record, as the next row shows.
         auto p = cu::NewListVMBackupsParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7);
         return outcome(a.Customers.VMBackups->ListVMBackups(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/cloudspaces/s/vms/7/"
       "backups?exclude_expired=false&limit=25&sort_by=creation_timestamp&"
       "sort_direction=-1&start_after=0"},
      {"list: defaults after the identifiers clear them",
       [](client::CloudAPI& a) {
         // WithDefaults replaces what was set before it: the status filter is gone from the query,
         // both text identifiers become empty, which leaves the double slashes in the path, and
         // the machine id falls back to 0.
         auto p = list().WithStatus(std::vector<std::string>{"FAILED"}).WithDefaults();
         return outcome(a.Customers.VMBackups->ListVMBackups(p, nullptr));
       },
       "GET",
       "/api/1/customers//cloudspaces//vms/0/"
       "backups?exclude_expired=false&limit=25&sort_by=creation_timestamp&"
       "sort_direction=-1&start_after=0"},
      {"list: two statuses in one value",
       [](client::CloudAPI& a) {
         // The list becomes one query value joined by a comma, and that comma is escaped as %2C.
         // The key is not repeated for the second status.
         return outcome(a.Customers.VMBackups->ListVMBackups(
             list().WithStatus(std::vector<std::string>{"SUCCEEDED", "FAILED"}), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/backups?status=SUCCEEDED%2CFAILED"},
      {"list: an empty status list sends nothing",
       [](client::CloudAPI& a) {
         // A list that is set but holds nothing gives the same address as a list that was never
         // set, not a bare "status=".
         return outcome(a.Customers.VMBackups->ListVMBackups(
             list().WithStatus(std::vector<std::string>{}), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/backups"},
      {"list: empty texts left out, a set 0 and false written",
       [](client::CloudAPI& a) {
         // Optional texts and optional numbers follow different rules. An empty text is dropped,
         // while a number or flag is written once it has been set, so limit=0 and
         // latest_only=false reach the server although both are zero values.
         auto p = list().WithPolicy("").WithSortBy("").WithTargetID("").WithLimit(0).WithLatestOnly(
             false);
         return outcome(a.Customers.VMBackups->ListVMBackups(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/backups?latest_only=false&limit=0"},
      {"list: every filter, X-Fields",
       [](client::CloudAPI& a) {
         // The setters run policy, target, expired, start, yet the query reads exclude_expired,
         // policy, start_after, target_id. X-Fields is matched in its own column and does not show
         // up in the address.
         auto p = list()
                      .WithPolicy("daily")
                      .WithTargetID("t1")
                      .WithExcludeExpired(true)
                      .WithStartAfter(50)
                      .WithXFields("data");
         return outcome(a.Customers.VMBackups->ListVMBackups(p, nullptr));
       },
       "GET",
       "/api/1/customers/c/cloudspaces/s/vms/7/"
       "backups?exclude_expired=true&policy=daily&start_after=50&target_id=t1",
       "", "data"},
      {"back up: an unset policy is sent as 0",
       [](client::CloudAPI& a) {
         // The policy here is a required number, unlike the optional text filter of the listing,
         // so it is written even when nobody set it. The machine id -1 goes into the path with its
         // sign; the client does not refuse it.
         auto p =
             cu::NewCreateVMBackupParams().WithCustomerID("c").WithCloudspaceID("s").WithVMID(-1);
         return outcome(a.Customers.VMBackups->CreateVMBackup(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/-1/backups?policy=0"},
      {"read a backup whose id holds a slash",
       [](client::CloudAPI& a) {
         // The slash inside the id has to be escaped as %2F so that the id stays one path segment.
         // Written plainly it would give backups/b/1, which is a different route.
         auto p = cu::NewGetVMBackupParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithBackupID("b/1");
         return outcome(a.Customers.VMBackups->GetVMBackup(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/backups/b%2F1"},
      {"delete a backup",
       [](client::CloudAPI& a) {
         auto p = cu::NewDeleteVMBackupParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithBackupID("b1");
         return outcome(a.Customers.VMBackups->DeleteVMBackup(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/7/backups/b1"},
      {"assign a policy without a target",
       [](client::CloudAPI& a) {
         // The policy id is part of the path, while the target is an optional query text. With no
         // target set the address ends at the policy id, without a question mark.
         auto p = cu::NewAssignVirtualMachineBackupPolicyParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithPolicyID("p1");
         return outcome(a.Customers.VMBackups->AssignVirtualMachineBackupPolicy(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/backup-policies/p1"},
      {"unassign a policy for one target",
       [](client::CloudAPI& a) {
         // Same path as the assignment above; the method tells the two apart. Here the target is
         // set, so it is added to the query.
         auto p = cu::NewUnassignVirtualMachineBackupPolicyParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithPolicyID("p1")
                      .WithTargetID("t1");
         return outcome(a.Customers.VMBackups->UnassignVirtualMachineBackupPolicy(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/7/backup-policies/p1?target_id=t1"},
      {"restore without a reason, and without a body",
       [](client::CloudAPI& a) {
         // Neither the reason nor the payload is set. The request still goes out, with no query
         // and no body expected.
         auto p = cu::NewRestoreVirtualMachineParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7);
         return outcome(a.Customers.VMBackups->RestoreVirtualMachine(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/restore"},
      {"restore: the reason sent blanks and all",
       [](client::CloudAPI& a) {
         // Only a truly empty text counts as absent. A single blank is neither trimmed nor
         // dropped, and in the query it is encoded as a plus sign.
         auto p = cu::NewRestoreVirtualMachineParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithReason(" ");
         return outcome(a.Customers.VMBackups->RestoreVirtualMachine(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/restore?reason=+"},
      {"restore progress",
       [](client::CloudAPI& a) {
         auto p = cu::NewRestoreVirtualMachineProgressParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7);
         return outcome(a.Customers.VMBackups->RestoreVirtualMachineProgress(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/restore-vm-progress"},
      {"create from a backup without a body",
       [](client::CloudAPI& a) {
         // The path has create-from-backup in the place where other rows have a machine id, since
         // the machine does not exist yet. Customer and cloudspace are therefore the only
         // identifiers to set.
         auto p =
             cu::NewCreateVirtualMachineFromBackupParams().WithCustomerID("c").WithCloudspaceID(
                 "s");
         return outcome(a.Customers.VMBackups->CreateVirtualMachineFromBackup(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/create-from-backup"},
      {"create from a backup: an invalid body is sent as it stands",
       [](client::CloudAPI& a) {
         // Only two of the seven keys are set. The client does not validate before sending: the
         // five unset keys are written as null, and private_ip, set to an empty text, is written
         // as "". The expected body also ends in a newline, which has to stay in the comparison.
         auto body = std::make_shared<FromBackup>();
         body->BackupID = "b1";
         body->PrivateIP = "";
         auto p = cu::NewCreateVirtualMachineFromBackupParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(body);
         return outcome(a.Customers.VMBackups->CreateVirtualMachineFromBackup(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/create-from-backup",
       "{\"backup_id\":\"b1\",\"description\":null,\"hostname\":null,\"name\":null,\"private_ip\":"
       "\"\",\"target_id\":null,"
       "\"tpm_secret\":null}\n"},
  });
}

// For these calls 200 is the one success status. A 201 or 204 is reported as an API error just
// like a 404, although HTTP counts both as successes. The parameter records are null because only
// the handling of the answer matters here.
TEST_F(AreaVMBackups, OnlyTwoHundredIsDocumented) {
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Customers.VMBackups->CreateVMBackup(nullptr, nullptr); });
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)}},
      [&] { return api().Customers.VMBackups->RestoreVirtualMachine(nullptr, nullptr); });
}

// Feeds prepared answers to the calls and compares the resulting text. An expected text that ends
// in three dots gives only the beginning, for payloads too long to spell out or error details not
// worth pinning down.
TEST_F(AreaVMBackups, Answers) {
  const std::string vm = kVM;
  // The first answer has no account id, and the text shows it as <nil> instead of failing, so
  // missing keys do not stop decoding. The second puts 1.5 into a whole-number field, which is a
  // decoding error and not a rounded value.
  const AnswerCase backup[] = {
      {"a backup", 200, R"({"id":"b1","status":"RUNNING","vm":{"name":"web"},"metadata":{}})",
       "ok: [GET " + vm + "/backups/{backup_id}][200] getVmBackupOK  &{AccountID:<nil>..."},
      {"a size with a fraction", 200, R"({"data_size":1.5})", "json: ..."},
  };
  checkAnswers(backup, [&] { return api().Customers.VMBackups->GetVMBackup(nullptr, nullptr); });
  // An empty object is enough for a success. Decoding does not check for required keys; that is
  // left to the separate validation.
  checkAnswers(
      std::vector<AnswerCase>{
          {"created", 200, "{}", "ok: [POST " + vm + "/backups][200] createVmBackupOK  &{..."}},
      [&] { return api().Customers.VMBackups->CreateVMBackup(nullptr, nullptr); });
  // A 200 with no body at all still succeeds, and the payload is a fresh record whose Success is
  // false. A caller cannot tell this from an answer that says false.
  checkAnswers(
      std::vector<AnswerCase>{
          {"deleted", 200, "",
           "ok: [DELETE " + vm + "/backups/{backup_id}][200] deleteVmBackupOK  &{Success:false}"}},
      [&] { return api().Customers.VMBackups->DeleteVMBackup(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{{"a page", 200, R"({"data":[],"pagination":{"count":0}})",
                               "ok: [GET " + vm + "/backups][200] listVmBackupsOK  &{Data:[..."}},
      [&] { return api().Customers.VMBackups->ListVMBackups(nullptr, nullptr); });
  // Counterpart to the deletion above: with a body present, the true it carries reaches the
  // payload.
  checkAnswers(
      std::vector<AnswerCase>{
          {"removed", 200, R"({"success":true})",
           "ok: [DELETE " + vm +
               "/backup-policies/{policy_id}][200] unassignVirtualMachineBackupPolicyOK  "
               "&{Success:true}"}},
      [&] {
        return api().Customers.VMBackups->UnassignVirtualMachineBackupPolicy(nullptr, nullptr);
      });

  // An empty answer to a restore leaves all three keys absent, and writes them back as null.
  answer(openapi_test::json(200, ""));
  // The answer has to be handed over before the call that consumes it, which is why answer()
  // stands first in each of these pairs.
  auto created = api().Customers.VMBackups->CreateVirtualMachineFromBackup(nullptr, nullptr);
  // An assertion and not an expectation, because the lines below dereference the result and a
  // failed one holds no response.
  ASSERT_TRUE(created) << created.error().text();
  // The same three absent values are looked at twice: written as JSON they are null, printed
  // through Error() they are <nil>.
  EXPECT_EQ(marshalled(*(*created)->GetPayload()),
            R"({"backup_id":null,"task_id":null,"vm_id":null})");
  // The route is spelled out here because it ends in create-from-backup and so cannot be built
  // from kVM, which ends in the machine id.
  EXPECT_EQ(
      (*created)->Error(),
      "[POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/create-from-backup][200] "
      "createVirtualMachineFromBackupOK  &{BackupID:<nil> TaskID:<nil> VMID:<nil>}");

  answer(openapi_test::json(200, R"({"disks":[],"starttime":1,"status":"RUNNING","vm_id":7})"));
  auto progress = api().Customers.VMBackups->RestoreVirtualMachineProgress(nullptr, nullptr);
  ASSERT_TRUE(progress) << progress.error().text();
  // Checks that the list is present before the next line looks inside it. An empty list in the
  // answer must stay a present, empty list and not turn into an absent one.
  ASSERT_TRUE((*progress)->GetPayload()->Disks.has_value());
  EXPECT_TRUE((*progress)->GetPayload()->Disks->empty());
  // An empty disk list satisfies the required "disks" key, since validation asks whether the key
  // is present and not whether it holds anything.
  EXPECT_EQ(validation(*(*progress)->GetPayload()), "ok");
}

// A machine's TPM secret travels in a restore body by design, and may sit in the machine a
// backup answer carries; the debug dump shows neither.
TEST_F(AreaVMBackups, TPMSecretsStayOutOfTheDebugDump) {
  // Set before the client below is built, so the debug switch is already on while that client is
  // constructed and during both calls.
  openapi_test::ScopedEnv debug("SWAGGER_DEBUG", "1");
  // A client of its own, pointed at the same test server, takes the place of the fixture's api()
  // so that it comes into being with the debug variable set.
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  auto body = std::make_shared<FromBackup>();
  body->BackupID = "b1";
  // The request carries fixture 2 and the backup answer further down carries fixture 1. Both share
  // the start "TPM-fixture", so one search at the end covers both directions, and the digit in a
  // failing dump tells which side it came from.
  body->TpmSecret = "TPM-fixture-2";
  answer(openapi_test::json(200, R"({"backup_id":"b1","task_id":"t","vm_id":8})"));
  ::testing::internal::CaptureStderr();
  // The result is kept and not asserted yet. A failing assertion leaves the test at once, and the
  // stderr capture started above would then still be running.
  auto c = dumping.Customers.VMBackups->CreateVirtualMachineFromBackup(
      cu::NewCreateVirtualMachineFromBackupParams()
          .WithCustomerID("c")
          .WithCloudspaceID("s")
          .WithPayload(body),
      nullptr);
  // Handed over only after the first call is done, so each call meets the answer meant for it.
  answer(
      openapi_test::json(200, R"({"id":"b1","vm":{"name":"web","tpm_secret":"TPM-fixture-1"}})"));
  auto r = dumping.Customers.VMBackups->GetVMBackup(nullptr, nullptr);
  // Ends the capture and returns the output of both calls together. From here on assertions may
  // leave the test early.
  std::string dump = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(c) << c.error().text();
  ASSERT_TRUE(r) << r.error().text();
  // The three positive searches come first to show that bodies were dumped at all. Without them an
  // empty dump would pass the final check. "b1" comes from the create call, "web" from the backup
  // answer, and the asterisks show the secret's key kept with its value masked.
  EXPECT_NE(dump.find(R"("backup_id":"b1")"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("name":"web")"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("tpm_secret":"********")"), std::string::npos) << dump;
  // Searches for the shared start of both secrets, so neither the one sent nor the one received
  // may appear anywhere in the dump.
  EXPECT_EQ(dump.find("TPM-fixture"), std::string::npos) << dump;
}

TEST(AreaVMBackupsModels, RequiredKeysAndTheFirstFailingDisk) {
  // Validation gathers all missing keys instead of stopping at the first. One of the seven keys is
  // given, so six failures are expected, in this order.
  EXPECT_EQ(validation(decoded<FromBackup>(R"({"backup_id":"b"})")),
            failureList({required("description"), required("hostname"), required("name"),
                         required("private_ip"), required("target_id"), required("tpm_secret")}));
  // Required means present, not filled: seven empty texts pass.
  EXPECT_EQ(
      validation(decoded<FromBackup>(
          R"({"backup_id":"","description":"","hostname":"","name":"","private_ip":"","target_id":"","tpm_secret":""})")),
      "ok");
  // A record built in code with nothing set fails for each of its three keys. The next check shows
  // that empty texts and a machine id of 0 count as given.
  EXPECT_EQ(validation(RestoreAnswer{}),
            failureList({required("backup_id"), required("task_id"), required("vm_id")}));
  EXPECT_EQ(validation(decoded<RestoreAnswer>(R"({"backup_id":"","task_id":"","vm_id":0})")), "ok");

  EXPECT_EQ(validation(decoded<RestoreVM>(R"({"disks":[],"starttime":0,"status":"","vm_id":0})")),
            "ok");
  // Leaving "disks" out is a failure, whereas the empty list in the check above passes.
  EXPECT_EQ(validation(decoded<RestoreVM>(R"({"starttime":0,"status":"","vm_id":0})")),
            failureList({required("disks")}));
  // The second disk's own list is the record's one failure for "disks"; the third is never
  // looked at, and the keys after "disks" are checked all the same.
  const std::string disk = R"("id":1,"name":"d","status":"","type":"")";
  // Traced through the list: the null entry is passed over, the first disk is complete, the second
  // lacks progress and yields the nested failure, and the third, which lacks size, adds nothing.
  // Of the later keys vm_id is given, so only starttime and status follow.
  EXPECT_EQ(validation(decoded<RestoreVM>(
                R"({"disks":[null,{)" + disk + R"(,"progress":0,"size":1},{)" + disk +
                R"(,"size":1},{)" + disk + R"(,"progress":5}],"vm_id":7})")),
            failureList(
                {failureList({required("progress")}), required("starttime"), required("status")}));
  // Writing does not depend on validity. A record that would fail validation is still written,
  // with each absent key as null, the list included.
  EXPECT_EQ(marshalled(RestoreVM{}),
            R"({"disks":null,"starttime":null,"status":null,"vm_id":null})");
}

}  // namespace
}  // namespace area_test::vm_backups_area
