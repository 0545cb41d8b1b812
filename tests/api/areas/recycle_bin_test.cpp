// Recycle bin: a deleted machine's location told apart from an empty one, the lists that are
// written even when unset, and the one operation with its answer name.
#include "swagger/generated/models/recycle_bin.h"

#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/recycle_bin_parameters.h"
#include "swagger/generated/client/customers/recycle_bin_responses.h"
#include "swagger/generated/client/customers/recycle_bin_service.h"
#include "swagger/generated/models/deleted_image.h"
#include "swagger/generated/models/deleted_machine.h"
#include "swagger/generated/models/deleted_resources.h"

namespace area_test::recycle_bin_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaRecycleBin = AreaClientTest;

TEST_F(AreaRecycleBin, RequestAndAnswers) {
  expectRequests(
      {{"with X-Fields",
        [](client::CloudAPI& a) {
          // The mask travels as a header and leaves no trace in the path or query.
          return outcome(a.Customers.RecycleBin->RecycleBin(
              cu::NewRecycleBinParams().WithCustomerID("c").WithXFields("result"), nullptr));
        },
        "GET", "/api/1/customers/c/recycle-bin", "", "result"}});

  // With "{}" neither field is set, so no address is printed and the line can be compared in full.
  // The two decoding errors are matched up to the kind of JSON value that was refused.
  const AnswerCase cases[] = {
      {"nothing deleted", 200, "{}",
       "ok: [GET /customers/{customer_id}/recycle-bin][200] recycleBinOK  &{Locations:[] "
       "Result:<nil>}"},
      {"tags as a list", 200, R"({"result":{"images":[{"tags":["a"]}]}})",
       "json: cannot unmarshal array..."},
      {"an identifier as text", 200, R"({"result":{"disks":[{"disk_id":"7"}]}})",
       "json: cannot unmarshal string..."},
      {"not found", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(cases, [] { return api().Customers.RecycleBin->RecycleBin(nullptr, nullptr); });

  // Both lists carry a null entry, to show that such entries are neither an error nor skipped.
  answer(openapi_test::json(
      200,
      R"({"locations":[{"location":"l1","status":"ok"},null],"result":{"vms":[null,{"vm_id":7,"location":""}]}})"));
  auto r = api().Customers.RecycleBin->RecycleBin(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  const auto& bin = *(*r)->GetPayload();
  // Each of these checks guards the dereference that follows it, so they must stop the test.
  ASSERT_NE(bin.Result, nullptr);
  ASSERT_TRUE(bin.Result->Vms.has_value());
  ASSERT_EQ(bin.Result->Vms->size(), 2u);
  // The null keeps its place as a null pointer, so the machine is still at index 1.
  EXPECT_EQ((*bin.Result->Vms)[0], nullptr);
  // An empty location is held as a set value, distinct from nullopt.
  EXPECT_EQ((*bin.Result->Vms)[1]->Location, std::optional<std::string>(""));
  EXPECT_EQ(validation(bin), "ok");
}

TEST(AreaRecycleBinModels, Forms) {
  // A null location and a missing one both disappear, while "" is written back. Other fields are
  // less strict: vm_id 0 and an empty vm_name are dropped.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"vm_id":7,"location":null})", R"({"vm_id":7})"},
      {R"({"vm_id":7})", R"({"vm_id":7})"},
      {R"({"vm_id":7,"location":""})", R"({"location":"","vm_id":7})"},
      {R"({"vm_id":0,"vm_name":"","location":"l1"})", R"({"location":"l1"})"},
  };
  for (const auto& c : cases) {
    // Names the input in a failure message, as the rows have no name of their own.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(marshalled(decoded<models::DeletedMachine>(c.in)), c.out);
  }
  EXPECT_EQ(marshalled(models::DeletedResources{}),
            R"({"buckets":null,"cdrom_images":null,"cloudspaces":null,"disks":null,"images":null,)"
            R"("objectspaces":null,"vgpus":null,"vms":null})");
  // An unset result is left out, but the unset locations list is written as null.
  EXPECT_EQ(marshalled(models::RecycleBin{}), R"({"locations":null})");
  // The tags are one text, and the comma does not split it.
  EXPECT_EQ(marshalled(decoded<models::DeletedImage>(R"({"tags":"a,b","image_id":3})")),
            R"({"image_id":3,"tags":"a,b"})");
}

}  // namespace
}  // namespace area_test::recycle_bin_area
