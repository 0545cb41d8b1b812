// Exchange rates and currencies: the currency code list (presence first, then membership, in
// the list's own order), the two list forms of the rate record, and the bare list of currency
// texts answered by an operation without any parameter.
#include "billing_cases.h"
#include "swagger/generated/client/admin/exchange_rates_service.h"
#include "swagger/generated/client/admin/get_exchange_rate_parameters.h"
#include "swagger/generated/client/admin/get_exchange_rate_responses.h"
#include "swagger/generated/client/admin/get_required_exchange_rates_parameters.h"
#include "swagger/generated/client/admin/get_required_exchange_rates_responses.h"
#include "swagger/generated/client/customers/exchange_rates_service.h"
#include "swagger/generated/client/customers/get_currencies_parameters.h"
#include "swagger/generated/client/customers/get_currencies_responses.h"
#include "swagger/generated/models/currency_exchange_structs.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_currency_exchange_currency_exchange_list_struct.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_currency_exchange_currency_exchange_struct.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
namespace cu = client::customers;
using Rate = models::TessmarStructsTessmarDataclassesCurrencyExchangeCurrencyExchangeStruct;
using RateList = models::TessmarStructsTessmarDataclassesCurrencyExchangeCurrencyExchangeListStruct;

using ExchangeRates = AreaClientTest;

// A row pairs a call with the method and the exact path and query it must put on the wire, so a
// change in escaping or in leaving a value out shows up as a different text.
TEST_F(ExchangeRates, Requests) {
  checkRequests({
      {"one rate: the currency is not checked before sending",
       [](client::CloudAPI& api) {
         // The value "eu r" is lower case and holds a blank, so it could not be a listed code. It
         // still goes out, with the blank as %20 because it is a path segment.
         return outcome(api.Admin.ExchangeRates->GetExchangeRate(
             ad::NewGetExchangeRateParams().WithCurrency("eu r"), nullptr));
       },
       "GET", "/api/1/admin/invoices/exchange-rates/eu%20r"},
      {"required rates, customer unset",
       [](client::CloudAPI& api) {
         // A fresh record holds no customer, and the expected path then ends without even a
         // question mark.
         return outcome(api.Admin.ExchangeRates->GetRequiredExchangeRates(
             ad::NewGetRequiredExchangeRatesParams(), nullptr));
       },
       "GET", "/api/1/admin/invoices/exchange-rates"},
      {"required rates, customer empty",
       [](client::CloudAPI& api) {
         // An empty customer id is dropped like an unset one, so customer_id= never appears. The
         // X-Fields value is independent of that and must still arrive as "result".
         auto p = ad::NewGetRequiredExchangeRatesParams().WithCustomerID("").WithXFields("result");
         return outcome(api.Admin.ExchangeRates->GetRequiredExchangeRates(p, nullptr));
       },
       "GET", "/api/1/admin/invoices/exchange-rates", "", 200, "result"},
      {"required rates of one customer",
       [](client::CloudAPI& api) {
         // Only a non-empty id reaches the query; set against the two rows before, "k1" gives
         // ?customer_id=k1.
         auto p = ad::NewGetRequiredExchangeRatesParams().WithCustomerID("k1");
         return outcome(api.Admin.ExchangeRates->GetRequiredExchangeRates(p, nullptr));
       },
       "GET", "/api/1/admin/invoices/exchange-rates?customer_id=k1"},
      {"currencies take no parameter at all",
       [](client::CloudAPI& api) {
         // Null stands in for the whole parameter record and the call is still made.
         // CurrencyListPayload uses the same form, while Answers passes a fresh record.
         return outcome(api.Customers.ExchangeRates->GetCurrencies(nullptr, nullptr));
       },
       "GET", "/api/1/customers/currencies", "", 200, std::nullopt, "application/json",
       std::nullopt, "[]"},
  });
}

TEST_F(ExchangeRates, Answers) {
  // The rows share this one call, so only the reply differs between them.
  auto currencies = [](client::CloudAPI& api) {
    return successText(
        api.Customers.ExchangeRates->GetCurrencies(cu::NewGetCurrenciesParams(), nullptr));
  };
  // The two blanks at the end belong to the expected text: the payload is printed right after
  // them, as in "getCurrenciesOK  [USD EUR]". The path is printed without the /api/1 prefix that
  // the request carries.
  const std::string head = "[GET /customers/currencies][200] getCurrenciesOK  ";
  // An empty body and an empty array print the same "[]", so this text cannot tell them apart. An
  // object where the list belongs fails the call instead of counting as an empty list.
  checkAnswers({
      {"two codes in order", openapi_test::json(200, R"(["USD","EUR"])"), currencies,
       Outcome::Success, head + "[USD EUR]"},
      {"not held to the code list", openapi_test::json(200, R"(["eur"])"), currencies,
       Outcome::Success, head + "[eur]"},
      {"empty array", openapi_test::json(200, "[]"), currencies, Outcome::Success, head + "[]"},
      {"empty body", openapi_test::Answer{200, "", {}, ""}, currencies, Outcome::Success,
       head + "[]"},
      {"an object is not a list", openapi_test::json(200, R"({"result":[]})"), currencies,
       Outcome::Failure, ""},
  });
}

