// Customer cards: five payload-less operations under the singular "customer" segment, with
// 204 for delete and set-default and 200 for the rest.
#include "billing_cases.h"
#include "swagger/generated/client/alpha/add_customer_card_parameters.h"
#include "swagger/generated/client/alpha/add_customer_card_responses.h"
#include "swagger/generated/client/alpha/customer_cards_service.h"
#include "swagger/generated/client/alpha/delete_customer_card_parameters.h"
#include "swagger/generated/client/alpha/delete_customer_card_responses.h"
#include "swagger/generated/client/alpha/get_customer_card_parameters.h"
#include "swagger/generated/client/alpha/get_customer_card_responses.h"
#include "swagger/generated/client/alpha/list_customer_cards_parameters.h"
#include "swagger/generated/client/alpha/list_customer_cards_responses.h"
#include "swagger/generated/client/alpha/set_customer_card_as_default_parameters.h"
#include "swagger/generated/client/alpha/set_customer_card_as_default_responses.h"

namespace area_test::billing {
namespace {

namespace al = client::alpha;

using CustomerCards = AreaClientTest;

// Add and list share one path and differ only in the method, as do get, delete and set-default on
// the card's path, so both columns are needed to tell them apart.
TEST_F(CustomerCards, Requests) {
  // The last column, where given, is the status of the answer. Delete and set-default need 204
  // there, because for them a 200 is an error, as the Answers test shows.
  checkRequests({
      {"add posts nothing but the customer",
       [](client::CloudAPI& api) {
         return outcome(api.Alpha.CustomerCards->AddCustomerCard(
             al::NewAddCustomerCardParams().WithCustomerID("k7"), nullptr));
       },
       "POST", "/api/1/alpha/customer/k7/cards"},
      {"list",
       [](client::CloudAPI& api) {
         return outcome(api.Alpha.CustomerCards->ListCustomerCards(
             al::NewListCustomerCardsParams().WithCustomerID("k7"), nullptr));
       },
       "GET", "/api/1/alpha/customer/k7/cards"},
      {"get",
       [](client::CloudAPI& api) {
         auto p = al::NewGetCustomerCardParams().WithCustomerID("k7").WithCardID("c1");
         return outcome(api.Alpha.CustomerCards->GetCustomerCard(p, nullptr));
       },
       "GET", "/api/1/alpha/customer/k7/cards/c1"},
      {"delete",
       [](client::CloudAPI& api) {
         auto p = al::NewDeleteCustomerCardParams().WithCustomerID("k7").WithCardID("c1");
         return outcome(api.Alpha.CustomerCards->DeleteCustomerCard(p, nullptr));
       },
       "DELETE", "/api/1/alpha/customer/k7/cards/c1", "", 204},
      {"set as default: a PUT on the card, no body",
       [](client::CloudAPI& api) {
         // The slash in "c/1" must arrive as c%2F1 and so stay inside the card segment; unescaped,
         // it would split the id in two.
         auto p = al::NewSetCustomerCardAsDefaultParams().WithCustomerID("k7").WithCardID("c/1");
         return outcome(api.Alpha.CustomerCards->SetCustomerCardAsDefault(p, nullptr));
       },
       "PUT", "/api/1/alpha/customer/k7/cards/c%2F1", "", 204},
  });
}

// Fixes which status counts as success for an operation. Being in the 2xx range is not enough: the
// same 204 that delete accepts is an error for get.
TEST_F(CustomerCards, Answers) {
  // The calls are kept apart from the table so that one call can be run against several answers,
  // as del and makeDefault are with 204 and 200.
  auto list = [](client::CloudAPI& api) {
    return successText(api.Alpha.CustomerCards->ListCustomerCards(
        al::NewListCustomerCardsParams().WithCustomerID("k7"), nullptr));
  };
  // No card id is set, which does no harm here: the expected text is the general error, which
  // holds no path.
  auto get = [](client::CloudAPI& api) {
    return successText(api.Alpha.CustomerCards->GetCustomerCard(
        al::NewGetCustomerCardParams().WithCustomerID("k7"), nullptr));
  };
  // The card id is left out here too; the success text prints the {card_id} placeholder whatever
  // id was used.
  auto del = [](client::CloudAPI& api) {
    return successText(api.Alpha.CustomerCards->DeleteCustomerCard(
        al::NewDeleteCustomerCardParams().WithCustomerID("k7"), nullptr));
  };
  auto makeDefault = [](client::CloudAPI& api) {
    auto p = al::NewSetCustomerCardAsDefaultParams().WithCustomerID("k7").WithCardID("c1");
    return successText(api.Alpha.CustomerCards->SetCustomerCardAsDefault(p, nullptr));
  };
  // Success texts stop after the operation name and one space, since there is no payload to print.
  // That trailing space is part of the comparison. In the "get 204" row the two spaces after "No
  // Content:" are also meant: the empty body would stand between them. For a 200 on delete or
  // set-default, the body text is carried into the error unparsed.
  checkAnswers({
      {"list 200: a body that is no JSON is never parsed", unreadable(200), list, Outcome::Success,
       "[GET /alpha/customer/{customer_id}/cards][200] listCustomerCardsOK "},
      {"get 204", openapi_test::json(204, ""), get, Outcome::APIError,
       "unexpected response: 204 No Content:  (status 204): {}"},
      {"delete 204", openapi_test::json(204, ""), del, Outcome::Success,
       "[DELETE /alpha/customer/{customer_id}/cards/{card_id}][204] deleteCustomerCardNoContent "},
      {"delete 200", unreadable(200), del, Outcome::APIError,
       apiErrorText("200 OK", "no json <here>")},
      {"set default 204", openapi_test::json(204, ""), makeDefault, Outcome::Success,
       "[PUT /alpha/customer/{customer_id}/cards/{card_id}][204] "
       "setCustomerCardAsDefaultNoContent "},
      {"set default 200", unreadable(200), makeDefault, Outcome::APIError,
       apiErrorText("200 OK", "no json <here>")},
  });
}

}  // namespace
}  // namespace area_test::billing
