// Customer payment terms: a required number of days without bounds, read and written as one
// record; the write answers the generic success record.
#include "billing_cases.h"
#include "swagger/generated/client/customers/get_drelm_payment_terms_parameters.h"
#include "swagger/generated/client/customers/get_drelm_payment_terms_responses.h"
#include "swagger/generated/client/customers/payment_terms_service.h"
#include "swagger/generated/client/customers/set_drelm_payment_terms_parameters.h"
#include "swagger/generated/client/customers/set_drelm_payment_terms_responses.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_payment_terms_payment_terms_struct.h"

namespace area_test::billing {
namespace {

namespace cu = client::customers;
using Terms = models::TessmarStructsDataclassesPaymentTermsPaymentTermsStruct;

using PaymentTerms = AreaClientTest;

TEST_F(PaymentTerms, Requests) {
  checkRequests({
      {"write without a body",
       [](client::CloudAPI& api) {
         // No payload is given, so the row lists no body, in contrast to the next row, where a
         // record exists but its term is unset.
         return outcome(api.Customers.PaymentTerms->SetDRELMPaymentTerms(
             cu::NewSetDRELMPaymentTermsParams().WithCustomerID("k1"), nullptr));
       },
       "PUT", "/api/1/customers/k1/payment-terms"},
      {"write an unset term: null, sent all the same",
       [](client::CloudAPI& api) {
         // An unset required field is written as null instead of being left out, and the client
         // sends the record although validation would report it as missing.
         auto p = cu::NewSetDRELMPaymentTermsParams().WithCustomerID("k1").WithPayload(
             std::make_shared<Terms>());
         return outcome(api.Customers.PaymentTerms->SetDRELMPaymentTerms(p, nullptr));
       },
       "PUT", "/api/1/customers/k1/payment-terms", "{\"payment_term_days\":null}\n"},
      {"write a negative term, X-Fields empty",
       [](client::CloudAPI& api) {
         auto body = std::make_shared<Terms>();
         // The term has no lower bound, so -30 goes out as it is. The row spells out the status
         // 200 only to reach the last column, the X-Fields value: a mask set to empty is still
         // expected on the wire.
         body->PaymentTermDays = -30;
         auto p =
             cu::NewSetDRELMPaymentTermsParams().WithCustomerID("k1").WithPayload(body).WithXFields(
                 "");
         return outcome(api.Customers.PaymentTerms->SetDRELMPaymentTerms(p, nullptr));
       },
       "PUT", "/api/1/customers/k1/payment-terms", "{\"payment_term_days\":-30}\n", 200, ""},
      {"read with an empty customer",
       [](client::CloudAPI& api) {
         // The customer ID is never set, and the path keeps an empty segment between two slashes
         // instead of the call being refused.
         return outcome(api.Customers.PaymentTerms->GetDRELMPaymentTerms(
             cu::NewGetDRELMPaymentTermsParams(), nullptr));
       },
       "GET", "/api/1/customers//payment-terms"},
  });
}

TEST_F(PaymentTerms, Answers) {
  auto set = [](client::CloudAPI& api) {
    return successText(api.Customers.PaymentTerms->SetDRELMPaymentTerms(nullptr, nullptr));
  };
  auto get = [](client::CloudAPI& api) {
    return successText(api.Customers.PaymentTerms->GetDRELMPaymentTerms(nullptr, nullptr));
  };
  // A 200 with an empty body still succeeds and gives a default record, hence Success:false. A
  // value of the wrong type, such as text for the flag or 14.5 for the whole number of days, is a
  // Failure even though the status is 200, while an undeclared status such as 404 is an APIError.
  checkAnswers({
      {"write with an empty body", openapi_test::Answer{200, "", {}, ""}, set, Outcome::Success,
       "[PUT /customers/{customer_id}/payment-terms][200] setDRELMPaymentTermsOK  "
       "&{Success:false}"},
      {"write answered with a text flag", openapi_test::json(200, R"({"success":"yes"})"), set,
       Outcome::Failure, ""},
      {"read a fraction", openapi_test::json(200, R"({"payment_term_days":14.5})"), get,
       Outcome::Failure, ""},
      {"read 404", unreadable(404), get, Outcome::APIError,
       apiErrorText("404 Not Found", "no json <here>")},
  });
  // The empty object decodes without error. Whether a required field is present is decided by
  // validation alone, so the read succeeds here and the same payload fails the check below.
  answer(openapi_test::json(200, "{}"));
  auto r = api().Customers.PaymentTerms->GetDRELMPaymentTerms(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // The field stays without a value and does not fall back to 0, which lets validation tell a
  // missing term from a term of zero days.
  EXPECT_EQ((*r)->GetPayload()->PaymentTermDays, std::nullopt);
  EXPECT_EQ(validation(*(*r)->GetPayload()),
            "validation failure list:\npayment_term_days in body is required");
  // Required means present, not positive: 0 and -1 both pass, and only a missing term is reported.
  EXPECT_EQ(validation(decoded<Terms>(R"({"payment_term_days":0})")), "ok");
  EXPECT_EQ(validation(decoded<Terms>(R"({"payment_term_days":-1})")), "ok");
}

}  // namespace
}  // namespace area_test::billing
