// The current user: the JWT answer as a bare string that never shows in its Error text or the
// debug dump, the notifications as a bare array, the paged query with its defaults, the user's
// own key order and the subscription kinds.
#include <gtest/gtest.h>

#include <memory>

#include "case_tables.h"
#include "debug_dump.h"
#include "request_table.h"
#include "swagger/generated/client/me/get_current_user_info_parameters.h"
#include "swagger/generated/client/me/get_current_user_info_responses.h"
#include "swagger/generated/client/me/get_current_user_jwt_parameters.h"
#include "swagger/generated/client/me/get_current_user_jwt_responses.h"
#include "swagger/generated/client/me/get_email_subscriptions_parameters.h"
#include "swagger/generated/client/me/get_email_subscriptions_responses.h"
#include "swagger/generated/client/me/get_new_email_subscriptions_parameters.h"
#include "swagger/generated/client/me/get_new_email_subscriptions_responses.h"
#include "swagger/generated/client/me/list_user_notifications_parameters.h"
#include "swagger/generated/client/me/list_user_notifications_responses.h"
#include "swagger/generated/client/me/me_service.h"
#include "swagger/generated/client/me/update_email_subscription_parameters.h"
#include "swagger/generated/client/me/update_email_subscription_responses.h"
#include "swagger/generated/models/user.h"
#include "swagger/generated/models/user_customer.h"
#include "swagger/generated/models/user_email_subscription_config_email_preferences.h"
#include "swagger/generated/models/user_email_subscription_config_location_notification_types.h"
#include "swagger/generated/models/user_email_subscription_config_non_location_notification_types.h"

