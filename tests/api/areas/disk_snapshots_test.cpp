// Snapshots of a disk: the flags that only SetDefaults installs, a machine id sent as text, the
// taken snapshot answered as a bare string (JSON or plain text), the rollback whose answer is
// never read, and the two shapes of "creation_time" (a number in the list, text in one record).
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/clone_disk_snapshot_parameters.h"
#include "swagger/generated/client/customers/clone_disk_snapshot_responses.h"
#include "swagger/generated/client/customers/delete_disk_snapshot_parameters.h"
#include "swagger/generated/client/customers/delete_disk_snapshot_responses.h"
#include "swagger/generated/client/customers/disk_snapshots_service.h"
#include "swagger/generated/client/customers/get_disk_snapshot_parameters.h"
#include "swagger/generated/client/customers/get_disk_snapshot_responses.h"
#include "swagger/generated/client/customers/list_disk_snapshots_parameters.h"
#include "swagger/generated/client/customers/list_disk_snapshots_responses.h"
#include "swagger/generated/client/customers/rollback_disk_snapshot_parameters.h"
#include "swagger/generated/client/customers/rollback_disk_snapshot_responses.h"
#include "swagger/generated/client/customers/take_disk_snapshot_parameters.h"
#include "swagger/generated/client/customers/take_disk_snapshot_responses.h"
#include "swagger/generated/models/clone_disk_snapshot.h"
#include "swagger/generated/models/cloned_disk.h"
#include "swagger/generated/models/disk_snapshot_model.h"
#include "swagger/generated/models/snapshot_disks.h"
#include "swagger/generated/models/snapshots.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_snapshot_snapshot_struct.h"

namespace area_test::disk_snapshots_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaDiskSnapshots = AreaClientTest;
using Snapshot = models::TessmarStructsDrelmDataclassesSnapshotSnapshotStruct;

// Path of the list and take calls for disk 5. Requests copies it into a std::string and appends
// "/s1/clone", "/s1/rollback" or a query string to build the other expected URLs.
constexpr const char* kSnaps = "/api/1/customers/c/locations/l/disks/5/snapshots";

// The take answers a bare string, so its requests are answered with one.
sdk::core::Result<void> takeWith(client::CloudAPI& a, const cu::TakeDiskSnapshotParams& p) {
  // The answer has to be in place before the call on the next line consumes it. A free function
  // has no fixture object, hence the qualified call.
  AreaClientTest::answer(openapi_test::json(200, R"("snap-1")"));
  // outcome drops the payload type, so calls with different result types fit the same table of
  // lambdas.
  return outcome(a.Customers.DiskSnapshots->TakeDiskSnapshot(p, nullptr));
}

// Sets the path parts and no optional value, so a request built from this alone is expected to
// have no query string at all. Each call returns a new record, which keeps a flag set in one row
// out of the next.
cu::TakeDiskSnapshotParams take() {
  return cu::NewTakeDiskSnapshotParams().WithCustomerID("c").WithLocation("l").WithDiskID(5);
}

// Same idea for the clone, with the snapshot id that fills the "/s1/" segment. The name is left
// for each row to add.
cu::CloneDiskSnapshotParams clone() {
  return cu::NewCloneDiskSnapshotParams()
      .WithCustomerID("c")
      .WithLocation("l")
      .WithDiskID(5)
      .WithSnapshotID("s1");
}

