// Invoice listing: the two paged lists with their defaults, the sequence-number query, and the
// two PDF requests whose answers are never read; the invoice summary and page models.
#include "billing_cases.h"
#include "swagger/generated/client/admin/get_invoice_pdf_parameters.h"
#include "swagger/generated/client/admin/get_invoice_pdf_responses.h"
#include "swagger/generated/client/admin/get_latest_sequence_number_parameters.h"
#include "swagger/generated/client/admin/get_latest_sequence_number_responses.h"
#include "swagger/generated/client/admin/invoices_service.h"
#include "swagger/generated/client/admin/list_invoices_parameters.h"
#include "swagger/generated/client/admin/list_invoices_responses.h"
#include "swagger/generated/client/customers/get_customer_invoice_pdf_parameters.h"
#include "swagger/generated/client/customers/get_customer_invoice_pdf_responses.h"
#include "swagger/generated/client/customers/invoices_service.h"
#include "swagger/generated/client/customers/list_customer_invoices_parameters.h"
#include "swagger/generated/client/customers/list_customer_invoices_responses.h"
#include "swagger/generated/models/expected_sequence_number.h"
#include "swagger/generated/models/invoice_model.h"
#include "swagger/generated/models/paginated_invoices_model.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
namespace cu = client::customers;
using openapi_test::Answer;

using Invoices = AreaClientTest;

