// GPU profiles and vGPUs of a location: list defaults, the delete and restore writers without
// X-Fields whose 200 is never read, the reservation body, and the required keys of the records.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/delete_vgpu_parameters.h"
#include "swagger/generated/client/customers/delete_vgpu_responses.h"
#include "swagger/generated/client/customers/list_available_gpu_profiles_parameters.h"
#include "swagger/generated/client/customers/list_available_gpu_profiles_responses.h"
#include "swagger/generated/client/customers/list_customer_vgpus_parameters.h"
#include "swagger/generated/client/customers/list_customer_vgpus_responses.h"
#include "swagger/generated/client/customers/location_gpus_service.h"
#include "swagger/generated/client/customers/reserve_vgpu_parameters.h"
#include "swagger/generated/client/customers/reserve_vgpu_responses.h"
#include "swagger/generated/client/customers/restore_vgpu_parameters.h"
#include "swagger/generated/client/customers/restore_vgpu_responses.h"
#include "swagger/generated/models/gpu_profile_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_gpu_reserve_vgpu_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_gpu_vgpu_info_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_gpu_vm_info_struct.h"
#include "swagger/generated/models/vgp_us_pagination.h"

namespace area_test::location_gpus_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

// True if P has a member XFields. The test has to depend on a template parameter: there a missing
// member makes the expression false, while outside a template it would be a compile error.
template <class P>
constexpr bool kHasXFields = requires(P p) {
  p.XFields;
};
// These checks run at compile time, so a change to the parameter records that adds or removes the
// member stops the build before any test runs.
static_assert(!kHasXFields<cu::DeleteVGPUParams>);
static_assert(!kHasXFields<cu::RestoreVGPUParams>);
static_assert(kHasXFields<cu::ReserveVGPUParams>);

using AreaLocationGPUs = AreaClientTest;

// Shared start of each target. The test copies it into a std::string, because two character
// pointers cannot be joined with +.
constexpr const char* kBase = "/api/1/customers/c1/locations/loc1";

TEST_F(AreaLocationGPUs, Requests) {
  const std::string base = kBase;
  // The strings behind the c_str() calls are temporaries that last until this whole call has
  // ended. The rows therefore belong inside the call; in a table built beforehand, the pointers
  // could outlive their text.
  expectRequests({
      {"vGPU page with defaults",
       [](client::CloudAPI& a) {
         // WithDefaults comes before the path values. SetDefaults on this record clears CustomerID
         // and Location, so applying defaults last would risk losing them.
         auto p = cu::NewListCustomerVGPUSParams().WithDefaults().WithCustomerID("c1").WithLocation(
             "loc1");
         return outcome(a.Customers.LocationGpus->ListCustomerVGPUS(p, nullptr));
       },
       "GET",
       (base + "/vgpus?include_deleted=false&include_vdi_vgpus=true&limit=25&only_deleted=false&"
               "sort_direction=1"
               "&start_after=0")
           .c_str()},
      {"vGPU page without defaults, empty sort key",
       [](client::CloudAPI& a) {
         // Without defaults none of the optional keys is sent. The sort key is set, but to an
         // empty text, and that is dropped from the query as well.
         auto p =
             cu::NewListCustomerVGPUSParams().WithCustomerID("c1").WithLocation("loc1").WithSortBy(
                 "");
         return outcome(a.Customers.LocationGpus->ListCustomerVGPUS(p, nullptr));
       },
       "GET", (base + "/vgpus").c_str()},
      {"delete with defaults",
       [](client::CloudAPI& a) {
         // Both switches have defaults, and both are sent, including permanently=false: a false
         // value is not treated as unset.
         auto p = cu::NewDeleteVGPUParams()
                      .WithDefaults()
                      .WithCustomerID("c1")
                      .WithLocation("loc1")
                      .WithVgpuID("v1");
         return outcome(a.Customers.LocationGpus->DeleteVGPU(p, nullptr));
       },
       "DELETE", (base + "/vgpus/v1?detach=true&permanently=false").c_str()},
      {"delete without detaching",
       [](client::CloudAPI& a) {
         // Here only detach is set. It goes out as false, while permanently, never set, does not
         // appear at all.
         auto p = cu::NewDeleteVGPUParams()
                      .WithCustomerID("c1")
                      .WithLocation("loc1")
                      .WithVgpuID("v1")
                      .WithDetach(false);
         return outcome(a.Customers.LocationGpus->DeleteVGPU(p, nullptr));
       },
       "DELETE", (base + "/vgpus/v1?detach=false").c_str()},
      {"restore: path only",
       [](client::CloudAPI& a) {
         // Restoring uses the same path as deleting, /vgpus/v1, and differs from it in the method
         // alone.
         auto p =
             cu::NewRestoreVGPUParams().WithCustomerID("c1").WithLocation("loc1").WithVgpuID("v1");
         return outcome(a.Customers.LocationGpus->RestoreVGPU(p, nullptr));
       },
       "POST", (base + "/vgpus/v1").c_str()},
      {"reserve without a body",
       [](client::CloudAPI& a) {
         // The slash in the identifier is escaped, so "g/1" stays a single path segment, g%2F1,
         // and does not add another level to the path.
         auto p =
             cu::NewReserveVGPUParams().WithCustomerID("c1").WithLocation("loc1").WithGpuID("g/1");
         return outcome(a.Customers.LocationGpus->ReserveVGPU(p, nullptr));
       },
       "POST", (base + "/gpus/g%2F1").c_str()},
      {"reserve with a name",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<models::TessmarStructsDrelmDataclassesGpuReserveVGPUStruct>();
         body->VgpuName = "render<1>";
         auto p = cu::NewReserveVGPUParams()
                      .WithCustomerID("c1")
                      .WithLocation("loc1")
                      .WithGpuID("g1")
                      .WithPayload(body);
         return outcome(a.Customers.LocationGpus->ReserveVGPU(p, nullptr));
       },
       "POST", (base + "/gpus/g1").c_str(), "{\"vgpu_name\":\"render<1>\"}\n"},
  });
}

