// Access grants of a bucket: "access_name" in the query of the create but in the path of the
// change and removal, required query texts left out when empty, and the secret key of an
// answer kept out of Error texts and the debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/bucket_access_service.h"
#include "swagger/generated/client/customers/create_bucket_access_parameters.h"
#include "swagger/generated/client/customers/create_bucket_access_responses.h"
#include "swagger/generated/client/customers/delete_bucket_access_parameters.h"
#include "swagger/generated/client/customers/delete_bucket_access_responses.h"
#include "swagger/generated/client/customers/list_bucket_access_parameters.h"
#include "swagger/generated/client/customers/list_bucket_access_responses.h"
#include "swagger/generated/client/customers/update_bucket_access_parameters.h"
#include "swagger/generated/client/customers/update_bucket_access_responses.h"
#include "swagger/generated/models/bucket_access_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_public_objectspace_bucket_access_struct.h"

namespace area_test::bucket_access_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaBucketAccess = AreaClientTest;

// The create posts to this path itself; the change and the removal append a slash and the grant's
// name.
constexpr const char* kGrants = "/api/1/customers/c/objectspaces/o/buckets/b/access-management";

// Fills the three path values and leaves name and type unset, so each test adds just what it is
// about.
cu::CreateBucketAccessParams create() {
  return cu::NewCreateBucketAccessParams().WithCustomerID("c").WithObjectspaceID("o").WithBucketID(
      "b");
}

TEST_F(AreaBucketAccess, Requests) {
  // The rows keep bare const char* targets taken from temporary strings. Those temporaries live
  // until the end of the full expression, which includes the whole run of expectRequests; building
  // the table in a variable first would leave the pointers dangling.
  const std::string grants = kGrants;
  expectRequests({
      {"create with name and type",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.BucketAccess->CreateBucketAccess(
             create().WithAccessName("ci").WithAccessType("READ"), nullptr));
       },
       "POST", (grants + "?access_name=ci&access_type=READ").c_str()},
      {"create with an empty type",
       [](client::CloudAPI& a) {
         // An empty type is dropped together with its key; "access_type=" must not appear.
         return outcome(a.Customers.BucketAccess->CreateBucketAccess(
             create().WithAccessName("ci").WithAccessType(""), nullptr));
       },
       "POST", (grants + "?access_name=ci").c_str()},
      {"create with neither",
       [](client::CloudAPI& a) {
         // The call is sent without its two required query values: the client does not refuse it.
         return outcome(a.Customers.BucketAccess->CreateBucketAccess(create(), nullptr));
       },
       "POST", kGrants},
      {"change a grant whose name holds a slash, type empty",
       [](client::CloudAPI& a) {
         auto p = cu::NewUpdateBucketAccessParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         // The slash in the name becomes %2F, so "team/ci" stays one path segment instead of
         // becoming two. The type was never set, so no query follows.
         p.SetAccessName("team/ci");
         return outcome(a.Customers.BucketAccess->UpdateBucketAccess(p, nullptr));
       },
       "PUT", (grants + "/team%2Fci").c_str()},
      {"change the type",
       [](client::CloudAPI& a) {
         auto p = cu::NewUpdateBucketAccessParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         // The name goes into the path and does not appear in the query, where the type stands
         // alone.
         p.SetAccessName("ci");
         p.SetAccessType("WRITE");
         return outcome(a.Customers.BucketAccess->UpdateBucketAccess(p, nullptr));
       },
       "PUT", (grants + "/ci?access_type=WRITE").c_str()},
      {"remove a grant with an empty name",
       [](client::CloudAPI& a) {
         // With no name set, the target ends in an empty segment. The slash stays, which keeps it
         // distinct from the path of the create.
         auto p = cu::NewDeleteBucketAccessParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         return outcome(a.Customers.BucketAccess->DeleteBucketAccess(p, nullptr));
       },
       "DELETE", (grants + "/").c_str()},
  });
}

TEST_F(AreaBucketAccess, OnlyTwoHundredIsDocumented) {
  // A 201 is a success in HTTP terms, but an undocumented one still has to come back as an error.
  expectStatuses(
      {{201, Outcome::APIError, apiErrorText("201 Created", 201)},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] { return api().Customers.BucketAccess->CreateBucketAccess(create(), nullptr); });
  // This text is written out because apiErrorText would insert the unreadable body. A 204 carries
  // none, which leaves nothing between the colon and "(status 204)".
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.BucketAccess->DeleteBucketAccess(nullptr, nullptr); });
}

