// Emergency contact and notifications: the subscription object always written, the read and
// write shapes that differ, and the updates whose answers are never read.
#include <gtest/gtest.h>

#include <memory>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/customer_emergency_service.h"
#include "swagger/generated/client/customers/get_emergency_notification_contact_parameters.h"
#include "swagger/generated/client/customers/get_emergency_notification_contact_responses.h"
#include "swagger/generated/client/customers/get_emergency_notification_subscription_parameters.h"
#include "swagger/generated/client/customers/get_emergency_notification_subscription_responses.h"
#include "swagger/generated/client/customers/update_emergency_notification_contact_parameters.h"
#include "swagger/generated/client/customers/update_emergency_notification_contact_responses.h"
#include "swagger/generated/client/customers/update_emergency_notification_subscription_parameters.h"
#include "swagger/generated/client/customers/update_emergency_notification_subscription_responses.h"
#include "swagger/generated/models/customer_location.h"
#include "swagger/generated/models/customer_location_list.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_alert_notification_contact_info_alert_notification_contact_struct.h"

namespace area_test::customer_emergency_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
using Contact = models::
    TessmarStructsDrelmDataclassesAlertNotificationContactInfoAlertNotificationContactStruct;

using AreaCustomerEmergency = AreaClientTest;

// The columns after the call are method, path, body and X-Fields; rows that have nothing to say
// about the later ones leave them out.
TEST_F(AreaCustomerEmergency, Requests) {
  expectRequests({
      {"a contact",
       [](client::CloudAPI& a) {
         // The JSON ends with a newline, which the expected body has to include. The plus sign and
         // the spaces of the phone number go out unchanged.
         auto body = std::make_shared<Contact>();
         body->Email = "oncall@example.org";
         body->Phone = "+41 44 000 00 00";
         return outcome(a.Customers.CustomerEmergency->UpdateEmergencyNotificationContact(
             cu::NewUpdateEmergencyNotificationContactParams().WithCustomerID("c").WithPayload(
                 body),
             nullptr));
       },
       "PUT", "/api/1/customers/c/emergency-contact-info",
       "{\"email\":\"oncall@example.org\",\"phone\":\"+41 44 000 00 00\"}\n"},
      {"a contact without a payload",
       [](client::CloudAPI& a) {
         // Only the customer is set; the missing payload does not stop the call from being sent to
         // the same path.
         return outcome(a.Customers.CustomerEmergency->UpdateEmergencyNotificationContact(
             cu::NewUpdateEmergencyNotificationContactParams().WithCustomerID("c"), nullptr));
       },
       "PUT", "/api/1/customers/c/emergency-contact-info"},
      {"subscriptions: a list, a null entry kept, false flags left out",
       [](client::CloudAPI& a) {
         // Only the phone flag is raised. The email flag stays false and so has no key in the
         // expected JSON, which means a reader of the body can't tell false from unset.
         auto phone = std::make_shared<models::CustomerLocation>();
         phone->Location = "ch-lug-1";
         phone->EmergencyNotificationsSubscription.ContactByPhone = true;
         // A location with nothing set is still written, as an object that holds just the empty
         // subscription; its empty name gets no key.
         auto none = std::make_shared<models::CustomerLocation>();
         auto body = std::make_shared<models::CustomerLocationList>();
         // The element type is spelled out because it can't be deduced from a mix of shared_ptr
         // and nullptr. The null in the middle has to keep its place, so the body reads phone,
         // null, none.
         body->Locations =
             std::vector<std::shared_ptr<models::CustomerLocation>>{phone, nullptr, none};
         return outcome(a.Customers.CustomerEmergency->UpdateEmergencyNotificationSubscription(
             cu::NewUpdateEmergencyNotificationSubscriptionParams().WithCustomerID("c").WithPayload(
                 body),
             nullptr));
       },
       "PUT", "/api/1/customers/c/emergency-notifications",
       R"({"locations":[{"emergency_notifications_subscription":{"contact_by_phone":true},"location":"ch-lug-1"},)"
       R"(null,{"emergency_notifications_subscription":{}}]})"
       "\n"},
      {"subscriptions without a payload",
       [](client::CloudAPI& a) {
         // Without parameters the customer id is empty, and its segment stays in the path as an
         // empty one, hence the double slash.
         return outcome(a.Customers.CustomerEmergency->UpdateEmergencyNotificationSubscription(
             nullptr, nullptr));
       },
       "PUT", "/api/1/customers//emergency-notifications"},
      {"read the contact",
       [](client::CloudAPI& a) {
         // The field filter is expected in its own column, so the path is the same as without it.
         return outcome(a.Customers.CustomerEmergency->GetEmergencyNotificationContact(
             cu::NewGetEmergencyNotificationContactParams().WithCustomerID("c").WithXFields(
                 "email"),
             nullptr));
       },
       "GET", "/api/1/customers/c/emergency-contact-info", "", "email"},
      {"read the subscriptions",
       [](client::CloudAPI& a) {
         // Read and update share this path but not their shape: the update sends a "locations"
         // list, the read gives back a single location.
         return outcome(a.Customers.CustomerEmergency->GetEmergencyNotificationSubscription(
             cu::NewGetEmergencyNotificationSubscriptionParams().WithCustomerID("c"), nullptr));
       },
       "GET", "/api/1/customers/c/emergency-notifications"},
  });
}

