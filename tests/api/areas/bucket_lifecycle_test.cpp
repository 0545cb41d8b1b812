// Lifecycle rules and multipart uploads of a bucket: object keys that stay one path segment,
// the rule body with its capitalised keys read in any letter case, and free-form rules that
// keep their numbers exact.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/add_multipart_abortion_rule_parameters.h"
#include "swagger/generated/client/customers/add_multipart_abortion_rule_responses.h"
#include "swagger/generated/client/customers/bucket_lifecycle_service.h"
#include "swagger/generated/client/customers/cancel_multipart_upload_parameters.h"
#include "swagger/generated/client/customers/cancel_multipart_upload_responses.h"
#include "swagger/generated/client/customers/delete_life_cycle_rule_parameters.h"
#include "swagger/generated/client/customers/delete_life_cycle_rule_responses.h"
#include "swagger/generated/client/customers/list_bucket_life_cycle_rules_parameters.h"
#include "swagger/generated/client/customers/list_bucket_life_cycle_rules_responses.h"
#include "swagger/generated/client/customers/list_multipart_uploads_parameters.h"
#include "swagger/generated/client/customers/list_multipart_uploads_responses.h"
#include "swagger/generated/models/bucket_multipart_uploads.h"
#include "swagger/generated/models/life_cycle_rule_list_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_public_objectspace_bucket_multipart_upload.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_public_objectspace_life_cycle_rule_list_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_public_objectspace_multipart_abortion_l_rule_struct.h"

namespace area_test::bucket_lifecycle_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
using Rule = models::TessmarStructsDrelmDataclassesPublicObjectspaceMultipartAbortionLRuleStruct;

using AreaBucketLifecycle = AreaClientTest;

constexpr const char* kBucket = "/api/1/customers/c/objectspaces/o/buckets/b";

TEST_F(AreaBucketLifecycle, Requests) {
  // A std::string, so the rows can append to it. The targets point into temporaries that last just
  // until the expectRequests call ends, so the table has to stay inside that call.
  const std::string bucket = kBucket;
  expectRequests({
      {"abortion rule without a body",
       [](client::CloudAPI& a) {
         // Without a payload the body is empty, although the POST still announces JSON.
         auto p = cu::NewAddMultipartAbortionRuleParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         return outcome(a.Customers.BucketLifecycle->AddMultipartAbortionRule(p, nullptr));
       },
       "POST", (bucket + "/lifecycle-rules/delete-incomplete-multipart-uploads").c_str()},
      {"abortion rule without a day count",
       [](client::CloudAPI& a) {
         // The day count stays unset and is written as null, whereas the Prefix, set to "", is
         // written as "". The request goes out all the same: a missing required value does not
         // stop it on the client side.
         auto rule = std::make_shared<Rule>();
         rule->ID = "r1";
         rule->Prefix = "";
         rule->Status = "Enabled";
         auto p = cu::NewAddMultipartAbortionRuleParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         p.SetPayload(rule);
         return outcome(a.Customers.BucketLifecycle->AddMultipartAbortionRule(p, nullptr));
       },
       "POST", (bucket + "/lifecycle-rules/delete-incomplete-multipart-uploads").c_str(),
       "{\"AbortIncompleteMultipartUpload\":{\"DaysAfterInitiation\":null},\"ID\":\"r1\","
       "\"Prefix\":\"\","
       "\"Status\":\"Enabled\"}\n"},
      {"remove a rule with an empty id",
       [](client::CloudAPI& a) {
         // An unset id leaves the slash at the end of the target, and the call is not refused.
         auto p = cu::NewDeleteLifeCycleRuleParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         return outcome(a.Customers.BucketLifecycle->DeleteLifeCycleRule(p, nullptr));
       },
       "DELETE", (bucket + "/lifecycle-rules/").c_str()},
      {"cancel an upload whose key holds slashes",
       [](client::CloudAPI& a) {
         auto p = cu::NewCancelMultipartUploadParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         // Each slash of the key becomes %2F, giving logs%2F2024%2Fapp.log. Sent raw, the key
         // would spread over three segments and the upload id would no longer be the one right
         // after it.
         p.SetKey("logs/2024/app.log");
         p.SetUploadID("u1");
         return outcome(a.Customers.BucketLifecycle->CancelMultipartUpload(p, nullptr));
       },
       "DELETE", (bucket + "/multipart-uploads/logs%2F2024%2Fapp.log/u1").c_str()},
      {"cancel with empty key and upload id",
       [](client::CloudAPI& a) {
         // Both values are empty, so two slashes stand together at the end; they must not be
         // merged into one.
         auto p = cu::NewCancelMultipartUploadParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithBucketID("b");
         return outcome(a.Customers.BucketLifecycle->CancelMultipartUpload(p, nullptr));
       },
       "DELETE", (bucket + "/multipart-uploads//").c_str()},
  });
}