TEST(AreaLocationGPUDefaults, ClearThePathOrLeaveTheRecord) {
  // A sort key is set beforehand so that its removal by SetDefaults can be seen below.
  auto list =
      cu::NewListCustomerVGPUSParams().WithCustomerID("c1").WithLocation("loc1").WithSortBy("name");
  // Resets the whole record and does not just fill gaps: the path values become empty, SortBy,
  // which has no default, becomes unset, and the fields with defaults get them.
  list.SetDefaults();
  EXPECT_EQ(list.CustomerID, "");
  EXPECT_EQ(list.Location, "");
  EXPECT_EQ(list.SortBy, std::nullopt);
  EXPECT_EQ(list.IncludeVdiVgpus, true);
  EXPECT_EQ(list.Limit, 25);
  // The delete record behaves in the same way: VgpuID is lost, then detach becomes true and
  // permanently false.
  auto del = cu::NewDeleteVGPUParams().WithCustomerID("c1").WithVgpuID("v1");
  del.SetDefaults();
  EXPECT_EQ(del.VgpuID, "");
  EXPECT_EQ(del.Detach, true);
  EXPECT_EQ(del.Permanently, false);
  // The reserve record is the other case: its SetDefaults leaves the path values as they were.
  // Callers therefore cannot rely on one behaviour for all parameter records.
  auto reserve = cu::NewReserveVGPUParams().WithCustomerID("c1").WithGpuID("g1");
  reserve.SetDefaults();
  EXPECT_EQ(reserve.CustomerID, "c1");
  EXPECT_EQ(reserve.GpuID, "g1");
}