TEST_F(AreaDiskSnapshots, Requests) {
  const std::string s = kSnaps;
  // The pointers from (s + ...).c_str() refer to temporaries that live until this whole call ends.
  // Moving the rows into a named array first would end those lifetimes before the table is used.
  expectRequests({
      {"list: a fresh record sends no flag",
       [](client::CloudAPI& a) {
         // Without WithDefaults the include_automatic flag stays unset, and an unset flag is
         // absent from the query rather than sent as false.
         auto p =
             cu::NewListDiskSnapshotsParams().WithCustomerID("c").WithLocation("l").WithDiskID(5);
         return outcome(a.Customers.DiskSnapshots->ListDiskSnapshots(p, nullptr));
       },
       "GET", s.c_str()},
      {"list: SetDefaults sends include_automatic false and clears the path",
       [](client::CloudAPI& a) {
         // WithDefaults comes last on purpose: it replaces the whole record, not just the unset
         // fields. Customer and location fall back to empty text and the disk to 0, which gives
         // "customers//locations//disks/0", while include_automatic becomes an explicit false.
         auto p = cu::NewListDiskSnapshotsParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithDefaults();
         return outcome(a.Customers.DiskSnapshots->ListDiskSnapshots(p, nullptr));
       },
       "GET", "/api/1/customers//locations//disks/0/snapshots?include_automatic=false"},
      {"take: an empty name is left out", [](client::CloudAPI& a) { return takeWith(a, take()); },
       "POST", s.c_str()},
      {"take: SetDefaults sends with_cooperation false and no all_vm_disks",
       [](client::CloudAPI& a) {
         // The flag set before WithDefaults is wiped by it, so all_vm_disks is missing from the
         // expected query. The path parts must be set again afterwards, or the URL would have
         // empty segments as in the list row above.
         auto p = take()
                      .WithAllVMDisks(true)
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5);
         // The name is added after the defaults for the same reason. Its space is written as "+"
         // in the query.
         return takeWith(a, p.WithSnapshotName("before upgrade"));
       },
       "POST", (s + "?snapshot_name=before+upgrade&with_cooperation=false").c_str()},
      {"take: both flags",
       [](client::CloudAPI& a) {
         // An explicit false is sent, unlike an unset flag. The expected query has its keys in
         // alphabetical order, whatever the order of the With calls.
         return takeWith(
             a, take().WithSnapshotName("n").WithAllVMDisks(false).WithWithCooperation(true));
       },
       "POST", (s + "?all_vm_disks=false&snapshot_name=n&with_cooperation=true").c_str()},
      {"read: the snapshot id one segment, disk 0 still in the path",
       [](client::CloudAPI& a) {
         // No disk id is set here, so its zero value goes into the path. The slash in "a/b" is
         // escaped as %2F; left as it is, it would split the id into two segments and address
         // another path.
         auto p = cu::NewGetDiskSnapshotParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithSnapshotID("a/b")
                      .WithAllVMDisks(true)
                      .WithXFields("");
         return outcome(a.Customers.DiskSnapshots->GetDiskSnapshot(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/disks/0/snapshots/a%2Fb?all_vm_disks=true", "", ""},
      {"delete",
       [](client::CloudAPI& a) {
         // A negative disk id is written into the path with its sign, so the client applies no
         // range check to it.
         auto p = cu::NewDeleteDiskSnapshotParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(-5)
                      .WithSnapshotID("s1");
         return outcome(a.Customers.DiskSnapshots->DeleteDiskSnapshot(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/locations/l/disks/-5/snapshots/s1"},
      {"clone: empty description and machine id are left out",
       [](client::CloudAPI& a) {
         // For text values, empty means "not given": both are set here, yet the query holds just
         // the name. Flags differ, since a false that was set is still sent.
         return outcome(a.Customers.DiskSnapshots->CloneDiskSnapshot(
             clone().WithName("copy").WithDescription("").WithVMID(""), nullptr));
       },
       "POST", (s + "/s1/clone?name=copy").c_str()},
      {"clone: the machine id is sent as the text given",
       [](client::CloudAPI& a) {
         // Leading zeros show that the id is not parsed on the way: a number would have arrived as
         // 7 instead of 007.
         return outcome(a.Customers.DiskSnapshots->CloneDiskSnapshot(
             clone().WithName("copy").WithDescription("a copy").WithVMID("007").WithAllVMDisks(
                 true),
             nullptr));
       },
       "POST", (s + "/s1/clone?all_vm_disks=true&description=a+copy&name=copy&vm_id=007").c_str()},
      {"rollback",
       [](client::CloudAPI& a) {
         auto p = cu::NewRollbackDiskSnapshotParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithSnapshotID("s1")
                      .WithAllVMDisks(false);
         return outcome(a.Customers.DiskSnapshots->RollbackDiskSnapshot(p, nullptr));
       },
       "POST", (s + "/s1/rollback?all_vm_disks=false").c_str()},
  });
}

// Serves one answer per row and checks the decoded payload, or the start of the error. The
// parameters are null throughout, because the answer is what matters here and not the request.
TEST_F(AreaDiskSnapshots, TakenSnapshotIsABareString) {
  // The two spaces at the end belong to the text: a success renders as this head followed directly
  // by the payload, for example "takeDiskSnapshotOK  snap-1".
  const std::string head =
      "[POST /customers/{customer_id}/locations/{location}/disks/{disk_id}/snapshots][200] "
      "takeDiskSnapshotOK  ";
  // The prefix of the outcome selects the check: "ok: " expects success with exactly the payload
  // after it, and anything else expects a failure whose text starts that way.
  struct Case {
    const char* name;
    openapi_test::Answer answer;
    std::string outcome;  // "ok: " and the payload, or the start of the error
  };
  const Case cases[] = {
      {"a JSON string", openapi_test::json(200, R"("snap-1")"), "ok: snap-1"},
      {"escapes decoded", openapi_test::json(200, R"("a\"b\u00e9")"), "ok: a\"b\xc3\xa9"},
      {"JSON null", openapi_test::json(200, "null"), "ok: "},
      {"empty body", openapi_test::json(200, ""), "ok: "},
      {"plain text: the whole body",
       openapi_test::Answer{200, "", {{"Content-Type", "text/plain"}}, "snap 2\n"}, "ok: snap 2\n"},
      {"plain text that looks like JSON stays as it is",
       openapi_test::Answer{200, "", {{"Content-Type", "text/plain; charset=utf-8"}}, R"("q")"},
       "ok: \"q\""},
      {"an object", openapi_test::json(200, R"({"id":"s"})"), "json: "},
      {"a number", openapi_test::json(200, "7"), "json: "},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message, since the line number is the same for each row.
    SCOPED_TRACE(c.name);
    answer(c.answer);
    auto r = api().Customers.DiskSnapshots->TakeDiskSnapshot(nullptr, nullptr);
    if (c.outcome.starts_with("ok: ")) {
      // Has to stop the test on failure, because the next lines dereference the result.
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ("ok: " + (*r)->GetPayload(), c.outcome);
      // The rendered text is built from the payload just read, so this checks the head and the
      // join, while the line above checks the value.
      EXPECT_EQ((*r)->Error(), head + (*r)->GetPayload());
    } else {
      ASSERT_FALSE(r);
      // Compares the start only, which leaves the wording after "json: " free to change.
      EXPECT_TRUE(r.error().text().starts_with(c.outcome)) << r.error().text();
    }
  }
}

TEST_F(AreaDiskSnapshots, Answers) {
  const std::string d = "/customers/{customer_id}/locations/{location}/disks/{disk_id}/snapshots";
  // Success means exactly 200 for this operation: 204 and 201 are in the 2xx range and still
  // become errors. The 204 text has two spaces before "(status" because the empty body stands
  // between them; the 404 row of the list shows "gone" in that place.
  expectStatuses(
      {{200, Outcome::Success,
        "[POST " + d + "/{snapshot_id}/rollback][200] rollbackDiskSnapshotOK "},
       {204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)}},
      [&] { return api().Customers.DiskSnapshots->RollbackDiskSnapshot(nullptr, nullptr); });

  // An empty body with status 200 counts as an empty list and not as a decoding error. Text in
  // creation_time fails the whole answer, because the list model reads a number there.
  const AnswerCase list[] = {
      {"empty body", 200, "", "ok: [GET " + d + "][200] listDiskSnapshotsOK  &{Result:[]}"},
      {"a creation time as text", 200, R"({"result":[{"creation_time":"2024"}]})", "json: ..."},
      {"404", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(list,
               [&] { return api().Customers.DiskSnapshots->ListDiskSnapshots(nullptr, nullptr); });

  // The mirror of the list: the single record takes text and rejects 1700000000. The two models
  // cannot share one type for this field.
  const AnswerCase one[] = {
      {"a record", 200, R"({"creation_time":"2024-01-01","snapshot_id":"s1","snapshot_name":"n"})",
       "ok: [GET " + d +
           "/{snapshot_id}][200] getDiskSnapshotOK  &{CreationTime:2024-01-01 Disks:[] "
           "SnapshotID:s1 "
           "SnapshotName:n}"},
      {"a creation time as a number", 200, R"({"creation_time":1700000000})", "json: ..."},
  };
  checkAnswers(one,
               [&] { return api().Customers.DiskSnapshots->GetDiskSnapshot(nullptr, nullptr); });

  // The expected success text is cut off inside the result list, so it says nothing about the ids;
  // the separate call below reads them.
  const AnswerCase cloned[] = {
      {"the new disks", 200, R"({"result":[{"new_disk_id":8,"original_disk_id":5}]})",
       "ok: [POST " + d + "/{snapshot_id}/clone][200] cloneDiskSnapshotOK  &{Result:[..."},
      {"a disk id as text", 200, R"({"result":[{"new_disk_id":"8"}]})", "json: ..."},
  };
  checkAnswers(cloned,
               [&] { return api().Customers.DiskSnapshots->CloneDiskSnapshot(nullptr, nullptr); });
  // The direct call needs its own answer, set after checkAnswers has finished with its rows.
  answer(openapi_test::json(200, R"({"result":[{"new_disk_id":8,"original_disk_id":5}]})"));
  auto r = api().Customers.DiskSnapshots->CloneDiskSnapshot(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Tells the two ids apart: 8 is the new disk, 5 the original.
  EXPECT_EQ((*r)->GetPayload()->Result->at(0)->NewDiskID, 8);

  const AnswerCase deleted[] = {
      {"deleted", 200, R"({"success":true})",
       "ok: [DELETE " + d + "/{snapshot_id}][200] deleteDiskSnapshotOK  &{Success:true}"},
  };
  checkAnswers(deleted,
               [&] { return api().Customers.DiskSnapshots->DeleteDiskSnapshot(nullptr, nullptr); });
}

// Needs no client and so no fixture. Each row decodes a text, validates the record and, where a
// last column is given, compares the JSON written back.
TEST(AreaDiskSnapshotsModels, Records) {
  const std::string nameMissing = failureList({required("snapshot_name")});
  // Failures are listed in this fixed order, so the sequence of the entries is part of the
  // expected text.
  const std::string allMissing = failureList({required("creation_time"), required("is_automatic"),
                                              required("snapshot_id"), required("snapshot_name")});
  // Required fields are checked for presence, not for value: 0, false and "" pass, null and a
  // missing key fail. In the list row the null is skipped, the second item fails on its name, and
  // the {} after it is not reported. Optional fields lose zeros when written, so {"disk_id":0}
  // comes back as {}, while an absent list is still written as null.
  const ReadCase cases[] = {
      {"zero values are present", readAs<Snapshot>,
       R"({"creation_time":0,"is_automatic":false,"snapshot_id":"","snapshot_name":""})", "ok",
       R"({"creation_time":0,"is_automatic":false,"snapshot_id":"","snapshot_name":""})"},
      {"an empty item fails on all four, written as nulls", readAs<Snapshot>, "{}", allMissing,
       R"({"creation_time":null,"is_automatic":null,"snapshot_id":null,"snapshot_name":null})"},
      {"a null name is absent", readAs<Snapshot>,
       R"({"creation_time":1,"is_automatic":true,"snapshot_id":"s","snapshot_name":null})",
       nameMissing},
      {"an absent list passes", readAs<models::Snapshots>, "{}", "ok", R"({"result":null})"},
      {"a null item is skipped, only the first failing item counts", readAs<models::Snapshots>,
       R"({"result":[null,{"creation_time":1,"is_automatic":true,"snapshot_id":"s"},{}]})",
       failureList({nameMissing})},
      {"a snapshot without disks", readAs<models::DiskSnapshotModel>,
       R"({"creation_time":"","snapshot_id":""})", "ok", R"({"disks":null})"},
      {"a snapshot's disks", readAs<models::DiskSnapshotModel>,
       R"({"disks":[{"disk_id":0},{"disk_id":4}]})", "ok", R"({"disks":[{},{"disk_id":4}]})"},
      {"a cloned disk of zeros", readAs<models::ClonedDisk>,
       R"({"new_disk_id":0,"original_disk_id":0})", "ok", "{}"},
      {"a clone's empty list", readAs<models::CloneDiskSnapshot>, R"({"result":[]})", "ok",
       R"({"result":[]})"},
      {"a disk id with a fraction", readAs<models::SnapshotDisks>, R"({"disk_id":1.5})",
       "decode: "},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::disk_snapshots_area
