// Backup records: twenty-two required members and the status list, the ownership block embedded
// in the record with three owners embedded in it (never validated through the record), the
// machine as a free JSON value, and pages that report their first failing record.
#include <gtest/gtest.h>

#include <string>

#include "model_table.h"
#include "swagger/generated/models/list_backups.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_metadata_owner_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_metadata_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_backup_with_vm_struct.h"

namespace area_test {
namespace {

namespace models = drelm::api::models;
using Backup = models::TessmarStructsDrelmDataclassesDrelmBackupStruct;
using WithVM = models::TessmarStructsDrelmDataclassesDrelmBackupWithVMStruct;
using Metadata = models::TessmarStructsDrelmDataclassesDrelmBackupMetadataStruct;
using Owner = models::TessmarStructsDrelmDataclassesDrelmBackupMetadataOwnerStruct;

// Opens each level of a failure text. A page holding a bad record therefore shows it twice, once
// for the page and once for the record.
const std::string kList = "validation failure list:\n";
// The order of the words counts, since the whole failure text is compared.
const std::string kBadStatus =
    "status in body should be one of [SKIPPED MODELED QUEUED SNAPSHOTTING RUNNING SUCCEEDED FAILED "
    "QUEUED_FOR_BACKUP EXPIRED]";

// Every member up to "target" that both records share, with the given status.
std::string head(const std::string& status) {
  // The result is an open fragment: it starts with a brace and ends in a comma, and the caller
  // closes it. The status argument is a complete member with its own trailing comma, or "" to
  // leave the key out. Extra members can be slipped in through it as well.
  return R"({"account_id":1,"account_name":"a","cloudspace_id":"cs1","cloudspace_name":"n","creation_timestamp":0,)"
         R"("data_size":0,"delta_size":0,"end_time":0,"failure_description":"","failure_reason":"","id":"b1",)"
         R"("location":"l","origin":"o","previous_backup":"","snapshot_end_time":0,"snapshot_time":0,"start_time":0,)" +
         status + R"("target":"t",)";
}
std::string backup(const std::string& status) {
  // Adds the three members that complete a plain backup. The record with a machine builds on
  // head() instead, because it has "vm" in place of vm_id and vm_name.
  return head(status) + R"("vm_id":7,"vm_name":"web","workflow":"w"})";
}

// The ownership block is held by value, so it is written even for a record read from {}, with each
// owner shown as null id and name. There are no outer braces, which lets the text be spliced
// between other members.
const std::string kEmptyMetadata =
    R"("metadata":{"by_ce":null,"by_customer":null,"by_drelm_admin":null,"ce":{"id":null,"name":null},)"
    R"("customer":{"id":null,"name":null},"drelm":{"id":null,"name":null}})";

// An empty status is present and so fails the list of words, while a missing one gives only the
// required entry. The fractional size is a second data_size after the 0 from head(), and it is
// enough to fail the decoding. Any machine value but null passes, even 7; the stray vm_id beside
// the null machine is ignored. Failures follow key order, so a bad status comes before the missing
// workflow. In the page, record two has status "gone" and record five has none, but only record
// two is reported.
const ReadCase kBackupCases[] = {
    {"succeeded", readAs<Backup>, backup(R"("status":"SUCCEEDED",)"), "ok"},
    {"status in lower case", readAs<Backup>, backup(R"("status":"succeeded",)"),
     kList + kBadStatus},
    {"status present but empty", readAs<Backup>, backup(R"("status":"",)"), kList + kBadStatus},
    {"status missing: the required entry alone", readAs<Backup>, backup(""),
     kList + "status in body is required"},
    {"built empty", readAs<Backup>, "{}",
     kList + "account_id in body is required\naccount_name in body is required\ncloudspace_id in "
             "body is required\n"
             "cloudspace_name in body is required\ncreation_timestamp in body is "
             "required\ndata_size in body is "
             "required\ndelta_size in body is required\nend_time in body is "
             "required\nfailure_description in body is "
             "required\nfailure_reason in body is required\nid in body is required\nlocation in "
             "body is required\n"
             "origin in body is required\nprevious_backup in body is required\nsnapshot_end_time "
             "in body is required\n"
             "snapshot_time in body is required\nstart_time in body is required\nstatus in body is "
             "required\ntarget "
             "in body is required\nvm_id in body is required\nvm_name in body is "
             "required\nworkflow in body is required",
     (R"({"account_id":null,"account_name":null,"cloudspace_id":null,"cloudspace_name":null,)"
      R"("creation_timestamp":null,"data_size":null,"delta_size":null,"end_time":null,"failure_description":null,)"
      R"("failure_reason":null,"id":null,"location":null,)" +
      kEmptyMetadata +
      R"(,"origin":null,"previous_backup":null,"snapshot_end_time":null,"snapshot_time":null,"start_time":null,)"
      R"("status":null,"target":null,"vm_id":null,"vm_name":null,"workflow":null})")},
    {"owners are not validated through the record", readAs<Backup>,
     backup(
         R"("status":"QUEUED","metadata":{"by_ce":false,"by_customer":false,"by_drelm_admin":false,"ce":{}},"policy":"p",)"),
     "ok"},
    {"size with a fraction", readAs<Backup>, backup(R"("status":"QUEUED","data_size":1.5,)"),
     "decode: "},

    {"machine an empty object", readAs<WithVM>,
     head(R"("status":"RUNNING",)") + R"("vm":{},"workflow":"w"})", "ok"},
    {"machine a number", readAs<WithVM>,
     head(R"("status":"RUNNING",)") + R"("vm":7,"workflow":"w"})", "ok"},
    {"machine null", readAs<WithVM>,
     head(R"("status":"RUNNING",)") + R"("vm":null,"workflow":"w","vm_id":7})",
     kList + "vm in body is required"},
    {"with machine, bad status and no workflow", readAs<WithVM>,
     head(R"("status":"done",)") + R"("vm":{}})",
     kList + kBadStatus + "\nworkflow in body is required"},

    {"flags all false", readAs<Metadata>,
     R"({"by_ce":false,"by_customer":false,"by_drelm_admin":false})", "ok",
     R"({"by_ce":false,"by_customer":false,"by_drelm_admin":false,"ce":{"id":null,"name":null},)"
     R"("customer":{"id":null,"name":null},"drelm":{"id":null,"name":null}})"},
    {"without by_ce", readAs<Metadata>,
     R"({"by_customer":true,"by_drelm_admin":false,"ce":{"id":"x"}})",
     kList + "by_ce in body is required"},
    {"owner alone", readAs<Owner>, R"({"id":""})", kList + "name in body is required",
     R"({"id":"","name":null})"},

    {"page read from nothing", readAs<models::ListBackups>, "{}", "ok",
     R"({"data":null,"pagination":{}})"},
    {"page reports its second record, not its fifth", readAs<models::ListBackups>,
     R"({"data":[)" + backup(R"("status":"EXPIRED",)") + "," + backup(R"("status":"gone",)") +
         ",null," + backup(R"("status":"SKIPPED",)") + "," + backup("") +
         R"(],"pagination":{"pages":2}})",
     kList + kList + kBadStatus},
};

// The rows compare the verdict and, where one is given, the JSON written back.
TEST(SharedBackupModels, ReadValidateWrite) { checkReadCases(kBackupCases); }

// The required members tell missing from zero: null texts fail, empty ones pass.
TEST(SharedBackupModels, FailureTextsNullOrEmpty) {
  Backup b;
  // Starts from a complete record that passes, so the failures further down can come only from the
  // members reset in between.
  ASSERT_TRUE(b.UnmarshalBinary(backup(R"("status":"SUCCEEDED",)")));
  EXPECT_TRUE(b.Validate(sdk::openapi::defaultFormats()));
  // Resetting makes the member null, which is not the same as an empty text: backup() already
  // supplies "" for both of these and passes.
  b.FailureReason.reset();
  b.PreviousBackup.reset();
  auto v = b.Validate(sdk::openapi::defaultFormats());
  // Must stop the test here, because the error text read next exists only for a failed validation.
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().text(),
            kList + "failure_reason in body is required\nprevious_backup in body is required");
  // Ownership details never reach the record's validation, however incomplete.
  b.FailureReason = "";
  // Back to empty, not to some filled text: "" is enough to satisfy the requirement, and the
  // record is valid again before the ownership block is touched.
  b.PreviousBackup = "";
  // The metadata struct validated alone fails without by_ce, as a table row shows. Through the
  // record the same gap goes unreported, so code that needs the ownership details has to validate
  // them itself.
  b.Metadata.ByCe.reset();
  b.Metadata.Drelm.ID.reset();
  EXPECT_TRUE(b.Validate(sdk::openapi::defaultFormats()));
}

}  // namespace
}  // namespace area_test
