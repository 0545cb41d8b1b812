// Invoice settings: two settings that travel as one-key records, one written as a query value,
// and PUT answers whose bodies are never read.
#include "billing_cases.h"
#include "swagger/generated/client/admin/get_invoice_legal_terms_parameters.h"
#include "swagger/generated/client/admin/get_invoice_legal_terms_responses.h"
#include "swagger/generated/client/admin/get_invoice_numbering_format_parameters.h"
#include "swagger/generated/client/admin/get_invoice_numbering_format_responses.h"
#include "swagger/generated/client/admin/get_invoice_payment_terms_parameters.h"
#include "swagger/generated/client/admin/get_invoice_payment_terms_responses.h"
#include "swagger/generated/client/admin/invoice_settings_service.h"
#include "swagger/generated/client/admin/update_invoice_legal_terms_parameters.h"
#include "swagger/generated/client/admin/update_invoice_legal_terms_responses.h"
#include "swagger/generated/client/admin/update_invoice_numbering_format_parameters.h"
#include "swagger/generated/client/admin/update_invoice_numbering_format_responses.h"
#include "swagger/generated/client/admin/update_invoice_payment_terms_parameters.h"
#include "swagger/generated/client/admin/update_invoice_payment_terms_responses.h"
#include "swagger/generated/models/invoice_legal_terms.h"
#include "swagger/generated/models/invoice_numbering_format.h"
#include "swagger/generated/models/invoice_payment_terms.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;

using InvoiceSettings = AreaClientTest;

// Each row holds a name, the call, the method and the exact target, then optionally the expected
// body, the status to answer with and the X-Fields value. Rows that stop after the target leave
// the rest to the defaults of the row type.
TEST_F(InvoiceSettings, Requests) {
  checkRequests({
      {"legal terms read with X-Fields",
       [](client::CloudAPI& api) {
         auto p = ad::NewGetInvoiceLegalTermsParams().WithXFields("legal_terms");
         return outcome(api.Admin.InvoiceSettings->GetInvoiceLegalTerms(p, nullptr));
       },
       "GET", "/api/1/admin/invoices/legal-terms", "", 200, "legal_terms"},
      {"legal terms without a record: no body",
       [](client::CloudAPI& api) {
         // A null parameter record works here because the path has no placeholder to fill. Without
         // a record there is no payload, so the PUT goes out with no body at all.
         return outcome(api.Admin.InvoiceSettings->UpdateInvoiceLegalTerms(nullptr, nullptr));
       },
       "PUT", "/api/1/admin/invoices/legal-terms"},
      {"legal terms unset in the record go out as null",
       [](client::CloudAPI& api) {
         // The payload exists but its field is unset, which differs from the row above: the key is
         // still written, as null, and the expected body ends with a newline.
         auto p = ad::NewUpdateInvoiceLegalTermsParams().WithPayload(
             std::make_shared<models::InvoiceLegalTerms>());
         return outcome(api.Admin.InvoiceSettings->UpdateInvoiceLegalTerms(p, nullptr));
       },
       "PUT", "/api/1/admin/invoices/legal-terms", "{\"legal_terms\":null}\n"},
      {"numbering format left empty: no query, no body",
       [](client::CloudAPI& api) {
         // An empty format counts as not given, so the parameter disappears from the target
         // instead of going out as a key with no value.
         return outcome(api.Admin.InvoiceSettings->UpdateInvoiceNumberingFormat(
             ad::NewUpdateInvoiceNumberingFormatParams(), nullptr));
       },
       "PUT", "/api/1/admin/invoices/numbering-format"},
      {"numbering format escaped as one query value",
       [](client::CloudAPI& api) {
         // The braces become %7B and %7D, the slash %2F and the ampersand %26. Left unescaped, the
         // ampersand would end the value after {seq} and start a second parameter named x.
         auto p =
             ad::NewUpdateInvoiceNumberingFormatParams().WithNumberingFormat("INV-{YYYY}/{seq}&x");
         return outcome(api.Admin.InvoiceSettings->UpdateInvoiceNumberingFormat(p, nullptr));
       },
       "PUT",
       "/api/1/admin/invoices/numbering-format?numbering_format=INV-%7BYYYY%7D%2F%7Bseq%7D%26x"},
      {"payment terms written as given",
       [](client::CloudAPI& api) {
         auto body = std::make_shared<models::InvoicePaymentTerms>();
         // Assigning an empty text makes the field present, so it is written as "" and not as
         // null, the form the unset legal terms take above.
         body->PaymentTerms = "";
         return outcome(api.Admin.InvoiceSettings->UpdateInvoicePaymentTerms(
             ad::NewUpdateInvoicePaymentTermsParams().WithPayload(body), nullptr));
       },
       "PUT", "/api/1/admin/invoices/payment-terms", "{\"payment_terms\":\"\"}\n"},
  });
}