// The optional columns after the target are the expected body, the answer's status, the X-Fields
// value and the Accept value. In the X-Fields column std::nullopt means that no such header is
// expected, while "" means a header with an empty value.
TEST_F(Invoices, Requests) {
  checkRequests({
      {"operator list without a record sends no query",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.Invoices->ListInvoices(nullptr, nullptr));
       },
       "GET", "/api/1/admin/invoices"},
      {"operator list after SetDefaults: the 0 of start_after is sent",
       [](client::CloudAPI& api) {
         // These three values are set only to be lost: SetDefaults resets the whole record, not
         // just the fields that have a default. The expected request therefore has no customer_id,
         // month or X-Fields, only limit=25, sort_direction=1 and start_after=0.
         auto p =
             ad::NewListInvoicesParams().WithCustomerID("k1").WithMonth("3").WithXFields("data");
         p.SetDefaults();
         return outcome(api.Admin.Invoices->ListInvoices(p, nullptr));
       },
       "GET", "/api/1/admin/invoices?limit=25&sort_direction=1&start_after=0"},
      {"operator list: empty texts stay out, zero and negative numbers go",
       [](client::CloudAPI& api) {
         // Texts in the query are left out when empty, but numbers are left out only when unset,
         // so limit=0 and year=0 are sent. The header follows the rule of the numbers: an X-Fields
         // set to "" still goes out, with an empty value.
         auto p = ad::NewListInvoicesParams()
                      .WithCustomerID("")
                      .WithMonth("")
                      .WithSearch("")
                      .WithSortBy("")
                      .WithLimit(0)
                      .WithSortDirection(-1)
                      .WithStartAfter(-5)
                      .WithYear(0)
                      .WithXFields("");
         return outcome(api.Admin.Invoices->ListInvoices(p, nullptr));
       },
       "GET", "/api/1/admin/invoices?limit=0&sort_direction=-1&start_after=-5&year=0", "", 200, ""},
      {"operator list with every filter",
       [](client::CloudAPI& api) {
         // The query keys come out in alphabetical order, whatever the order of the setters. A
         // space becomes +, the ampersand %26, and the month stays the text 03 with its leading
         // zero. Without SetDefaults no limit, sort direction or start is sent.
         auto p = ad::NewListInvoicesParams()
                      .WithCustomerID("k 1")
                      .WithMonth("03")
                      .WithSearch("a&b")
                      .WithSortBy("number")
                      .WithYear(2024);
         return outcome(api.Admin.Invoices->ListInvoices(p, nullptr));
       },
       "GET",
       "/api/1/admin/invoices?customer_id=k+1&month=03&search=a%26b&sort_by=number&year=2024"},
      {"customer list after SetDefaults, customer set afterwards",
       [](client::CloudAPI& api) {
         // WithDefaults also clears the path value, so "gone" is dropped and only the customer set
         // after it reaches the path. Defaults must come first in such a chain.
         auto p = cu::NewListCustomerInvoicesParams()
                      .WithCustomerID("gone")
                      .WithDefaults()
                      .WithCustomerID("k1");
         return outcome(api.Customers.Invoices->ListCustomerInvoices(p, nullptr));
       },
       "GET", "/api/1/customers/k1/invoices?limit=25&sort_direction=1&start_after=0"},
      {"customer list after SetDefaults without a customer: empty segment",
       [](client::CloudAPI& api) {
         // Here the order is reversed: SetDefaults wipes k1 and nothing sets it again. The client
         // does not refuse the call but sends a path with two slashes in a row.
         auto p = cu::NewListCustomerInvoicesParams().WithCustomerID("k1");
         p.SetDefaults();
         return outcome(api.Customers.Invoices->ListCustomerInvoices(p, nullptr));
       },
       "GET", "/api/1/customers//invoices?limit=25&sort_direction=1&start_after=0"},
      {"sequence number of an id holding a slash",
       [](client::CloudAPI& api) {
         // The slash inside the id is written as %2F, so 2024/07 stays one path segment. Written
         // raw, it would add a segment and address another path.
         auto p = ad::NewGetLatestSequenceNumberParams().WithInvoiceID("2024/07");
         return outcome(api.Admin.Invoices->GetLatestSequenceNumber(p, nullptr));
       },
       "GET", "/api/1/admin/invoices/2024%2F07/sequence-number"},
      {"operator PDF asks for application/pdf",
       [](client::CloudAPI& api) {
         auto p = ad::NewGetInvoicePDFParams().WithInvoiceID("i1");
         return outcome(api.Admin.Invoices->GetInvoicePDF(p, nullptr));
       },
       "GET", "/api/1/admin/invoices/i1/pdf", "", 200, std::nullopt, "application/pdf"},
      {"customer PDF with an empty invoice id",
       [](client::CloudAPI& api) {
         // The invoice id is never set, and like the empty customer above it yields an empty
         // segment, here between invoices and pdf, rather than a local error.
         auto p = cu::NewGetCustomerInvoicePDFParams().WithCustomerID("k1");
         return outcome(api.Customers.Invoices->GetCustomerInvoicePDF(p, nullptr));
       },
       "GET", "/api/1/customers/k1/invoices//pdf", "", 200, std::nullopt, "application/pdf"},
  });
}

