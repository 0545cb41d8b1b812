// E-mail notifications: the list's defaults replace the whole record, its answer is a bare
// array, and create, update, delete and the sending operations never read their answers.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/admin/create_drelm_notification_parameters.h"
#include "swagger/generated/client/admin/create_drelm_notification_responses.h"
#include "swagger/generated/client/admin/create_notification_blog_parameters.h"
#include "swagger/generated/client/admin/create_notification_blog_responses.h"
#include "swagger/generated/client/admin/delete_drelm_notification_parameters.h"
#include "swagger/generated/client/admin/delete_drelm_notification_responses.h"
#include "swagger/generated/client/admin/email_notifications_service.h"
#include "swagger/generated/client/admin/get_drelm_notification_parameters.h"
#include "swagger/generated/client/admin/get_drelm_notification_responses.h"
#include "swagger/generated/client/admin/list_drelm_notifications_parameters.h"
#include "swagger/generated/client/admin/list_drelm_notifications_responses.h"
#include "swagger/generated/client/admin/send_drelm_notification_parameters.h"
#include "swagger/generated/client/admin/send_drelm_notification_responses.h"
#include "swagger/generated/client/admin/send_drelm_test_notification_parameters.h"
#include "swagger/generated/client/admin/send_drelm_test_notification_responses.h"
#include "swagger/generated/client/admin/unpublish_drelm_notification_parameters.h"
#include "swagger/generated/client/admin/unpublish_drelm_notification_responses.h"
#include "swagger/generated/models/tessmar_structs_notification_subscription_dataclasses_notification_types_struct.h"
#include "swagger/generated/models/tessmar_structs_notification_subscription_dataclasses_notification_utilities_struct.h"
#include "swagger/generated/models/tessmar_structs_notification_subscription_dataclasses_test_email_struct.h"
#include "swagger/generated/models/tessmar_structs_notification_subscription_dataclasses_test_emails_struct.h"

namespace area_test::email_notifications_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;

using AreaEmailNotifications = AreaClientTest;

