// The notifications blog: paging defaults and the three classifications of a post.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/admin/delete_notification_blog_parameters.h"
#include "swagger/generated/client/admin/delete_notification_blog_responses.h"
#include "swagger/generated/client/admin/list_blog_posts_parameters.h"
#include "swagger/generated/client/admin/list_blog_posts_responses.h"
#include "swagger/generated/client/admin/notifications_blog_service.h"
#include "swagger/generated/client/admin/update_notification_blog_parameters.h"
#include "swagger/generated/client/admin/update_notification_blog_responses.h"
#include "swagger/generated/models/blog_pagination.h"
#include "swagger/generated/models/rollout.h"

namespace area_test::notifications_blog_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;

using AreaNotificationsBlog = AreaClientTest;

TEST_F(AreaNotificationsBlog, Requests) {
  expectRequests({
      {"no record",
       [](client::CloudAPI& a) {
         // Without a record no paging value is sent, so the page size is left to the server.
         return outcome(a.Admin.NotificationsBlog->ListBlogPosts(nullptr, nullptr));
       },
       "GET", "/api/1/admin/notifications-blog"},
      {"defaults",
       [](client::CloudAPI& a) {
         // The defaults enter the query because WithDefaults is called. A fresh record does not
         // carry them, as the next row shows: it sends its limit and no start_after.
         return outcome(a.Admin.NotificationsBlog->ListBlogPosts(
             ad::NewListBlogPostsParams().WithDefaults(), nullptr));
       },
       "GET", "/api/1/admin/notifications-blog?limit=15&start_after=0"},
      {"limit 0 sent",
       [](client::CloudAPI& a) {
         // A limit that was set is sent even when it is 0, so zero is distinct from unset.
         return outcome(a.Admin.NotificationsBlog->ListBlogPosts(
             ad::NewListBlogPostsParams().WithLimit(0), nullptr));
       },
       "GET", "/api/1/admin/notifications-blog?limit=0"},
      {"update without payload",
       [](client::CloudAPI& a) {
         // The blog ID becomes the last segment of the path and is not repeated in the query.
         // Without a payload the row expects no body.
         return outcome(a.Admin.NotificationsBlog->UpdateNotificationBlog(
             ad::NewUpdateNotificationBlogParams().WithBlogID("b"), nullptr));
       },
       "PUT", "/api/1/admin/notifications-blog/b"},
  });
}

TEST_F(AreaNotificationsBlog, Answers) {
  // created_at is read as a whole number: 1700000000 decodes, while 1.5 fails the entire answer
  // with a json error and is not rounded.
  const AnswerCase page[] = {
      {"a post", 200,
       R"({"data":[{"created_at":1700000000,"title":"t"}],"pagination":{"count":1}})",
       "ok: [GET /admin/notifications-blog][200] listBlogPostsOK  &{Data:[..."},
      {"a time with a fraction", 200, R"({"data":[{"created_at":1.5}]})", "json: ..."},
  };
  checkAnswers(page, [] { return api().Admin.NotificationsBlog->ListBlogPosts(nullptr, nullptr); });
  // The deletion is called with null parameters, since this checks just how a 404 is reported: as
  // an APIError with the common text.
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [] {
    return api().Admin.NotificationsBlog->DeleteNotificationBlog(nullptr, nullptr);
  });
}

// Each row decodes a post and compares its validation text. An empty status counts as unset and
// passes, and a null location is skipped.
TEST_F(AreaNotificationsBlog, Classifications) {
  struct Case {
    const char* name;
    std::string json;
    std::string validation;
  } cases[] = {
      {"empty values pass", R"({"maintenance_status":"","locations":[null,{}]})", "ok"},
      {"all valid",
       R"({"maintenance_status":"CANCELED","notification_type":"OUTAGE_WARNING","service_impact":"DOWN"})",
       "ok"},
      {"case counts",
       R"({"maintenance_status":"planned","notification_type":"NEWS","service_impact":"down"})",
       failureList(
           {R"(maintenance_status in body should be one of [PLANNED CANCELED])",
            R"(notification_type in body should be one of [PLANNED_MAINTENANCE OUTAGE_WARNING NEWS_AND_UPDATES])",
            R"(service_impact in body should be one of [NOT_APPLICABLE NO_IMPACT LIMITED_IMPACT DEGRADED_SERVICE DOWN])"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last row fails in three fields, and all three are reported in one flat list, status
    // first, then type, then impact. "planned" differs from PLANNED in case alone, and "NEWS" is
    // just the start of an allowed value, so the whole text must match exactly.
    EXPECT_EQ(validation(decoded<models::Rollout>(c.json)), c.validation);
  }
  // An unset classification leaves no key behind, while the unset locations list is written as
  // null.
  EXPECT_EQ(marshalled(models::Rollout{}), R"({"locations":null})");
  // The null post is skipped, the one with "X" fails, and the one with "Y" adds nothing, because
  // checking the list ends at its first failing element. So one message appears, wrapped once by
  // the post and once by the page.
  EXPECT_EQ(validation(decoded<models::BlogPagination>(
                R"({"data":[null,{"service_impact":"X"},{"service_impact":"Y"}]})")),
            failureList({failureList(
                {R"(service_impact in body should be one of [NOT_APPLICABLE NO_IMPACT )"
                 R"(LIMITED_IMPACT DEGRADED_SERVICE DOWN])"})}));
}

}  // namespace
}  // namespace area_test::notifications_blog_area