TEST_F(AreaBucketLifecycle, Answers) {
  // Null parameters are enough here, as the outcome depends on the answer's status. The
  // undocumented 201 is an error just like the 404.
  expectStatuses(
      {{201, Outcome::APIError, apiErrorText("201 Created", 201)},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] { return api().Customers.BucketLifecycle->AddMultipartAbortionRule(nullptr, nullptr); });

  // A rule of any JSON kind decodes, a 20-digit integer with all its digits.
  answer(openapi_test::json(200,
                            R"({"result":[{"data":{"Expiration":{"Days":12345678901234567890}}},)"
                            R"({"data":"text"},{"data":[1,2]},{"data":false}]})"));
  auto r = api().Customers.BucketLifecycle->ListBucketLifeCycleRules(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // This refers into the decoded payload instead of copying it, so r has to stay in scope while
  // the rules are read.
  const auto& rules = *(*r)->GetPayload()->Result;
  // An ASSERT, because the lines below index entries 0 and 3 and must not run on a shorter list.
  ASSERT_EQ(rules.size(), 4u);
  // 12345678901234567890 is above the signed 64-bit maximum of 9223372036854775807 and has more
  // digits than a double can hold exactly, so a number type of either kind would not give the same
  // text back.
  EXPECT_EQ(marshalled(*rules[0]), R"({"data":{"Expiration":{"Days":12345678901234567890}}})");
  // false is a real value and must not turn into null on the way through.
  EXPECT_EQ(marshalled(*rules[3]), R"({"data":false})");

  answer(openapi_test::json(
      200, R"({"result":[{"initiated":"2024-01-01T00:00:00Z","key":"a/b","upload_id":"u"}]})"));
  auto uploads = api().Customers.BucketLifecycle->ListMultipartUploads(nullptr, nullptr);
  ASSERT_TRUE(uploads) << uploads.error().text();
  // In JSON the key keeps its plain slash; the escaping belongs to the request path.
  EXPECT_EQ(*(*(*uploads)->GetPayload()->Result)[0]->Key, "a/b");
}

TEST(AreaBucketLifecycleModels, RulesAndUploads) {
  // Any letter case is read; the platform's capitalised keys are written.
  auto rule = decoded<Rule>(R"({"id":"r1","prefix":"logs/","status":"Enabled",)"
                            R"("abortIncompleteMultipartUpload":{"daysafterinitiation":7}})");
  // The input spells this key "id", so the match with "ID" ignores case. The line below checks the
  // same for the nested object and its day count.
  EXPECT_EQ(rule.ID, "r1");
  EXPECT_EQ(rule.AbortIncompleteMultipartUpload.DaysAfterInitiation, 7);
  // The output order is fixed and does not follow the input: the abort rule came last in the JSON
  // read above and is written first.
  EXPECT_EQ(marshalled(rule),
            R"({"AbortIncompleteMultipartUpload":{"DaysAfterInitiation":7},"ID":"r1",)"
            R"("Prefix":"logs/","Status":"Enabled"})");
  EXPECT_EQ(validation(rule), "ok");
  // The day count is not the rule's concern; a missing prefix is.
  EXPECT_EQ(validation(decoded<Rule>(R"({"ID":"r1","Status":"Enabled"})")),
            failureList({required("Prefix")}));
  // The nested object exists even when the JSON is "{}", so it can be validated by itself, and
  // only then does the missing day count show up.
  EXPECT_EQ(validation(decoded<Rule>("{}").AbortIncompleteMultipartUpload),
            failureList({required("DaysAfterInitiation")}));
  // Zero counts as present: the check is for a missing value, not for a sensible number of days.
  EXPECT_EQ(
      validation(decoded<Rule>(R"({"AbortIncompleteMultipartUpload":{"DaysAfterInitiation":0}})")
                     .AbortIncompleteMultipartUpload),
      "ok");

  // The first entry's empty object is a value and passes. The null in the second fails like a
  // missing key, and validation ends there, so the third entry, bad as well, adds no second
  // failure.
  EXPECT_EQ(validation(decoded<models::LifeCycleRuleListStructs>(
                R"({"result":[{"data":{}},{"data":null},{}]})")),
            failureList({failureList({required("data")})}));
  // An empty string and a zero are values too; only null or a missing key breaks the requirement.
  EXPECT_EQ(validation(decoded<models::LifeCycleRuleListStructs>(
                R"({"result":[{"data":""},{"data":0}]})")),
            "ok");
  // An unset rule is written as an explicit null, not left out, which is the form that the
  // validation above rejects.
  EXPECT_EQ(
      marshalled(models::TessmarStructsDrelmDataclassesPublicObjectspaceLifeCycleRuleListStruct{}),
      R"({"data":null})");

  // The key is present, so the two other required fields are named, both under the single entry's
  // own heading.
  EXPECT_EQ(validation(decoded<models::BucketMultipartUploads>(R"({"result":[{"key":"k"}]})")),
            failureList({failureList({required("initiated"), required("upload_id")})}));
}

}  // namespace
}  // namespace area_test::bucket_lifecycle_area