// Checks the e-mail notification client in three steps: the requests it sends, how it reads list
// and status answers, and which incomplete records validation reports. List cases put an array
// answer in place before they call, as the list is the operation here whose body must decode to an
// array. Publishing and unpublishing share a path and differ by method. Validation is tried on
// decoded JSON without a call.
TEST_F(AreaEmailNotifications, Requests) {
  expectRequests({
      {"list without record: no query",
       [](client::CloudAPI& a) {
         // The answer must be set before the call that reads it. An object would fail to decode as
         // a list, which would spoil a case that is only about the request.
         AreaClientTest::answer(openapi_test::json(200, "[]"));
         return outcome(a.Admin.EmailNotifications->ListDRELMNotifications(nullptr, nullptr));
       },
       "GET", "/api/1/admin/email-notifications"},
      {"defaults drop what was set",
       [](client::CloudAPI& a) {
         // Applying the defaults last wipes the search, the sorting and the mask, and leaves the
         // four default keys in the query. Setting the fields after WithDefaults would keep them.
         auto p = ad::NewListDRELMNotificationsParams()
                      .WithSearch("x")
                      .WithSortBy("y")
                      .WithXFields("f")
                      .WithDefaults();
         AreaClientTest::answer(openapi_test::json(200, "[]"));
         return outcome(a.Admin.EmailNotifications->ListDRELMNotifications(p, nullptr));
       },
       "GET",
       "/api/1/admin/"
       "email-notifications?include_past=false&limit=25&sort_direction=1&start_after=0"},
      {"empty texts left out, zero and false sent",
       [](client::CloudAPI& a) {
         // Empty texts count as not given and drop out of the query. Limit and the past flag are
         // sent once set, even as 0 and false, while the untouched sort direction and start do not
         // appear.
         auto p = ad::NewListDRELMNotificationsParams()
                      .WithSearch("")
                      .WithSortBy("")
                      .WithNotificationType("")
                      .WithLimit(0)
                      .WithIncludePast(false);
         AreaClientTest::answer(openapi_test::json(200, "[]"));
         return outcome(a.Admin.EmailNotifications->ListDRELMNotifications(p, nullptr));
       },
       "GET", "/api/1/admin/email-notifications?include_past=false&limit=0"},
      {"get: empty identifier still in the path",
       [](client::CloudAPI& a) {
         // No identifier is set, and the client does not refuse it: the path simply ends in a
         // slash.
         return outcome(a.Admin.EmailNotifications->GetDRELMNotification(
             ad::NewGetDRELMNotificationParams(), nullptr));
       },
       "GET", "/api/1/admin/email-notification/"},
      {"get \"utilities\": the utilities request line, read as a notification",
       [](client::CloudAPI& a) {
         // The identifier goes into the path with no check for reserved words. The call made
         // decides how the answer is read, not the path.
         return outcome(a.Admin.EmailNotifications->GetDRELMNotification(
             ad::NewGetDRELMNotificationParams().WithNotificationID("utilities"), nullptr));
       },
       "GET", "/api/1/admin/email-notification/utilities"},
      {"create without payload: no body",
       [](client::CloudAPI& a) {
         // A null record gives a POST without a body, not one holding "null".
         return outcome(a.Admin.EmailNotifications->CreateDRELMNotification(nullptr, nullptr));
       },
       "POST", "/api/1/admin/email-notifications"},
      {"test send with addresses",
       [](client::CloudAPI& a) {
         // The list holds shared pointers to address records, so each address needs an object of
         // its own.
         auto e = std::make_shared<
             models::TessmarStructsNotificationSubscriptionDataclassesTestEmailStruct>();
         e->Email = "ops@example.com";
         auto body = std::make_shared<
             models::TessmarStructsNotificationSubscriptionDataclassesTestEmailsStruct>();
         // The braces deduce a vector with e as its one element, which gives the single entry in
         // the expected body.
         body->Emails = std::vector{e};
         auto p =
             ad::NewSendDRELMTestNotificationParams().WithNotificationID("n1").WithPayload(body);
         // The identifier goes into the path and the list into the body, with a newline at its
         // end.
         return outcome(a.Admin.EmailNotifications->SendDRELMTestNotification(p, nullptr));
       },
       "PUT", "/api/1/admin/email-notification/n1/send-test",
       "{\"emails\":[{\"email\":\"ops@example.com\"}]}\n"},
      {"unpublish is a DELETE of the blog path",
       [](client::CloudAPI& a) {
         // DELETE and the shared "blog" path make this an unpublish. The notification itself is
         // deleted by another operation.
         auto p = ad::NewUnpublishDRELMNotificationParams().WithNotificationID("n1");
         return outcome(a.Admin.EmailNotifications->UnpublishDRELMNotification(p, nullptr));
       },
       "DELETE", "/api/1/admin/email-notification/n1/blog"},
      {"publish is a PUT of the same path",
       [](client::CloudAPI& a) {
         // The PUT counterpart of the case above, with the same identifier and path.
         return outcome(a.Admin.EmailNotifications->CreateNotificationBlog(
             ad::NewCreateNotificationBlogParams().WithNotificationID("n1"), nullptr));
       },
       "PUT", "/api/1/admin/email-notification/n1/blog"},
      {"send, no mask",
       [](client::CloudAPI& a) {
         // The space in the identifier is escaped, so "n 1" becomes "n%201": "%20" for the space,
         // followed by the 1.
         return outcome(a.Admin.EmailNotifications->SendDRELMNotification(
             ad::NewSendDRELMNotificationParams().WithNotificationID("n 1"), nullptr));
       },
       "PUT", "/api/1/admin/email-notification/n%201/send"},
      {"test send without addresses: no body",
       [](client::CloudAPI& a) {
         // Leaving the payload out sends nothing at all, although validation of the record
         // requires "emails": the call does not check for it.
         return outcome(a.Admin.EmailNotifications->SendDRELMTestNotification(
             ad::NewSendDRELMTestNotificationParams().WithNotificationID("n1"), nullptr));
       },
       "PUT", "/api/1/admin/email-notification/n1/send-test"},
  });
}