TEST_F(InvoiceSettings, Answers) {
  // The same call serves the 200 and the 204 row, so the status of the answer alone decides
  // between success and API error.
  auto legal = [](client::CloudAPI& api) {
    return successText(api.Admin.InvoiceSettings->UpdateInvoiceLegalTerms(nullptr, nullptr));
  };
  auto numbering = [](client::CloudAPI& api) {
    return successText(api.Admin.InvoiceSettings->UpdateInvoiceNumberingFormat(nullptr, nullptr));
  };
  auto getNumbering = [](client::CloudAPI& api) {
    return successText(api.Admin.InvoiceSettings->GetInvoiceNumberingFormat(nullptr, nullptr));
  };
  // A success text without a payload ends in one space; the numbering read has two spaces and then
  // its printed payload. The trailing space is part of the comparison, so an editor that trims it
  // breaks the row.
  checkAnswers({
      {"legal terms 200, body unread", unreadable(200), legal, Outcome::Success,
       "[PUT /admin/invoices/legal-terms][200] updateInvoiceLegalTermsOK "},
      {"legal terms 204", openapi_test::json(204, ""), legal, Outcome::APIError,
       "unexpected response: 204 No Content:  (status 204): {}"},
      {"numbering 200", unreadable(200), numbering, Outcome::Success,
       "[PUT /admin/invoices/numbering-format][200] updateInvoiceNumberingFormatOK "},
      {"numbering read from {}", openapi_test::json(200, "{}"), getNumbering, Outcome::Success,
       "[GET /admin/invoices/numbering-format][200] getInvoiceNumberingFormatOK  "
       "&{NumberingFormat:}"},
  });

  // This one answer serves both reads below, so the same {} reaches a record whose key is required
  // and a record whose key is not.
  answer(openapi_test::json(200, "{}"));
  auto terms = api().Admin.InvoiceSettings->GetInvoicePaymentTerms(nullptr, nullptr);
  ASSERT_TRUE(terms) << terms.error().text();
  // The call succeeded although the required key is absent: validation is a separate step that the
  // caller has to run on the payload.
  EXPECT_EQ(validation(*(*terms)->GetPayload()),
            "validation failure list:\npayment_terms in body is required");
  auto format = api().Admin.InvoiceSettings->GetInvoiceNumberingFormat(nullptr, nullptr);
  ASSERT_TRUE(format) << format.error().text();
  // For the numbering format an absent key is valid, and an empty value is dropped again on
  // writing, so {} survives the round trip unchanged.
  EXPECT_EQ(validation(*(*format)->GetPayload()), "ok");
  EXPECT_EQ(marshalled(*(*format)->GetPayload()), "{}");
}

TEST(InvoiceSettingsModels, PresenceOnly) {
  EXPECT_EQ(validation(decoded<models::InvoicePaymentTerms>(R"({"payment_terms":""})")), "ok");
  // A null decodes to the same unset state as an absent key and is reported as missing, while the
  // empty text in the neighbouring checks counts as present.
  EXPECT_EQ(validation(decoded<models::InvoiceLegalTerms>(R"({"legal_terms":null})")),
            "validation failure list:\nlegal_terms in body is required");
  EXPECT_EQ(validation(decoded<models::InvoiceLegalTerms>(R"({"legal_terms":""})")), "ok");
}

}  // namespace
}  // namespace area_test::billing
