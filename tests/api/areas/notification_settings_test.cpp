// Notification forwarding, the emergency subscription and the time zone: the plain forwarding
// switch always in the query, the three changing answers never read, a subscription read as one
// location and written as a list, and its contact flags written only when true.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/admin/edit_notification_forwarding_parameters.h"
#include "swagger/generated/client/admin/edit_notification_forwarding_responses.h"
#include "swagger/generated/client/admin/get_drelm_emergency_notification_subscription_parameters.h"
#include "swagger/generated/client/admin/get_drelm_emergency_notification_subscription_responses.h"
#include "swagger/generated/client/admin/get_drelm_timezone_parameters.h"
#include "swagger/generated/client/admin/get_drelm_timezone_responses.h"
#include "swagger/generated/client/admin/get_notification_forwarding_parameters.h"
#include "swagger/generated/client/admin/get_notification_forwarding_responses.h"
#include "swagger/generated/client/admin/notification_settings_service.h"
#include "swagger/generated/client/admin/update_drelm_emergency_notification_contact_parameters.h"
#include "swagger/generated/client/admin/update_drelm_emergency_notification_contact_responses.h"
#include "swagger/generated/client/admin/update_drelm_emergency_notification_subscription_parameters.h"
#include "swagger/generated/client/admin/update_drelm_emergency_notification_subscription_responses.h"
#include "swagger/generated/models/drelm_location.h"
#include "swagger/generated/models/drelm_location_list.h"
#include "swagger/generated/models/tessmar_structs_notification_subscription_dataclasses_notifications_forwarding_struct.h"
#include "swagger/generated/models/tessmar_structs_notification_subscription_dataclasses_timezone_struct.h"
#include "text_table.h"

namespace area_test::notification_settings_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;
using Forwarding =
    models::TessmarStructsNotificationSubscriptionDataclassesNotificationsForwardingStruct;
using Timezone = models::TessmarStructsNotificationSubscriptionDataclassesTimezoneStruct;

using AreaNotificationSettings = AreaClientTest;

// Builds one entry for the list sent by the subscription update. The two flags are easy to swap:
// email comes first, then phone. The subscription is a plain member, not a pointer, so it exists
// as soon as the location does and is written even when both flags are false.
std::shared_ptr<models::DrelmLocation> location(const char* name, bool email, bool phone) {
  auto l = std::make_shared<models::DrelmLocation>();
  l->Location = name;
  l->EmergencyNotificationsSubscription.ContactByEmail = email;
  l->EmergencyNotificationsSubscription.ContactByPhone = phone;
  return l;
}

// The rows pair a call with the request it must produce. The fifth column is the body and the
// sixth the field mask, so a row with a mask but no body needs an empty text between them.
TEST_F(AreaNotificationSettings, Requests) {
  expectRequests({
      {"forwarding switch without a record: false",
       [](client::CloudAPI& a) {
         // Null parameters are not neutral for this call: they send the same query as an explicit
         // false, so a caller who passes none asks for forwarding to be off.
         return outcome(a.Admin.NotificationSettings->EditNotificationForwarding(nullptr, nullptr));
       },
       "PUT", "/api/1/admin/email-notification-forwarding?enabled=false"},
      {"forwarding on",
       [](client::CloudAPI& a) {
         // With a record the switch takes its value from WithEnabled, and true is written as the
         // word in the query.
         return outcome(a.Admin.NotificationSettings->EditNotificationForwarding(
             ad::NewEditNotificationForwardingParams().WithEnabled(true), nullptr));
       },
       "PUT", "/api/1/admin/email-notification-forwarding?enabled=true"},
      {"contact without a body",
       [](client::CloudAPI& a) {
         // Unlike the forwarding switch, this call adds nothing to the path when its parameters
         // are null.
         return outcome(a.Admin.NotificationSettings->UpdateDRELMEmergencyNotificationContact(
             nullptr, nullptr));
       },
       "PUT", "/api/1/admin/emergency-contact-info"},
      {"subscription without a body",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.NotificationSettings->UpdateDRELMEmergencyNotificationSubscription(
             nullptr, nullptr));
       },
       "PUT", "/api/1/admin/emergency-notifications"},
      {"subscription: only true flags, an empty object when none",
       [](client::CloudAPI& a) {
         auto list = std::make_shared<models::DrelmLocationList>();
         // The first entry has email false and phone true, so its subscription holds
         // contact_by_phone alone. The second has an empty name and no true flag: its "location"
         // key disappears, while the subscription remains as an empty object.
         list->Locations =
             std::vector{location("be-g8-1", false, true), location("", false, false)};
         return outcome(a.Admin.NotificationSettings->UpdateDRELMEmergencyNotificationSubscription(
             ad::NewUpdateDRELMEmergencyNotificationSubscriptionParams().WithPayload(list),
             nullptr));
       },
       "PUT", "/api/1/admin/emergency-notifications",
       "{\"locations\":[{\"emergency_notifications_subscription\":{\"contact_by_phone\":true},"
       "\"location\":\"be-g8-1\"},"
       "{\"emergency_notifications_subscription\":{}}]}\n"},
      {"subscription list never set: null",
       [](client::CloudAPI& a) {
         // A list that was never assigned is written as null, not as [] and not left out. The
         // payload itself must exist for this: with null parameters, as in the row above named
         // "subscription without a body", no body is expected.
         return outcome(a.Admin.NotificationSettings->UpdateDRELMEmergencyNotificationSubscription(
             ad::NewUpdateDRELMEmergencyNotificationSubscriptionParams().WithPayload(
                 std::make_shared<models::DrelmLocationList>()),
             nullptr));
       },
       "PUT", "/api/1/admin/emergency-notifications", "{\"locations\":null}\n"},
      {"time zone with a field mask",
       [](client::CloudAPI& a) {
         // The mask is not part of the URL. It is expected in the last column, after an empty
         // body.
         return outcome(a.Admin.NotificationSettings->GetDRELMTimezone(
             ad::NewGetDRELMTimezoneParams().WithXFields("timezone"), nullptr));
       },
       "GET", "/api/1/admin/timezone", "", "timezone"},
  });
}