TEST_F(Invoices, Answers) {
  auto pdf = [](client::CloudAPI& api) {
    return successText(api.Admin.Invoices->GetInvoicePDF(
        ad::NewGetInvoicePDFParams().WithInvoiceID("i1"), nullptr));
  };
  auto customerPdf = [](client::CloudAPI& api) {
    auto p = cu::NewGetCustomerInvoicePDFParams().WithCustomerID("k1").WithInvoiceID("i1");
    return successText(api.Customers.Invoices->GetCustomerInvoicePDF(p, nullptr));
  };
  // This operation does read its body, unlike the two PDF calls, so its rows check how the payload
  // is filled and not only the status.
  auto sequence = [](client::CloudAPI& api) {
    auto p = ad::NewGetLatestSequenceNumberParams().WithInvoiceID("i1");
    return successText(api.Admin.Invoices->GetLatestSequenceNumber(p, nullptr));
  };
  // The PDF text ends in one space because it has no payload to print; the sequence text ends in
  // two, and each row appends its printed payload to it.
  const std::string pdfOK = "[GET /admin/invoices/{invoice_id}/pdf][200] getInvoicePDFOK ";
  const std::string seqHead =
      "[GET /admin/invoices/{invoice_id}/sequence-number][200] getLatestSequenceNumberOK  ";
  // The content type is looked at before the status is handled. A 200 marked application/pdf
  // therefore fails with "no consumer", although its body would not be read, while the same bytes
  // without a content type succeed. Parameters are kept in the message, as in "application/pdf;
  // name=i1.pdf". For the sequence number, an empty object and an empty body both give 0, so a
  // caller cannot tell them from a real 0.
  checkAnswers({
      {"PDF 200 as JSON: body never read", unreadable(200), pdf, Outcome::Success, pdfOK},
      {"PDF 200 without a content type", Answer{200, "", {}, "%PDF-1.7"}, pdf, Outcome::Success,
       pdfOK},
      {"PDF 200 as a PDF: no consumer",
       Answer{200, "", {{"Content-Type", "application/pdf"}}, "%PDF-1.7"}, pdf, Outcome::Failure,
       "no consumer: \"application/pdf\""},
      {"PDF 404 as JSON", openapi_test::json(404, "{\"e\":1}"), pdf, Outcome::APIError,
       apiErrorText("404 Not Found", "{\"e\":1}")},
      {"customer PDF 200", unreadable(200), customerPdf, Outcome::Success,
       "[GET /customers/{customer_id}/invoices/{invoice_id}/pdf][200] getCustomerInvoicePDFOK "},
      {"customer PDF 200 as a PDF with parameters",
       Answer{200, "", {{"Content-Type", "application/pdf; name=i1.pdf"}}, "%PDF"}, customerPdf,
       Outcome::Failure, "no consumer: \"application/pdf; name=i1.pdf\""},
      {"sequence number from an empty object", openapi_test::json(200, "{}"), sequence,
       Outcome::Success, seqHead + "&{SequenceNumber:0}"},
      {"sequence number from an empty body", Answer{200, "", {}, ""}, sequence, Outcome::Success,
       seqHead + "&{SequenceNumber:0}"},
      {"sequence number 12", openapi_test::json(200, "{\"sequence_number\":12}"), sequence,
       Outcome::Success, seqHead + "&{SequenceNumber:12}"},
  });
}

// Answers that do not decode fail the call; the page is handed over unvalidated.
TEST_F(Invoices, PagesDecodeStrictlyAndUnvalidated) {
  // Each call of this lambda sends a fresh request, so it sees whichever answer was set last. That
  // is why answer() comes before every list() below.
  auto list = [] {
    return api().Admin.Invoices->ListInvoices(ad::NewListInvoicesParams(), nullptr);
  };
  // The month is a whole number: 1.5 is not rounded here, and the text "3" in the next answer is
  // not converted. One bad field in one item fails the whole page.
  answer(openapi_test::json(200, R"({"data":[{"month":1.5}]})"));
  EXPECT_FALSE(list());
  answer(openapi_test::json(200, R"({"data":[{"month":"3"}]})"));
  EXPECT_FALSE(list());

  // A null item is kept as a null pointer in its place and not dropped, so the list has two
  // entries and callers must check each one before using it.
  answer(openapi_test::json(
      200,
      R"({"data":[{"number":"F-1","total_incl":12.5,"month":3},null],"pagination":{"count":2,"pages":1}})"));
  auto page = list();
  ASSERT_TRUE(page) << page.error().text();
  const auto& payload = (*page)->GetPayload();
  // The list itself is optional, so its presence is asserted before its size, and its size before
  // the items are indexed. A failed assert ends the test instead of dereferencing nothing.
  ASSERT_TRUE(payload->Data);
  ASSERT_EQ(payload->Data->size(), 2u);
  EXPECT_EQ((*payload->Data)[0]->Number, "F-1");
  EXPECT_EQ((*payload->Data)[0]->TotalIncl, 12.5);
  EXPECT_EQ((*payload->Data)[1], nullptr);
  EXPECT_EQ(payload->Pagination.Count, 2);
  // The summary lacks nine required keys, yet the call succeeded.
  EXPECT_NE(validation(*payload), "ok");

  auto customer = cu::NewListCustomerInvoicesParams().WithCustomerID("k1");
  // An empty body with no content type still gives a success and a payload in its initial state:
  // the unset list is written as null, and pagination is written as an empty object.
  answer(Answer{200, "", {}, ""});
  auto empty = api().Customers.Invoices->ListCustomerInvoices(customer, nullptr);
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(marshalled(*(*empty)->GetPayload()), R"({"data":null,"pagination":{}})");
}