TEST_F(AreaLocationGPUs, Answers) {
  // The text shows the path pattern with its placeholders, not the values sent, so calls with a
  // null record give the same text. A 204 is not the documented 200 and ends as an unexpected
  // response.
  const std::string one = "[DELETE /customers/{customer_id}/locations/{location}/vgpus/{vgpu_id}]";
  // On 200 the body is never read, whatever it holds.
  expectStatuses(
      {{200, Outcome::Success, one + "[200] deleteVGPUOK "},
       {204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] { return api().Customers.LocationGpus->DeleteVGPU(nullptr, nullptr); });
  // Same pattern as the delete, but with POST in front. The 403 has no type of its own here and
  // stays an API error.
  expectStatuses(
      {{200, Outcome::Success,
        "[POST /customers/{customer_id}/locations/{location}/vgpus/{vgpu_id}][200] restoreVGPUOK "},
       {403, Outcome::APIError, apiErrorText("403 Forbidden", 403)}},
      [&] { return api().Customers.LocationGpus->RestoreVGPU(nullptr, nullptr); });

  // Unlike delete and restore, reserving does decode its 200, so the new identifier can be read
  // from the payload.
  answer(openapi_test::json(200, R"({"vgpu_id":"v9"})"));
  auto r = api().Customers.LocationGpus->ReserveVGPU(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->VgpuID, "v9");
  // "deletion_time" is an integer: the fraction 1.5 in one record fails the whole page.
  answer(openapi_test::json(200, R"({"data":[{"deletion_time":1.5}]})"));
  EXPECT_FALSE(api().Customers.LocationGpus->ListCustomerVGPUS(nullptr, nullptr));
  // A null "data" does not fail the page, and the pagination block beside it is still read.
  answer(openapi_test::json(200, R"({"pagination":{"count":3},"data":null})"));
  auto page = api().Customers.LocationGpus->ListCustomerVGPUS(nullptr, nullptr);
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ((*page)->GetPayload()->Pagination.Count, 3);
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means
  // "starts with". The rest of the text, after Data:, is left open.
  EXPECT_EQ((*page)->Error().rfind("[GET /customers/{customer_id}/locations/{location}/vgpus][200] "
                                   "listCustomerVGPUSOK  &{Data:",
                                   0),
            0u)
      << (*page)->Error();
}

TEST(AreaLocationGPUModels, RequiredKeys) {
  // The first profile passes with a zero count and an empty description. The second lacks model
  // and vendor and is reported. The third lacks even more but does not appear, because checking
  // stops at the first element that fails.
  auto profiles = decoded<models::GPUProfileStructs>(
      R"({"result":[{"available_instances":0,"description":"","id":"p1","model":"m","vendor":"v"},)"
      R"({"available_instances":1,"description":"d","id":"p2"},{"id":"p3"}]})");
  EXPECT_EQ(validation(profiles),
            failureList({failureList({required("model"), required("vendor")})}));
  // The list itself is not required, so null passes.
  EXPECT_EQ(validation(decoded<models::GPUProfileStructs>(R"({"result":null})")), "ok");

  // The machine of a vGPU is never validated by the vGPU, and is written with its four nulls.
  auto vgpu = decoded<models::TessmarStructsDrelmDataclassesGpuVGPUInfoStruct>(
      R"({"account_id":1,"customer_id":"c","customer_name":"n","deletion_time":0,"description":"",)"
      R"("gpu_id":"g","location":"l","status":"ANY","vgpu_id":"v","vgpu_name":"x"})");
  EXPECT_EQ(validation(vgpu), "ok");
  // Kept in a variable because it is both searched and printed when the search fails.
  auto written = marshalled(vgpu);
  EXPECT_NE(
      written.find(
          R"("virtual_machine":{"cloudspace_id":null,"cloudspace_name":null,"id":null,"name":null})"),
      std::string::npos)
      << written;
  // The deletion time was 0 and passed. Only after reset, when there is no value at all, is the
  // key reported as missing.
  vgpu.DeletionTime.reset();
  EXPECT_EQ(validation(vgpu), failureList({required("deletion_time")}));
  // Validated on its own, the machine reports all four keys, the same ones that the vGPU above
  // left null without failing.
  EXPECT_EQ(validation(models::TessmarStructsDrelmDataclassesGpuVMInfoStruct{}),
            failureList({required("cloudspace_id"), required("cloudspace_name"), required("id"),
                         required("name")}));

  // An empty page still writes both keys: the unset list as null and the pagination block as an
  // object without keys.
  EXPECT_EQ(marshalled(models::VGPUsPagination{}), R"({"data":null,"pagination":{}})");
}

}  // namespace
}  // namespace area_test::location_gpus_area
