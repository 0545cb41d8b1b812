// The chat switch: its plain "enabled" is always sent and only a 204 is a success.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/admin/list_pre_release_features_parameters.h"
#include "swagger/generated/client/admin/list_pre_release_features_responses.h"
#include "swagger/generated/client/admin/prerelease_chat_service.h"
#include "swagger/generated/client/admin/set_chat_config_parameters.h"
#include "swagger/generated/client/admin/set_chat_config_responses.h"
#include "swagger/generated/models/pre_release_feature_structs.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_prerelease_feature_pre_release_feature_struct.h"

namespace area_test::prerelease_chat_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;

using AreaPrereleaseChat = AreaClientTest;

TEST_F(AreaPrereleaseChat, ChatSwitch) {
  using Call = std::function<sdk::core::Result<std::unique_ptr<ad::SetChatConfigNoContent>>()>;
  // The calls are stored as functions and not as results, so that each one runs inside the loop,
  // after the server has been cleared and given its answer.
  struct Case {
    const char* name;
    Call call;
    // The switch travels in the query and is written even when no parameter record is passed: both
    // null and a fresh record give enabled=false.
    const char* target;
  } cases[] = {
      {"no record", [] { return api().Admin.PrereleaseChat->SetChatConfig(nullptr, nullptr); },
       "/api/1/admin/chat?enabled=false"},
      {"never set",
       [] {
         return api().Admin.PrereleaseChat->SetChatConfig(ad::NewSetChatConfigParams(), nullptr);
       },
       "/api/1/admin/chat?enabled=false"},
      {"on",
       [] {
         return api().Admin.PrereleaseChat->SetChatConfig(
             ad::NewSetChatConfigParams().WithEnabled(true), nullptr);
       },
       "/api/1/admin/chat?enabled=true"},
      {"no defaults to apply",
       [] {
         // Applying the defaults after setting the switch must not reset it, so the expected
         // target is the same as in the row before.
         return api().Admin.PrereleaseChat->SetChatConfig(
             ad::NewSetChatConfigParams().WithEnabled(true).WithDefaults(), nullptr);
       },
       "/api/1/admin/chat?enabled=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Old requests are removed first, so that last() below can only return the request of this row
    // and not one left by the row before.
    server().clearRequests();
    answer(openapi_test::Answer{204, "", {}, ""});
    auto r = c.call();
    // The assertion must come before the result is dereferenced, because a failed call holds an
    // error and no response.
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)->Error(), "[PUT /admin/chat][204] setChatConfigNoContent ");
    auto got = server().last();
    EXPECT_EQ(got.method, "PUT");
    EXPECT_EQ(got.target, c.target);
    // All the information is in the query: the body stays empty and the X-Fields header is absent
    // altogether, not merely empty.
    EXPECT_EQ(got.body, "");
    EXPECT_EQ(got.header("X-Fields"), std::nullopt);
  }

  // A 200 is not declared for this operation, so it ends as an API error although it lies in the
  // success range.
  expectStatuses({{200, Outcome::APIError, apiErrorText("200 OK", 200)}},
                 [] { return api().Admin.PrereleaseChat->SetChatConfig(nullptr, nullptr); });
}

TEST_F(AreaPrereleaseChat, FeatureListValidation) {
  using models::PreReleaseFeatureStructs;
  struct Case {
    const char* name;
    // Required concerns presence only, so an empty feature name and an empty drelms list pass, and
    // a null element is skipped. In the last row the first element passes, the second lacks its
    // feature and is reported, and the third, which lacks both fields, is never reached.
    std::string json;
    // Failure lists nest: the outer one belongs to the list record, the inner one to the element
    // that failed. An absent result is not a failure at all.
    std::string validation;
  } cases[] = {
      {"no result", "{}", "ok"},
      {"empty drelms and feature pass", R"({"result":[{"feature":"","drelms":[]},null]})", "ok"},
      {"first failing element only",
       R"({"result":[{"feature":"a","drelms":[]},{"drelms":["x"]},{"drelms":null}]})",
       failureList({failureList({required("feature")})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validation(decoded<PreReleaseFeatureStructs>(c.json)), c.validation);
  }
  models::TessmarStructsDrelmDataclassesPrereleaseFeaturePreReleaseFeatureStruct f;
  // A single item collects every missing field in one list; stopping at the first failure applies
  // to the elements of the list record, not to the fields of an item.
  EXPECT_EQ(validation(f), failureList({required("feature"), required("drelms")}));
  // Unset fields are written as null, with feature ahead of drelms, so the keys are not in
  // alphabetical order.
  EXPECT_EQ(marshalled(f), R"({"feature":null,"drelms":null})");
  // The list is optional for validation, yet when unset it is still written as null and not left
  // out.
  EXPECT_EQ(marshalled(PreReleaseFeatureStructs{}), R"({"result":null})");
}

}  // namespace
}  // namespace area_test::prerelease_chat_area