// The keys stand in alphabetical order without spaces because the text is compared with what the
// model writes back, and because pieces of it are cut out below by exact search.
constexpr const char* kFullSummary =
    R"({"creation_timestamp":0,"currency":"","customer_id":"k1","customer_name":"","customer_reference_id":"",)"
    R"("invoice_id":"i1","month":0,"number":"","payment_status":"","status":"","total_incl":0})";

TEST(InvoiceModels, ValidationAndWriting) {
  // Presence is all that counts: zeros and empty texts pass.
  EXPECT_EQ(validation(decoded<models::InvoiceModel>(kFullSummary)), "ok");
  // Zeros and empty texts also survive writing: the required fields remember that they were set,
  // so nothing is dropped and the text comes back byte for byte.
  EXPECT_EQ(marshalled(decoded<models::InvoiceModel>(kFullSummary)), kFullSummary);

  // Only currency counts as present, since a null number is the same as none. The other ten of the
  // eleven keys are reported, in alphabetical order and not in the order of the input.
  auto lacking = decoded<models::InvoiceModel>(R"({"currency":"eur","number":null})");
  EXPECT_EQ(
      validation(lacking),
      "validation failure list:\ncreation_timestamp in body is required\ncustomer_id in body is "
      "required\n"
      "customer_name in body is required\ncustomer_reference_id in body is required\n"
      "invoice_id in body is required\nmonth in body is required\nnumber in body is required\n"
      "payment_status in body is required\nstatus in body is required\ntotal_incl in body is "
      "required");
  // Unset required fields are written as null, so the output of a default record lists all eleven
  // keys but would not pass validation if read back.
  EXPECT_EQ(
      marshalled(models::InvoiceModel{}),
      R"({"creation_timestamp":null,"currency":null,"customer_id":null,"customer_name":null,)"
      R"("customer_reference_id":null,"invoice_id":null,"month":null,"number":null,"payment_status":null,)"
      R"("status":null,"total_incl":null})");

  // A page reports only its first failing item, as that item's own list.
  std::string noNumber = kFullSummary;
  // The cut piece is exactly 12 characters long, including its trailing comma, so the rest stays
  // valid JSON. The number and the order of characters here must follow any change to the full
  // summary.
  noNumber.replace(noNumber.find(R"("number":"",)"), 12, "");
  std::string noStatus = kFullSummary;
  // The opening quote in the searched text matters: without it the search would stop at the end of
  // payment_status, which comes earlier in the summary.
  noStatus.replace(noStatus.find(R"("status":"",)"), 12, "");
  // In the third page the first item lacks its number and the third its status, yet only the
  // number is reported. The header appears twice because the item's list is nested in the page's
  // own. A null list and a null item both pass.
  struct {
    std::string json;
    const char* want;
  } pages[] = {
      {R"({"data":null})", "ok"},
      {std::string(R"({"data":[null,)") + kFullSummary + "]}", "ok"},
      {R"({"data":[)" + noNumber + "," + kFullSummary + "," + noStatus + "]}",
       "validation failure list:\nvalidation failure list:\nnumber in body is required"},
  };
  for (const auto& p : pages) {
    EXPECT_EQ(validation(decoded<models::PaginatedInvoicesModel>(p.json)), p.want) << p.json;
  }
  // The sequence number is a plain value, so its 0 is left out on writing, unlike the zeros of the
  // invoice summary, which are kept.
  EXPECT_EQ(marshalled(models::ExpectedSequenceNumber{}), "{}");
}

}  // namespace
}  // namespace area_test::billing
