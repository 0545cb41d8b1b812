// The buffer disk of an objectspace and the restores: a required size sent even as 0, "iops"
// only from the defaults, bucket paths without a "buckets" segment, and a text disk id.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/get_buffer_size_parameters.h"
#include "swagger/generated/client/customers/get_buffer_size_responses.h"
#include "swagger/generated/client/customers/objectspace_buffer_service.h"
#include "swagger/generated/client/customers/reset_bucket_limit_parameters.h"
#include "swagger/generated/client/customers/reset_bucket_limit_responses.h"
#include "swagger/generated/client/customers/restore_bucket_parameters.h"
#include "swagger/generated/client/customers/restore_bucket_responses.h"
#include "swagger/generated/client/customers/restore_objectspace_parameters.h"
#include "swagger/generated/client/customers/restore_objectspace_responses.h"
#include "swagger/generated/client/customers/update_buffer_size_parameters.h"
#include "swagger/generated/client/customers/update_buffer_size_responses.h"

namespace area_test::objectspace_buffer_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaObjectspaceBuffer = AreaClientTest;

// Each row names a case, makes one call and gives the expected method and target. The optional
// strings after those are the expected body and the field mask, which shows up in neither path nor
// query.
TEST_F(AreaObjectspaceBuffer, Requests) {
  expectRequests({
      {"size with defaults",
       [](client::CloudAPI& a) {
         // WithDefaults comes first because defaults overwrite the whole record for this
         // operation: called last, it would clear both ids and put the disk size back to 0.
         auto p = cu::NewUpdateBufferSizeParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithDiskSize(50);
         return outcome(a.Customers.ObjectspaceBuffer->UpdateBufferSize(p, nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o/buffer-size?disk_size=50&iops=2000"},
      {"size without iops",
       [](client::CloudAPI& a) {
         // A fresh parameter object carries no defaults, so iops stays unset and is left out of
         // the query, where the row above sends 2000.
         auto p = cu::NewUpdateBufferSizeParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithDiskSize(50);
         return outcome(a.Customers.ObjectspaceBuffer->UpdateBufferSize(p, nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o/buffer-size?disk_size=50"},
      {"size 0 and a negative one",
       [](client::CloudAPI& a) {
         // No disk size is set here, so the first call sends the field's zero value. A required
         // parameter is written whatever it holds, unlike an unset iops.
         auto p = cu::NewUpdateBufferSizeParams().WithCustomerID("c").WithObjectspaceID("o");
         // This row sends two requests, while the table states one target, the one ending in
         // disk_size=-2. A failure of the first call is returned at once, so it is not hidden by
         // the second.
         if (auto r = outcome(a.Customers.ObjectspaceBuffer->UpdateBufferSize(p, nullptr)); !r)
           return r;
         // The first query has to be checked before the second call, because last() then refers to
         // the newer request.
         EXPECT_EQ(AreaClientTest::server().last().query(), "disk_size=0");
         return outcome(
             a.Customers.ObjectspaceBuffer->UpdateBufferSize(p.WithDiskSize(-2), nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o/buffer-size?disk_size=-2"},
      {"reset a bucket limit",
       [](client::CloudAPI& a) {
         auto p = cu::NewResetBucketLimitParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         return outcome(a.Customers.ObjectspaceBuffer->ResetBucketLimit(p, nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o/b/reset-limit"},
      {"restore a bucket whose id holds a slash",
       [](client::CloudAPI& a) {
         // The slash must be escaped to %2F so that the id stays one path segment. Unescaped,
         // "b/1" would give o/b/1/restore, which is a different path.
         auto p =
             cu::NewRestoreBucketParams().WithCustomerID("c").WithObjectspaceID("o").WithBucketID(
                 "b/1");
         return outcome(a.Customers.ObjectspaceBuffer->RestoreBucket(p, nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o/b%2F1/restore"},
      {"restore a bucket with an empty id",
       [](client::CloudAPI& a) {
         // An unset bucket id is not refused by the client and leaves an empty segment. The double
         // slash matters: merged into one, the path would be o/restore, the same target as
         // restoring the whole objectspace in the last row.
         auto p = cu::NewRestoreBucketParams().WithCustomerID("c").WithObjectspaceID("o");
         return outcome(a.Customers.ObjectspaceBuffer->RestoreBucket(p, nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o//restore"},
      {"restore the objectspace",
       [](client::CloudAPI& a) {
         // The mask "success" is expected apart from the target, and the empty string before it
         // stands for a request without a body.
         auto p = cu::NewRestoreObjectspaceParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithXFields("success");
         return outcome(a.Customers.ObjectspaceBuffer->RestoreObjectspace(p, nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o/restore", "", "success"},
  });
}

// Every field is first given a value that differs from its default, so each check below proves
// that SetDefaults replaced it and did not merely leave it alone.
TEST(AreaObjectspaceBufferDefaults, ReplaceTheRecord) {
  auto p = cu::NewUpdateBufferSizeParams()
               .WithCustomerID("c")
               .WithObjectspaceID("o")
               .WithDiskSize(50)
               .WithIops(9)
               .WithXFields("x");
  p.SetDefaults();
  EXPECT_EQ(p.CustomerID, "");
  EXPECT_EQ(p.ObjectspaceID, "");
  EXPECT_EQ(p.DiskSize, 0);
  EXPECT_EQ(p.Iops, 2000);
  // The mask becomes absent, not an empty string; an empty mask would count as set.
  EXPECT_EQ(p.XFields, std::nullopt);
  // The buffer size query behaves differently: its SetDefaults keeps the customer id, so a caller
  // cannot rely on that call to clear a parameter object.
  auto get = cu::NewGetBufferSizeParams().WithCustomerID("c");
  get.SetDefaults();
  EXPECT_EQ(get.CustomerID, "c");
}

TEST_F(AreaObjectspaceBuffer, Answers) {
  // A 204 is reported as an API error although it is in the success range. Its text has two spaces
  // before "(status 204)" because the body between them is empty.
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] { return api().Customers.ObjectspaceBuffer->RestoreObjectspace(nullptr, nullptr); });

  answer(openapi_test::json(200, R"({"disk_id":"d-7"})"));
  auto r = api().Customers.ObjectspaceBuffer->UpdateBufferSize(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->DiskID_, "d-7");
  // A numeric disk id makes the call fail; 7 is not turned into the text "7".
  answer(openapi_test::json(200, R"({"disk_id":7})"));
  EXPECT_FALSE(api().Customers.ObjectspaceBuffer->UpdateBufferSize(nullptr, nullptr));

  // A 200 with an empty body still succeeds and yields a payload with zero values. Written back it
  // is "{}", so a disk size of 0 is dropped from the model's JSON, though the same 0 is sent in
  // the update query.
  answer(openapi_test::Answer{200, "", {}, ""});
  auto size = api().Customers.ObjectspaceBuffer->GetBufferSize(nullptr, nullptr);
  // This must be an ASSERT, since the lines after it dereference the result.
  ASSERT_TRUE(size) << size.error().text();
  EXPECT_EQ((*size)->GetPayload()->DiskSize_, 0);
  EXPECT_EQ(marshalled(*(*size)->GetPayload()), "{}");
}

}  // namespace
}  // namespace area_test::objectspace_buffer_area