namespace area_test::me_area {
namespace {

using namespace area_test::cases;
namespace me = client::me;
using Preferences = models::UserEmailSubscriptionConfigEmailPreferences;

using AreaMe = AreaClientTest;

// A user token as the platform issues them (ES384, three base64url parts).
constexpr TokenFixture kUserJWT{"eyJhbGciOiJFUzM4NCIsInR5cCI6IkpXVCJ9",
                                "eyJzdWIiOiJhbGljZUBleGFtcGxlLm9yZyIsImF1ZCI6ImRyZWxtIn0",
                                "MEUCIQDx4Rk1mVq9yVvUqR2yc7h0f0mQd8GQ4v2Jc1nP1sX3WgIgZk"};

// A row gives a name, the call, the expected method and the expected target with its query. After
// these come two optional columns: the body text, then the X-Fields value. That is why the user
// row carries an empty body before "email".
TEST_F(AreaMe, Requests) {
  expectRequests({
      {"jwt sends nothing, not even X-Fields",
       [](client::CloudAPI& a) {
         // The quotes belong to the body: this answer decodes to a bare string, so "t" is a small
         // body that still reads well. TheUserJWT below shows that unquoted text ends in a json
         // error.
         AreaClientTest::answer(openapi_test::json(200, R"("t")"));
         return outcome(a.Me.Me->GetCurrentUserJWT(nullptr, nullptr));
       },
       "GET", "/api/1/me/jwt"},
      {"user with X-Fields",
       [](client::CloudAPI& a) {
         return outcome(a.Me.Me->GetCurrentUserInfo(
             me::NewGetCurrentUserInfoParams().WithXFields("email"), nullptr));
       },
       "GET", "/api/1/me", "", "email"},
      {"new subscriptions",
       [](client::CloudAPI& a) {
         return outcome(a.Me.Me->GetNewEmailSubscriptions(nullptr, nullptr));
       },
       "GET", "/api/1/me/new-email-subscriptions"},
      {"notifications without a record send no query",
       [](client::CloudAPI& a) {
         // This call reads its payload as an array, so the row supplies an empty one. An object
         // here would fail to decode, as Answers shows.
         AreaClientTest::answer(openapi_test::json(200, "[]"));
         return outcome(a.Me.Me->ListUserNotifications(nullptr, nullptr));
       },
       "GET", "/api/1/me/email-notifications"},
      {"notifications with defaults: the filters are cleared",
       [](client::CloudAPI& a) {
         AreaClientTest::answer(openapi_test::json(200, "[]"));
         // The order of the setters is the point of this row. WithDefaults comes last, so the
         // status and the field mask set before it are gone, and the query holds just the four
         // default values. A filter set ahead of WithDefaults is lost.
         auto p = me::NewListUserNotificationsParams()
                      .WithXFields("x")
                      .WithStatus("sent")
                      .WithDefaults();
         return outcome(a.Me.Me->ListUserNotifications(p, nullptr));
       },
       "GET",
       "/api/1/me/email-notifications?include_past=false&limit=25&sort_direction=1&start_after=0"},
      {"notifications: an empty search is not sent, a zero limit is",
       [](client::CloudAPI& a) {
         AreaClientTest::answer(openapi_test::json(200, "[]"));
         // Three values take three different paths here. The empty search is dropped, the limit
         // goes out although it is 0, and the space in "any kind" is written as a plus sign. No
         // default appears, such as include_past, because WithDefaults is not called.
         auto p =
             me::NewListUserNotificationsParams().WithSearch("").WithLimit(0).WithNotificationType(
                 "any kind");
         return outcome(a.Me.Me->ListUserNotifications(p, nullptr));
       },
       "GET", "/api/1/me/email-notifications?limit=0&notification_type=any+kind"},
      {"update without payload",
       [](client::CloudAPI& a) {
         // Null parameters are accepted: the request goes out to the plain path, and the row names
         // no body.
         return outcome(a.Me.Me->UpdateEmailSubscription(nullptr, nullptr));
       },
       "PUT", "/api/1/me/email-subscriptions"},
      {"update: false is never sent",
       [](client::CloudAPI& a) {
         auto kind =
             std::make_shared<models::UserEmailSubscriptionConfigNonLocationNotificationTypes>();
         // A kind from the list this model accepts, see SubscriptionKinds. It is also the one key
         // that remains in the written entry, since Subscribed is false.
         kind->NotificationType = "NEWS_AND_UPDATES";
         kind->Subscribed = false;
         auto body = std::make_shared<Preferences>();
         // LocationNotifications stays unset, and the expected body shows it as null instead of
         // leaving the key out. The two fields thus differ: an unset list is written, a false flag
         // is not. The body also ends in a newline, which the comparison includes.
         body->NotificationTypes = std::vector{kind};
         return outcome(a.Me.Me->UpdateEmailSubscription(
             me::NewUpdateEmailSubscriptionParams().WithPayload(body), nullptr));
       },
       "PUT", "/api/1/me/email-subscriptions",
       R"({"location_notifications":null,"notification_types":[{"notification_type":"NEWS_AND_UPDATES"}]})"
       "\n"},
  });
}

// The expected text shows the same eight asterisks for a real token and for an empty body, so the
// text of an answer cannot tell whether a token came at all. The payload has to be read for that,
// as done after the table.
TEST_F(AreaMe, TheUserJWT) {
  const AnswerCase cases[] = {
      {"the token", 200, kUserJWT.quoted(), "ok: [GET /me/jwt][200] getCurrentUserJWTOK  ********"},
      {"an empty body", 200, "", "ok: [GET /me/jwt][200] getCurrentUserJWTOK  ********"},
      {"unquoted text", 200, kUserJWT.token(), "json: ..."},
      {"not found", 404, "no token",
       "unexpected response: 404 Not Found: no token (status 404): {}"},
  };
  // The lambda captures nothing, so api() must be reachable without a fixture object. The same
  // holds for answer(), which the request rows call through the class name.
  checkAnswers(cases, [] { return api().Me.Me->GetCurrentUserJWT(nullptr, nullptr); });

  answer(openapi_test::json(200, kUserJWT.quoted()));
  auto r = api().Me.Me->GetCurrentUserJWT(nullptr, nullptr);
  // An ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(r) << r.error().text();
  // The body was sent as quoted() and is compared with token(): decoding strips the JSON quotes
  // and the caller gets the bare text. The masking above touches the printed form and leaves the
  // payload alone.
  EXPECT_EQ((*r)->GetPayload(), kUserJWT.token());

  // A decoding failure names no part of the token either.
  answer(openapi_test::json(200, kUserJWT.token()));
  // The same token without its quotes is not valid JSON, so this call must fail in the decoder,
  // the place where an error text could easily cite its input.
  auto bad = api().Me.Me->GetCurrentUserJWT(nullptr, nullptr);
  ASSERT_FALSE(bad);
  kUserJWT.expectAbsentFrom(bad.error().text());
}

TEST_F(AreaMe, TheUserJWTStaysOutOfTheDebugDump) {
  // The call below goes through this client's own api(), while the answer is still set with the
  // fixture's answer(). Using the fixture's api() instead would leave this dump without the call.
  DumpingClient dumping;
  answer(openapi_test::json(200, kUserJWT.quoted()));
  auto r = dumping.api().Me.Me->GetCurrentUserJWT(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Checks that masking the dump does not alter what the caller receives.
  EXPECT_EQ((*r)->GetPayload(), kUserJWT.token());
  // This has to hold before the absence check means anything: an empty dump would contain no token
  // either. Finding the path proves that the call was dumped.
  ASSERT_NE(dumping.dump().find("/me/jwt"), std::string::npos) << dumping.dump();
  kUserJWT.expectAbsentFrom(dumping.dump());
  // The asterisks show that the token was replaced by a mask and did not just vanish along with an
  // undumped body.
  EXPECT_NE(dumping.dump().find("********"), std::string::npos) << dumping.dump();
}

TEST_F(AreaMe, Answers) {
  // One record and one null. The null must keep its place in the list, so two elements are
  // expected.
  answer(openapi_test::json(200, R"([{"data":[],"pagination":{}},null])"));
  auto r = api().Me.Me->ListUserNotifications(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_TRUE((*r)->GetPayload());
  // The size is asserted, not just expected, since the lines below index elements 0 and 1.
  ASSERT_EQ((*r)->GetPayload()->size(), 2u);
  EXPECT_NE((*(*r)->GetPayload())[0], nullptr);
  // A null in the JSON arrives as a null pointer, so code that walks this list must check an
  // element before using it.
  EXPECT_EQ((*(*r)->GetPayload())[1], nullptr);

  const AnswerCase notifications[] = {
      {"an empty array", 200, "[]",
       "ok: [GET /me/email-notifications][200] listUserNotificationsOK  []"},
      {"an object instead of an array", 200, "{}", "json: cannot unmarshal object..."},
  };
  checkAnswers(notifications, [] { return api().Me.Me->ListUserNotifications(nullptr, nullptr); });

  // The first row sends no location_notifications, yet the printed answer shows that list as empty
  // brackets. In the last row the empty body leaves two spaces after "Not Found:", which belong to
  // the expected text.
  const AnswerCase subscriptions[] = {
      {"the preferences", 200,
       R"({"notification_types":[{"notification_type":"NEWS_AND_UPDATES","subscribed":true}]})",
       "ok: [GET /me/new-email-subscriptions][200] getNewEmailSubscriptionsOK  "
       "&{LocationNotifications:[] "
       "NotificationTypes:[..."},
      {"a list", 200, "[]", "json: cannot unmarshal array..."},
      {"not found", 404, "", "unexpected response: 404 Not Found:  (status 404): {}"},
  };
  checkAnswers(subscriptions,
               [] { return api().Me.Me->GetNewEmailSubscriptions(nullptr, nullptr); });

  // Here a status is matched with the kind of outcome and its text: 200 counts as success, and 404
  // becomes an APIError.
  expectStatuses(
      {{200, Outcome::Success, "[PUT /me/email-subscriptions][200] updateEmailSubscriptionOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [] { return api().Me.Me->UpdateEmailSubscription(nullptr, nullptr); });
}

// Plain TEST, since the models are decoded and written without a client.
TEST(AreaMeModels, UserRecords) {
  // The user's keys keep the platform's order, not the alphabet's.
  EXPECT_EQ(marshalled(models::User{}),
            R"({"admin_of_customers":null,"customers":null,"emails":null})");
  // The key "extra" is unknown to the model. Decoding accepts it, and the text written back no
  // longer has it.
  auto user = decoded<models::User>(
      R"({"username":"u","drelm_name":"D","email":"e","is_admin":true,"extra":1})");
  // The order shows in drelm_name: by the alphabet it would stand between customers and email, but
  // it comes last, after username. The three lists are written as null though the input never
  // named them.
  EXPECT_EQ(marshalled(user),
            R"({"admin_of_customers":null,"customers":null,"email":"e","emails":null,)"
            R"("is_admin":true,"username":"u","drelm_name":"D"})");
  auto customer =
      decoded<models::UserCustomer>(R"({"customer_id":"","name":"","phone_number":null})");
  // Required means present, not filled. The empty customer_id and name pass, while phone_number
  // fails for being null just as address fails for being absent.
  EXPECT_EQ(validation(customer), failureList({required("address"), required("phone_number")}));
  EXPECT_EQ(marshalled(models::UserCustomer{}),
            R"({"address":null,"customer_id":null,"name":null,"phone_number":null})");

  const std::string good = R"({"address":"","customer_id":"","name":"","phone_number":""})";
  // One failing element per list: the first of "customers", unprefixed; the others unchecked.
  auto members = decoded<models::User>(R"({"admin_of_customers":[null,)" + good +
                                       R"(],"customers":[)" + good + R"(,{"name":"x"},{}]})");
  // In admin_of_customers the null is skipped and the good record passes. In customers the good
  // record passes, then {"name":"x"} fails for its three missing keys. The {} after it is not
  // reached, or "name" would be reported too. The inner list is the customer's failure, the outer
  // one the user's.
  EXPECT_EQ(validation(members),
            failureList({failureList(
                {required("address"), required("customer_id"), required("phone_number")})}));
  EXPECT_EQ(validation(decoded<models::User>(R"({"customers":[null,)" + good + "]}")), "ok");
}

// Sends the same kinds through both entry models, whose accepted lists share no value.
TEST(AreaMeModels, SubscriptionKinds) {
  const std::string locationKinds =
      "notification_type in body should be one of [PLANNED_MAINTENANCE OUTAGE_WARNING]";
  const std::string otherKinds = "notification_type in body should be one of [NEWS_AND_UPDATES]";
  struct Case {
    const char* kind;
    std::string location;  // validation of the location-bound entry
    std::string other;     // of the entry not bound to a location
  };
  // A valid kind passes in exactly one column. The lower-case spelling fails in both, so case
  // matters, and the empty kind passes in both because it counts as not set.
  const Case cases[] = {
      {"OUTAGE_WARNING", "ok", failureList({otherKinds})},
      {"PLANNED_MAINTENANCE", "ok", failureList({otherKinds})},
      {"NEWS_AND_UPDATES", failureList({locationKinds}), "ok"},
      {"outage_warning", failureList({locationKinds}), failureList({otherKinds})},
      {"", "ok", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // The field is set directly, so validation is tested apart from decoding.
    models::UserEmailSubscriptionConfigLocationNotificationTypes location;
    location.NotificationType = c.kind;
    EXPECT_EQ(validation(location), c.location);
    models::UserEmailSubscriptionConfigNonLocationNotificationTypes other;
    other.NotificationType = c.kind;
    EXPECT_EQ(validation(other), c.other);
  }
  // A bad kind deep in a location's list reaches the preferences unprefixed.
  auto prefs = decoded<Preferences>(
      R"({"location_notifications":[{"location":"l1","notification_types":[{"notification_type":"NEWS_AND_UPDATES"}]}]})");
  // Three levels of nesting give three lists: the entry's failure, wrapped by its location,
  // wrapped by the preferences. The message itself stays the one the entry gives alone.
  EXPECT_EQ(validation(prefs), failureList({failureList({failureList({locationKinds})})}));
  EXPECT_EQ(marshalled(Preferences{}),
            R"({"location_notifications":null,"notification_types":null})");
}

}  // namespace
}  // namespace area_test::me_area