TEST_F(AreaEmailNotifications, Answers) {
  // One answer body per row with the result it must give. A real size cannot be negative, so -1
  // and -2 are free to mark the two other results.
  struct Case {
    const char* name;
    std::string body;
    int size;  // -1: the call fails, -2: no list
  } lists[] = {{"empty array", "[]", 0},
               {"null", "null", -2},
               {"empty body", "", -2},
               {"blanks", " \n", -2},
               {"two", R"([{"data":null},{}])", 2},
               {"an object is no list", "{}", -1}};
  for (const auto& c : lists) {
    SCOPED_TRACE(c.name);
    // Each round sets its own answer just before the call, so no row depends on the one before it.
    answer(openapi_test::json(200, c.body));
    auto r = api().Admin.EmailNotifications->ListDRELMNotifications(nullptr, nullptr);
    // A failed call has no payload to look at, so this row ends here.
    if (c.size == -1) {
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r) << r.error().text();
    const auto& got = (*r)->GetPayload();
    // An empty array is a list of size 0, whereas null, an empty body and blanks give no list at
    // all. Callers must tell these apart before they use the value.
    EXPECT_EQ(got.has_value(), c.size != -2);
    // Rows without a list have nothing to measure. For "two", the record with null data and the
    // empty record both count, which gives 2.
    if (got) {
      EXPECT_EQ(int(got->size()), c.size);
    }
  }

  // The success text ends after the operation's name, with no payload printed. The undocumented
  // 404 becomes a general API error.
  expectStatuses(
      {{200, Outcome::Success, "[POST /admin/email-notifications][200] createDRELMNotificationOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [] { return api().Admin.EmailNotifications->CreateDRELMNotification(nullptr, nullptr); });
  // The text shows the placeholder rather than an identifier, so null parameters are enough here.
  expectStatuses(
      {{200, Outcome::Success,
        "[DELETE /admin/email-notification/{notification_id}][200] "
        "deleteDRELMNotificationOK "}},
      [] { return api().Admin.EmailNotifications->DeleteDRELMNotification(nullptr, nullptr); });
}

TEST_F(AreaEmailNotifications, UtilitiesValidation) {
  using U = models::TessmarStructsNotificationSubscriptionDataclassesNotificationUtilitiesStruct;
  // Both lists are required, but being present and empty is enough.
  EXPECT_EQ(validation(decoded<U>(R"({"impacts":[],"statuses":[]})")), "ok");
  // The missing lists are reported together, in this order, rather than stopping at the first.
  EXPECT_EQ(validation(decoded<U>("{}")), failureList({required("impacts"), required("statuses")}));
  // Of the four impacts, null is skipped, the empty name passes and the first empty object fails.
  // The second empty object adds no message, so checking stops at the first bad entry. Its
  // failures form a list nested in the outer one.
  EXPECT_EQ(validation(decoded<U>(R"({"impacts":[null,{"name":""},{},{}],"statuses":[]})")),
            failureList({failureList({required("name")})}));
  // The types object is written out even when nothing was set, with its two fields as null, while
  // the unset lists become null themselves.
  EXPECT_EQ(marshalled(U{}), R"({"impacts":null,"notification_types":{"locationNotification":null,)"
                             R"("nonLocationNotification":null},"statuses":null})");
  // The types object is neither required nor looked into by the utilities record.
  EXPECT_EQ(validation(decoded<U>(R"({"impacts":[],"notification_types":{},"statuses":[]})")),
            "ok");
  using Types = models::TessmarStructsNotificationSubscriptionDataclassesNotificationTypesStruct;
  // Checked directly, the types record does require its fields: the empty list satisfies one, and
  // only the missing one is reported.
  EXPECT_EQ(validation(decoded<Types>(R"({"nonLocationNotification":[]})")),
            failureList({required("locationNotification")}));

  using Emails = models::TessmarStructsNotificationSubscriptionDataclassesTestEmailsStruct;
  // The rows show how little is checked: the address format is not looked at and null entries
  // pass. In the last row two entries lack "email", but only the first is reported, as with the
  // impacts above.
  struct Case {
    const char* json;
    std::string validation;
  } emails[] = {
      {R"({"emails":[]})", "ok"},
      {R"({"emails":[null]})", "ok"},
      {R"({"emails":[{"email":"not an address"}]})", "ok"},
      {"{}", failureList({required("emails")})},
      {R"({"emails":[{"email":"ops@example.com"},{},{}]})",
       failureList({failureList({required("email")})})},
  };
  for (const auto& c : emails) {
    // Names the JSON in a failure message, since the rows have no name of their own.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(validation(decoded<Emails>(c.json)), c.validation);
  }
}

}  // namespace
}  // namespace area_test::email_notifications_area