// The calls that change something are checked by status alone. The two that read are checked by
// what they decode.
TEST_F(AreaNotificationSettings, Answers) {
  expectStatuses({{200, Outcome::Success,
                   "[PUT /admin/email-notification-forwarding][200] editNotificationForwardingOK "},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [] {
                   // Null parameters suffice, because the outcome depends on the status that comes
                   // back, not on what was sent.
                   return api().Admin.NotificationSettings->EditNotificationForwarding(nullptr,
                                                                                       nullptr);
                 });
  expectStatuses(
      {{200, Outcome::Success,
        "[PUT /admin/emergency-contact-info][200] updateDRELMEmergencyNotificationContactOK "}},
      [] {
        return api().Admin.NotificationSettings->UpdateDRELMEmergencyNotificationContact(nullptr,
                                                                                         nullptr);
      });
  // The expected text ends with a space after "OK" and has no payload behind it, unlike the
  // reading calls, whose text continues with the decoded model.
  expectStatuses(
      {{200, Outcome::Success,
        "[PUT /admin/emergency-notifications][200] "
        "updateDRELMEmergencyNotificationSubscriptionOK "}},
      [] {
        return api().Admin.NotificationSettings->UpdateDRELMEmergencyNotificationSubscription(
            nullptr, nullptr);
      });

  // The subscription comes back as one location; a list in its place leaves it empty.
  struct Case {
    // The body is what the server answers. The location and the two flags are what the decoded
    // payload must then hold.
    const char* name;
    std::string body;
    std::string location;
    bool email, phone;
  } reads[] = {
      {"one location",
       R"({"emergency_notifications_subscription":{"contact_by_email":true},"location":"l1"})",
       "l1", true, false},
      {"a list instead", R"({"locations":[{"location":"l1"}]})", "", false, false},
      {"empty body", "", "", false, false},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    // The answer is set anew on each pass, before the call that reads it.
    answer(openapi_test::json(200, c.body));
    auto r = api().Admin.NotificationSettings->GetDRELMEmergencyNotificationSubscription(nullptr,
                                                                                         nullptr);
    // A failure here leaves the whole test, not just this pass, so the rows after it and the
    // forwarding table below would not run. It has to stop, as the next line dereferences the
    // result.
    ASSERT_TRUE(r) << r.error().text();
    // The payload is dereferenced for the empty body as well: that row expects a model with its
    // initial values, not a null payload. The reference is used while r is still alive.
    const auto& got = *(*r)->GetPayload();
    // In the list row the key "locations" is unknown to a single location and is ignored, so the
    // "l1" inside it does not surface and the name stays empty.
    EXPECT_EQ(got.Location, c.location);
    EXPECT_EQ(got.EmergencyNotificationsSubscription.ContactByEmail, c.email);
    // In the first row the body names the email flag alone. The phone flag is then false, the same
    // as if it had been sent as false.
    EXPECT_EQ(got.EmergencyNotificationsSubscription.ContactByPhone, c.phone);
  }
  // Enabled is held by pointer, and the printed answer shows its address. That changes from run to
  // run, so the expected text stops after "0x". The second row shows that "false" in quotes is not
  // converted to a flag.
  const AnswerCase forwarding[] = {
      {"false", 200, R"({"enabled":false})",
       "ok: [GET /admin/email-notification-forwarding][200] getNotificationForwardingOK  "
       "&{Enabled:0x..."},
      {"a flag as text", 200, R"({"enabled":"false"})", "json: ..."},
  };
  checkAnswers(forwarding, [] {
    return api().Admin.NotificationSettings->GetNotificationForwarding(nullptr, nullptr);
  });
}

TEST(AreaNotificationSettingsModels, Validation) {
  // The second column is computed while the table is built. Required asks for presence:
  // {"enabled":false} and an empty time zone pass, whereas {} fails in both models. In the list,
  // the null element is skipped and the empty location passes, having no required key.
  const TextCase cases[] = {
      {"forwarding false", validation(decoded<Forwarding>(R"({"enabled":false})")), "ok"},
      {"forwarding empty", validation(decoded<Forwarding>("{}")),
       failureList({required("enabled")})},
      {"time zone empty text", validation(decoded<Timezone>(R"({"timezone":""})")), "ok"},
      {"time zone empty", validation(decoded<Timezone>("{}")), failureList({required("timezone")})},
      {"locations with a null element",
       validation(decoded<models::DrelmLocationList>(R"({"locations":[null,{}]})")), "ok"},
  };
  // The texts are already final at this point, so this just compares the second column with the
  // third.
  expectTexts(cases);
  // A required value that was never set is written as null. This differs from the contact flags,
  // which leave no key behind when they are false.
  EXPECT_EQ(marshalled(Forwarding{}), R"({"enabled":null})");
  EXPECT_EQ(marshalled(Timezone{}), R"({"timezone":null})");
}

}  // namespace
}  // namespace area_test::notification_settings_area