// The secret's value holds "SECRET" in capitals while its key is in lower case, so a search for
// "SECRET" finds the value and not the key.
constexpr const char* kGrant =
    R"({"access_key":"AK-visible","access_type":"READ","name":"ci","secret_key":"SECRET-value-1"})";

TEST_F(AreaBucketAccess, SecretKeysStayOutOfErrorTexts) {
  answer(openapi_test::json(200, kGrant));
  auto r = api().Customers.BucketAccess->CreateBucketAccess(create(), nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The payload keeps the real secret; hiding it concerns the printed text alone.
  EXPECT_EQ(*(*r)->GetPayload()->SecretKey, "SECRET-value-1");
  auto text = (*r)->Error();
  // rfind with position 0 can match only at the very start, so this is a prefix test: the result
  // is 0 or npos. The rest of the text is left open.
  EXPECT_EQ(
      text.rfind("[POST /customers/{customer_id}/objectspaces/{objectspace_id}/buckets/{bucket_id}/"
                 "access-management][200] createBucketAccessOK  &{AccessKey:",
                 0),
      0u)
      << text;
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;

  // Two grants inside a list check that the secret also stays hidden when the struct is printed as
  // part of another one.
  answer(openapi_test::json(200, std::string(R"({"result":[)") + kGrant + "," + kGrant + "]}"));
  auto list = api().Customers.BucketAccess->ListBucketAccess(nullptr, nullptr);
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ((*list)->Error().find("SECRET"), std::string::npos) << (*list)->Error();
}

TEST_F(AreaBucketAccess, SecretKeysStayOutOfTheDebugDump) {
  // Set before the client below is made, so that the variable is already in place when the client
  // is built as well as when it calls.
  openapi_test::ScopedEnv debug("SWAGGER_DEBUG", "1");
  auto api = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  answer(openapi_test::json(200, kGrant));
  ::testing::internal::CaptureStderr();
  auto r = api.Customers.BucketAccess->CreateBucketAccess(
      create().WithAccessName("ci").WithAccessType("READ"), nullptr);
  // The capture ends before the first assertion; an ASSERT returning earlier would leave stderr
  // captured for the tests that follow.
  std::string dump = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error().text();
  // This proves that a dump was written at all. Without it, the search for "SECRET" below would
  // pass on empty output.
  EXPECT_NE(dump.find("access_name=ci"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("secret_key":"********")"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("SECRET"), std::string::npos) << dump;
}

TEST(AreaBucketAccessModels, RequiredKeys) {
  using Grant = models::TessmarStructsDrelmDataclassesPublicObjectspaceBucketAccessStruct;
  // All the missing keys are reported together, in alphabetical order. The next check shows that
  // required means present: four empty strings pass.
  EXPECT_EQ(validation(decoded<Grant>(R"({"name":"ci"})")),
            failureList({required("access_key"), required("access_type"), required("secret_key")}));
  EXPECT_EQ(
      validation(decoded<Grant>(R"({"access_key":"","access_type":"","name":"","secret_key":""})")),
      "ok");
  EXPECT_EQ(marshalled(Grant{}),
            R"({"access_key":null,"access_type":null,"name":null,"secret_key":null})");

  // Null entries of the list are skipped by the validation, not reported.
  EXPECT_EQ(validation(decoded<models::BucketAccessStructs>(R"({"result":[null,null]})")), "ok");
  // The second entry lacks three keys, yet only the first entry's secret_key is expected:
  // validation stops at the first failing entry. The text nests, with the list's heading first,
  // then the entry's heading, then the key.
  EXPECT_EQ(
      validation(decoded<models::BucketAccessStructs>(
          R"({"result":[{"access_key":"a","access_type":"t","name":"n"},{"secret_key":"s"}]})")),
      failureList({failureList({required("secret_key")})}));
  EXPECT_EQ(marshalled(models::BucketAccessStructs{}), R"({"result":null})");
  models::BucketAccessStructs empty;
  // emplace makes the list present but empty, which is written as [], while an unset list is
  // written as null.
  empty.Result.emplace();
  EXPECT_EQ(marshalled(empty), R"({"result":[]})");
}

}  // namespace
}  // namespace area_test::bucket_access_area