// Reads are checked down to the printed payload, updates only by status, as their success texts
// carry no payload.
TEST_F(AreaCustomerEmergency, Answers) {
  // Ends in two spaces, after which the printed payload follows directly.
  const std::string sub =
      "ok: [GET /customers/{customer_id}/emergency-notifications][200] "
      "getEmergencyNotificationSubscriptionOK  ";
  // A missing subscription object prints like one with both flags false, so the text doesn't show
  // which of the two was sent. An array fails in decoding, which keeps the list form of the update
  // from being taken for an answer.
  const AnswerCase subscriptions[] = {
      {"one location", 200,
       R"({"location":"l","emergency_notifications_subscription":{"contact_by_email":true}})",
       sub + "&{EmergencyNotificationsSubscription:{CustomerLocationEmergencyAlert:{ContactByEmail:"
             "true ContactByPhone:false}} "
             "Location:l}"},
      {"no subscription object", 200, R"({"location":"l"})",
       sub + "&{EmergencyNotificationsSubscription:{CustomerLocationEmergencyAlert:{ContactByEmail:"
             "false ContactByPhone:false}} "
             "Location:l}"},
      {"a list, the shape of the write", 200, R"([{"location":"l"}])",
       "json: cannot unmarshal array..."},
      {"not found", 404, "x", "unexpected response: 404 Not Found: x (status 404): {}"},
  };
  checkAnswers(subscriptions, [] {
    return api().Customers.CustomerEmergency->GetEmergencyNotificationSubscription(nullptr,
                                                                                   nullptr);
  });

  // The email is printed as an address and not as its text, so the expected text stops at "0x".
  // The phone has to be a JSON string: 41440000000 without quotes is refused and not converted.
  const AnswerCase contacts[] = {
      {"the contact", 200, R"({"email":"e@example.org","phone":"1"})",
       "ok: [GET /customers/{customer_id}/emergency-contact-info][200] "
       "getEmergencyNotificationContactOK  "
       "&{Email:0x..."},
      {"a number for the phone", 200, R"({"phone":41440000000})",
       "json: cannot unmarshal number..."},
  };
  checkAnswers(contacts, [] {
    return api().Customers.CustomerEmergency->GetEmergencyNotificationContact(nullptr, nullptr);
  });

  // The update knows 200 as its success; a 400 comes back as the general API error. The call is
  // the same for both, with only the status changing.
  expectStatuses({{200, Outcome::Success,
                   "[PUT /customers/{customer_id}/emergency-contact-info][200] "
                   "updateEmergencyNotificationContactOK "},
                  {400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
                 [] {
                   return api().Customers.CustomerEmergency->UpdateEmergencyNotificationContact(
                       nullptr, nullptr);
                 });
  expectStatuses(
      {{200, Outcome::Success,
        "[PUT /customers/{customer_id}/emergency-notifications][200] "
        "updateEmergencyNotificationSubscriptionOK "}},
      [] {
        return api().Customers.CustomerEmergency->UpdateEmergencyNotificationSubscription(nullptr,
                                                                                          nullptr);
      });
}

// Looks at the models alone, without a client: what unset fields turn into when written and what
// validation asks of them.
TEST(AreaCustomerEmergencyModels, Forms) {
  // The subscription is written even when nothing in it is set, while the empty location name is
  // left out.
  EXPECT_EQ(marshalled(models::CustomerLocation{}),
            R"({"emergency_notifications_subscription":{}})");
  // A list that was never set is written as null, not as [].
  EXPECT_EQ(marshalled(models::CustomerLocationList{}), R"({"locations":null})");
  // Neither a null entry nor an empty location breaks a rule, and both survive reading and writing
  // in their order.
  auto list = decoded<models::CustomerLocationList>(R"({"locations":[null,{}]})");
  EXPECT_EQ(validation(list), "ok");
  EXPECT_EQ(marshalled(list),
            R"({"locations":[null,{"emergency_notifications_subscription":{}}]})");
  // Unlike the subscription flags, unset contact fields are written, as null.
  EXPECT_EQ(marshalled(Contact{}), R"({"email":null,"phone":null})");
  // An empty email passes since it is present, while a null phone counts as missing. Just one
  // failure is therefore expected.
  EXPECT_EQ(validation(decoded<Contact>(R"({"email":"","phone":null})")),
            failureList({required("phone")}));
}

}  // namespace
}  // namespace area_test::customer_emergency_area