// Answers are decoded, never validated.
TEST_F(ExchangeRates, RatesAreReturnedAsReceived) {
  // This reply would fail validation twice: MRU is not in the code list (see CurrencyCodes) and
  // the rate is missing. The call must succeed all the same, so a caller who needs a valid rate
  // has to validate it.
  answer(openapi_test::json(200, R"({"currency":"MRU"})"));
  auto r = api().Admin.ExchangeRates->GetExchangeRate(
      ad::NewGetExchangeRateParams().WithCurrency("MRU"), nullptr);
  // The assertion ends the test here on failure, before r is dereferenced below.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->Currency, "MRU");
  // A missing rate stays unset and does not become 0, which CurrencyCodes accepts as a real rate.
  EXPECT_EQ((*r)->GetPayload()->ExchangeRate, std::nullopt);
}

TEST_F(ExchangeRates, CurrencyListPayload) {
  answer(openapi_test::json(200, R"(["AED","BYR","BYN"])"));
  auto r = api().Customers.ExchangeRates->GetCurrencies(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The outer parentheses are needed: without them the macro would split its arguments at the
  // commas inside the braces.
  EXPECT_EQ((*r)->GetPayload(), (std::optional<std::vector<std::string>>{{"AED", "BYR", "BYN"}}));
}

TEST(ExchangeRateModels, CurrencyCodes) {
  // Three rows expect this same text, with the complete code list at its end.
  const std::string notListed =
      std::string("validation failure list:\ncurrency in body should be one of ") + kCurrencyList;
  struct {
    const char* json;
    std::string want;
  } cases[] = {
      {R"({"currency":"BYR","exchange_rate":1})", "ok"},
      {R"({"currency":"BYN","exchange_rate":-2.5})", "ok"},
      {R"({"currency":"ZWL","exchange_rate":0})", "ok"},
      {R"({"currency":"eur","exchange_rate":1})", notListed},
      {R"({"currency":"MRU","exchange_rate":1})", notListed},
      {R"({"currency":"","exchange_rate":1})", notListed},
      {R"({"currency":"EUR"})", "validation failure list:\nexchange_rate in body is required"},
      {R"({"currency":null,"exchange_rate":null})",
       "validation failure list:\ncurrency in body is required\nexchange_rate in body is required"},
  };
  // The rate only has to be present, so 0 and -2.5 pass. An empty currency counts as present and
  // fails on membership, while null fails as required and is not also checked against the list.
  // One field's failure does not stop the other: two nulls give two messages.
  for (const auto& c : cases) EXPECT_EQ(validation(decoded<Rate>(c.json)), c.want) << c.json;
  // Unset members are written as null, not left out.
  EXPECT_EQ(marshalled(Rate{}), R"({"currency":null,"exchange_rate":null})");
}

TEST(ExchangeRateModels, ListsWalkTheirItems) {
  // The list itself must be present but may be empty; a missing key and an explicit null give the
  // same "required" message.
  EXPECT_EQ(validation(decoded<RateList>(R"({"currency_exchange":[]})")), "ok");
  EXPECT_EQ(validation(decoded<RateList>("{}")),
            "validation failure list:\ncurrency_exchange in body is required");
  EXPECT_EQ(validation(decoded<RateList>(R"({"currency_exchange":null})")),
            "validation failure list:\ncurrency_exchange in body is required");
  // Null skipped, the second passes, the third ends the walk; the fourth is never looked at.
  auto four = decoded<RateList>(
      R"({"currency_exchange":[null,{"currency":"EUR","exchange_rate":1.1},{"currency":"xyz"},{}]})");
  // The heading appears twice because the item's whole failure list becomes one message in the
  // outer list. Both messages come from the third item, "xyz" without a rate; had the walk gone
  // on, the empty fourth item would have added "currency in body is required".
  EXPECT_EQ(validation(four), std::string("validation failure list:\nvalidation failure list:\n"
                                          "currency in body should be one of ") +
                                  kCurrencyList + "\nexchange_rate in body is required");

  // Here the list is optional: absent, it passes and is written back as null, unlike
  // currency_exchange above.
  auto noResult = decoded<models::CurrencyExchangeStructs>("{}");
  EXPECT_EQ(validation(noResult), "ok");
  EXPECT_EQ(marshalled(noResult), R"({"result":null})");
  // Once the list is there its items are checked. This one has a rate of 2 but no currency, so the
  // item's failure is nested under the outer heading.
  EXPECT_EQ(
      validation(decoded<models::CurrencyExchangeStructs>(R"({"result":[{"exchange_rate":2}]})")),
      "validation failure list:\nvalidation failure list:\ncurrency in body is required");
}

}  // namespace
}  // namespace area_test::billing
