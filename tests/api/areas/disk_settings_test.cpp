// The disks of a location and the settings of one disk: the list flags and the restore reason
// of one blank that only SetDefaults installs, the cache's required mode and policy with their
// defaults, a size limit in plain decimals, required values of 0 still sent, and the list
// entry whose "order" is text while "port" is a number.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/disk_settings_service.h"
#include "swagger/generated/client/customers/list_disks_parameters.h"
#include "swagger/generated/client/customers/list_disks_responses.h"
#include "swagger/generated/client/customers/list_roles_on_disk_parameters.h"
#include "swagger/generated/client/customers/list_roles_on_disk_responses.h"
#include "swagger/generated/client/customers/restore_disk_parameters.h"
#include "swagger/generated/client/customers/restore_disk_responses.h"
#include "swagger/generated/client/customers/set_disk_backup_block_size_parameters.h"
#include "swagger/generated/client/customers/set_disk_backup_block_size_responses.h"
#include "swagger/generated/client/customers/set_disk_backup_size_limit_parameters.h"
#include "swagger/generated/client/customers/set_disk_backup_size_limit_responses.h"
#include "swagger/generated/client/customers/set_disk_cache_parameters.h"
#include "swagger/generated/client/customers/set_disk_cache_responses.h"
#include "swagger/generated/client/customers/update_disk_model_parameters.h"
#include "swagger/generated/client/customers/update_disk_model_responses.h"
#include "swagger/generated/models/disks.h"
#include "swagger/generated/models/disks_model.h"
#include "swagger/generated/models/disks_model_iotune.h"

namespace area_test::disk_settings_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaDiskSettings = AreaClientTest;

// The path for the ids "c", "l" and 5, which cache() and sizeLimit() set as well. The expected
// URLs are built from it, so the ids have to change together.
constexpr const char* kDisk = "/api/1/customers/c/locations/l/disks/5";

// Installs no defaults, so mode and both policies start out empty and the size is 0. Cases that
// want the defaults build their record themselves, with WithDefaults first.
cu::SetDiskCacheParams cache() {
  return cu::NewSetDiskCacheParams().WithCustomerID("c").WithLocation("l").WithDiskID(5);
}

// Only the limit varies between the size cases, so a difference in their queries can come from
// nothing but the number format.
cu::SetDiskBackupSizeLimitParams sizeLimit(double v) {
  return cu::NewSetDiskBackupSizeLimitParams()
      .WithCustomerID("c")
      .WithLocation("l")
      .WithDiskID(5)
      .WithBackupSizeLimit(v);
}

