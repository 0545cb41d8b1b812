// A location's backup settings: two flags that tell absent from false, both always written and
// both required, read and replaced as one record.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/admin/backup_settings_service.h"
#include "swagger/generated/client/admin/get_backup_settings_parameters.h"
#include "swagger/generated/client/admin/get_backup_settings_responses.h"
#include "swagger/generated/client/admin/update_backup_settings_parameters.h"
#include "swagger/generated/client/admin/update_backup_settings_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_backups_backup_settings_struct.h"

namespace area_test::backup_settings_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;

using AreaBackupSettings = RequestTable;
using Settings = models::TessmarStructsDrelmDataclassesBackupsBackupSettingsStruct;

TEST_F(AreaBackupSettings, Requests) {
  const RequestCase cases[] = {
      {"read",
       [](client::CloudAPI& a) {
         auto p = ad::NewGetBackupSettingsParams().WithLocation("ams 1").WithXFields(
             "allow_backup_override");
         return outcome(a.Admin.BackupSettings->GetBackupSettings(p, nullptr));
       },
       "GET", "/api/1/admin/locations/ams%201/backups-settings", "", "allow_backup_override"},
      {"replace without a payload, the location empty",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BackupSettings->UpdateBackupSettings(
             ad::NewUpdateBackupSettingsParams(), nullptr));
       },
       "PUT", "/api/1/admin/locations//backups-settings"},
      {"replace: false is sent as false, an absent flag as null",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<Settings>();
         body->AllowBackupOverride = false;
         return outcome(a.Admin.BackupSettings->UpdateBackupSettings(
             ad::NewUpdateBackupSettingsParams().WithLocation("ams1").WithPayload(body), nullptr));
       },
       "PUT", "/api/1/admin/locations/ams1/backups-settings",
       "{\"allow_backup_override\":false,\"require_vm_backup_policies\":null}\n"},
  };
  check(cases);
}

TEST_F(AreaBackupSettings, Answers) {
  const AnswerCase read[] = {
      {"both flags", 200, R"({"allow_backup_override":true,"require_vm_backup_policies":false})",
       "ok: [GET /admin/locations/{location}/backups-settings][200] getBackupSettingsOK  "
       "&{AllowBackupOverride:0x..."},
      {"a flag as text", 200, R"({"allow_backup_override":"true"})", "json: ..."},
      {"not found", 404, "no location",
       "unexpected response: 404 Not Found: no location (status 404): {}"},
  };
  checkAnswers(read,
               [&] { return api().Admin.BackupSettings->GetBackupSettings(nullptr, nullptr); });
  checkAnswers(
      std::vector<AnswerCase>{{"replaced", 200, R"({"success":true})",
                               "ok: [PUT /admin/locations/{location}/backups-settings][200] "
                               "updateBackupSettingsOK  &{Success:true}"}},
      [&] { return api().Admin.BackupSettings->UpdateBackupSettings(nullptr, nullptr); });

  // A key the answer lacks stays absent; it does not turn into false.
  answer(openapi_test::json(200, R"({"require_vm_backup_policies":false})"));
  auto r = api().Admin.BackupSettings->GetBackupSettings(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE((*r)->GetPayload()->AllowBackupOverride.has_value());
  EXPECT_EQ((*r)->GetPayload()->RequireVMBackupPolicies, std::optional<bool>(false));
}

const ReadCase kModels[] = {
    {"both false", readAs<Settings>,
     R"({"allow_backup_override":false,"require_vm_backup_policies":false})", "ok",
     R"({"allow_backup_override":false,"require_vm_backup_policies":false})"},
    {"neither", readAs<Settings>, "{}",
     "validation failure list:\nallow_backup_override in body is "
     "required\nrequire_vm_backup_policies in body is "
     "required",
     R"({"allow_backup_override":null,"require_vm_backup_policies":null})"},
};

TEST(AreaBackupSettingsModels, TwoRequiredFlags) { checkReadCases(kModels); }

}  // namespace
}  // namespace area_test::backup_settings_area