TEST_F(AreaDiskSettings, Requests) {
  // Has to be a std::string for the appending below. Each c_str() points into a temporary that
  // lasts until the expectRequests call is over, and no longer.
  const std::string d = kDisk;
  expectRequests({
      {"list: a fresh record sends neither flag",
       [](client::CloudAPI& a) {
         // A flag that was never set is not the same as false: neither include_deleted nor
         // only_deleted shows up in the query.
         return outcome(a.Customers.DiskSettings->ListDisks(
             cu::NewListDisksParams().WithCustomerID("c").WithLocation("l"), nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/disks"},
      {"list: one flag set",
       [](client::CloudAPI& a) {
         auto p = cu::NewListDisksParams().WithCustomerID("c").WithLocation("l").WithIncludeDeleted(
             true);
         return outcome(a.Customers.DiskSettings->ListDisks(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/disks?include_deleted=true"},
      {"list: SetDefaults sends both as false, and clears the path set before",
       [](client::CloudAPI& a) {
         // WithDefaults replaces the record, so "c", "l" and the mask "disk_id" are all gone. What
         // remains are empty path segments and the two flags, now set to false and therefore sent.
         auto p = cu::NewListDisksParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithXFields("disk_id")
                      .WithDefaults();
         return outcome(a.Customers.DiskSettings->ListDisks(p, nullptr));
       },
       "GET", "/api/1/customers//locations//disks?include_deleted=false&only_deleted=false"},
      {"roles on a disk",
       [](client::CloudAPI& a) {
         // An empty mask is expected to look like no mask, and the negative id is passed on
         // without a range check.
         auto p = cu::NewListRolesOnDiskParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(-5)
                      .WithXFields("");
         return outcome(a.Customers.DiskSettings->ListRolesOnDisk(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/disks/-5/granted-roles", "", ""},
      {"restore: no reason without SetDefaults",
       [](client::CloudAPI& a) {
         // A null record does not get the default reason, so the query stays empty. The blank
         // appears only when a caller asks for the defaults.
         return outcome(a.Customers.DiskSettings->RestoreDisk(nullptr, nullptr));
       },
       "PUT", "/api/1/customers//locations//disks/0/restore"},
      {"restore: SetDefaults gives one blank",
       [](client::CloudAPI& a) {
         // The default reason is a single blank and not an empty text. It is therefore sent, and
         // query escaping turns it into a plus sign.
         auto p = cu::NewRestoreDiskParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5);
         return outcome(a.Customers.DiskSettings->RestoreDisk(p, nullptr));
       },
       "PUT", (d + "/restore?reason=+").c_str()},
      {"restore: an empty reason is left out",
       [](client::CloudAPI& a) {
         // Setting "" overwrites the default blank and then counts as unset, so the parameter
         // disappears altogether. The default does not come back.
         auto p = cu::NewRestoreDiskParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithReason("");
         return outcome(a.Customers.DiskSettings->RestoreDisk(p, nullptr));
       },
       "PUT", (d + "/restore").c_str()},
      {"block size 0 is still sent",
       [](client::CloudAPI& a) {
         // The block size is never set and still goes out as 0, because it is a required number.
         // Required texts behave differently, as the cache cases show.
         auto p =
             cu::NewSetDiskBackupBlockSizeParams().WithCustomerID("c").WithLocation("l").WithDiskID(
                 5);
         return outcome(a.Customers.DiskSettings->SetDiskBackupBlockSize(p, nullptr));
       },
       "POST", (d + "/backup-block-size?backup_block_size=0").c_str()},
      {"size limit 0",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.DiskSettings->SetDiskBackupSizeLimit(sizeLimit(0), nullptr));
       },
       "POST", (d + "/backup-size-limit?backup_size_limit=0").c_str()},
      {"size limit 1.5",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.DiskSettings->SetDiskBackupSizeLimit(sizeLimit(1.5), nullptr));
       },
       "POST", (d + "/backup-size-limit?backup_size_limit=1.5").c_str()},
      {"size limit 1e21 without an exponent",
       [](client::CloudAPI& a) {
         // 1e21 must be written in full, as a 1 followed by 21 zeros. Common shortest formats
         // switch to an exponent at about this size, so the case guards the choice of a plain
         // decimal format.
         return outcome(a.Customers.DiskSettings->SetDiskBackupSizeLimit(sizeLimit(1e21), nullptr));
       },
       "POST", (d + "/backup-size-limit?backup_size_limit=1000000000000000000000").c_str()},
      {"cache without a record: only the size",
       [](client::CloudAPI& a) {
         // Of the cache values only the size is a number, so it alone is sent without a record.
         // Mode and the policies are empty texts and are left out, although mode and replacement
         // policy are required.
         return outcome(a.Customers.DiskSettings->SetDiskCache(nullptr, nullptr));
       },
       "PUT", "/api/1/customers//locations//disks/0/cache?size=0"},
      {"cache: the three defaults and the size",
       [](client::CloudAPI& a) {
         // WithDefaults comes first so that the path values set after it survive. It fills in the
         // mode and both policies; the size has no default and stays at 0.
         auto p = cu::NewSetDiskCacheParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5);
         return outcome(a.Customers.DiskSettings->SetDiskCache(p, nullptr));
       },
       "PUT",
       (d + "/cache?failure_policy=WAIT&mode=WRITETHROUGH&replacement_policy=LRU&size=0").c_str()},
      {"cache: an empty failure policy is left out, any mode is sent unchanged",
       [](client::CloudAPI& a) {
         // Starts from the defaults and overrides some of them: the emptied failure policy drops
         // out, replacement_policy=LRU stays, and the mode "write back" is sent as write+back. The
         // client does not compare the mode with a list of known values.
         auto p = cu::NewSetDiskCacheParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithFailurePolicy("")
                      .WithMode("write back")
                      .WithSize(1024);
         return outcome(a.Customers.DiskSettings->SetDiskCache(p, nullptr));
       },
       "PUT", (d + "/cache?mode=write+back&replacement_policy=LRU&size=1024").c_str()},
      {"cache: required texts left empty are not sent",
       [](client::CloudAPI& a) {
         // Being required does not make the client refuse an empty mode or policy; they are just
         // not sent. The size has no lower bound either, so -1 goes out.
         return outcome(a.Customers.DiskSettings->SetDiskCache(
             cache().WithMode("").WithReplacementPolicy("").WithSize(-1), nullptr));
       },
       "PUT", (d + "/cache?size=-1").c_str()},
      {"model: an empty model still sends the PUT",
       [](client::CloudAPI& a) {
         // Without a model there is no query, not even "model=", but the PUT is still made.
         // Rejecting it is left to the server.
         auto p =
             cu::NewUpdateDiskModelParams().WithCustomerID("c").WithLocation("l").WithDiskID(5);
         return outcome(a.Customers.DiskSettings->UpdateDiskModel(p, nullptr));
       },
       "PUT", (d + "/model").c_str()},
      {"model: virtio",
       [](client::CloudAPI& a) {
         auto p = cu::NewUpdateDiskModelParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithModel("virtio");
         return outcome(a.Customers.DiskSettings->UpdateDiskModel(p, nullptr));
       },
       "PUT", (d + "/model?model=virtio").c_str()},
  });
}

TEST_F(AreaDiskSettings, Answers) {
  const std::string head =
      "[GET /customers/{customer_id}/locations/{location}/disks][200] listDisksOK  ";
  // A null entry in the list is accepted next to a filled one. "order" and "port" have opposite
  // types, and one value of the wrong type in a single entry makes the whole answer fail instead
  // of dropping that entry.
  const AnswerCase list[] = {
      {"empty body", 200, "", "ok: " + head + "&{Result:[]}"},
      {"entries", 200, R"({"result":[null,{"order":"1","port":2,"iotune":{"iops":1.5}}]})",
       "ok: " + head + "&{Result:[..."},
      {"an order that is a number", 200, R"({"result":[{"order":1}]})", "json: ..."},
      {"a port that is text", 200, R"({"result":[{"port":"2"}]})", "json: ..."},
      {"404 is no typed answer", 404, "gone",
       "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(list, [&] { return api().Customers.DiskSettings->ListDisks(nullptr, nullptr); });

  const std::string d = "/customers/{customer_id}/locations/{location}/disks/{disk_id}";
  // A 500 is handled like any other status outside the typed answers: its body "down" becomes part
  // of the error text.
  const AnswerCase settings[] = {
      {"success", 200, R"({"success":true})",
       "ok: [POST " + d + "/backup-size-limit][200] setDiskBackupSizeLimitOK  &{Success:true}"},
      {"500", 500, "down", "unexpected response: 500 Internal Server Error: down (status 500): {}"},
  };
  checkAnswers(settings, [&] {
    return api().Customers.DiskSettings->SetDiskBackupSizeLimit(nullptr, nullptr);
  });

  // This answer reports "changed" where the other settings report "success". The flag has to be a
  // JSON boolean, and "yes" is refused rather than read as true.
  const AnswerCase model[] = {
      {"changed", 200, R"({"changed":true})",
       "ok: [PUT " + d + "/model][200] updateDiskModelOK  &{Changed:true}"},
      {"a changed flag that is text", 200, R"({"changed":"yes"})", "json: ..."},
  };
  checkAnswers(model,
               [&] { return api().Customers.DiskSettings->UpdateDiskModel(nullptr, nullptr); });

  // An empty object is a valid answer for restore, and for the cache below. The missing flag is
  // shown as Success:false and raises no error.
  const AnswerCase others[] = {
      {"restore", 200, "{}", "ok: [PUT " + d + "/restore][200] restoreDiskOK  &{Success:false}"},
  };
  checkAnswers(others, [&] { return api().Customers.DiskSettings->RestoreDisk(nullptr, nullptr); });
  const AnswerCase cacheAnswers[] = {
      {"cache", 200, "{}", "ok: [PUT " + d + "/cache][200] setDiskCacheOK  &{Success:false}"},
  };
  checkAnswers(cacheAnswers,
               [&] { return api().Customers.DiskSettings->SetDiskCache(nullptr, nullptr); });

  // A fraction in "iops" is kept.
  answer(
      openapi_test::json(200, R"({"result":[{"disk_id":3,"iotune":{"iops":2.75},"order":"a"}]})"));
  auto r = api().Customers.DiskSettings->ListDisks(nullptr, nullptr);
  // Has to stop the test on failure, since the next line dereferences the result.
  ASSERT_TRUE(r) << r.error().text();
  // Refers into the payload owned by r, so r must outlive entry. With an empty list, at(0) throws
  // instead of reading past the end.
  const auto& entry = (*r)->GetPayload()->Result->at(0);
  // Iotune is optional and null when the entry does not have it, so it is checked before Iops is
  // read through it.
  ASSERT_NE(entry->Iotune, nullptr);
  // Exact comparison is fine for this value: 2.75 is 2 + 1/2 + 1/4 and has no rounding error in
  // binary.
  EXPECT_EQ(entry->Iotune->Iops, 2.75);
  EXPECT_EQ(entry->Order, "a");
}

TEST(AreaDiskSettingsModels, NothingIsRequired) {
  // The list keeps three states apart: absent is written as null, [] stays [], and null entries
  // stay in place. Inside an entry, zero, false and empty text are left out, so an entry of such
  // values becomes {}. Keys are written in alphabetical order whatever the input order: vm_name is
  // read first and written last. The deletion time is free text, so "yesterday" passes.
  const ReadCase cases[] = {
      {"an absent list is null", readAs<models::Disks>, "{}", "ok", R"({"result":null})"},
      {"an empty list stays empty", readAs<models::Disks>, R"({"result":[]})", "ok",
       R"({"result":[]})"},
      {"null entries pass", readAs<models::Disks>, R"({"result":[null,{}]})", "ok",
       R"({"result":[null,{}]})"},
      {"an entry of zero values is an empty object", readAs<models::DisksModel>,
       R"({"backup_blocksize":0,"exposed":false,"disk_name":"","port":0})", "ok", "{}"},
      {"an entry without iotune leaves it out", readAs<models::DisksModel>,
       R"({"disk_id":1,"vm_name":"v"})", "ok", R"({"disk_id":1,"vm_name":"v"})"},
      {"zero iops is left out", readAs<models::DisksModelIotune>, R"({"iops":0})", "ok", "{}"},
      {"keys in order", readAs<models::DisksModel>,
       R"({"vm_name":"v","iotune":{"iops":1},"deletion_time":"yesterday","backup_blocksize":4096})",
       "ok",
       R"({"backup_blocksize":4096,"deletion_time":"yesterday","iotune":{"iops":1},"vm_name":"v"})"},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::disk_settings_area
