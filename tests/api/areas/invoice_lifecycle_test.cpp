// Invoice lifecycle: generation with its exchange-rate body, regeneration with a float query
// value, the multipart PDF upload, the 204 answers and the two typed 400s, and the success
// record whose flag is required.
#include <algorithm>
#include <cstring>

#include "billing_cases.h"
#include "swagger/generated/client/admin/change_invoice_payment_status_parameters.h"
#include "swagger/generated/client/admin/change_invoice_payment_status_responses.h"
#include "swagger/generated/client/admin/delete_invoice_parameters.h"
#include "swagger/generated/client/admin/delete_invoice_responses.h"
#include "swagger/generated/client/admin/generate_invoices_parameters.h"
#include "swagger/generated/client/admin/generate_invoices_responses.h"
#include "swagger/generated/client/admin/invoice_lifecycle_service.h"
#include "swagger/generated/client/admin/pay_invoice_with_card_parameters.h"
#include "swagger/generated/client/admin/pay_invoice_with_card_responses.h"
#include "swagger/generated/client/admin/regenerate_invoice_parameters.h"
#include "swagger/generated/client/admin/regenerate_invoice_responses.h"
#include "swagger/generated/client/admin/send_invoice_parameters.h"
#include "swagger/generated/client/admin/send_invoice_responses.h"
#include "swagger/generated/client/admin/set_invoice_parameters.h"
#include "swagger/generated/client/admin/set_invoice_responses.h"
#include "swagger/generated/client/admin/upload_invoice_e_invoicing_parameters.h"
#include "swagger/generated/client/admin/upload_invoice_e_invoicing_responses.h"
#include "swagger/generated/models/invoice_extra_charges_structs.h"
#include "swagger/generated/models/tessmar_structs_dataclasses_invoice_invoice_extra_charges_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_success_success_model.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_currency_exchange_currency_exchange_list_struct.h"
#include "swagger/generated/models/tessmar_structs_tessmar_dataclasses_currency_exchange_currency_exchange_struct.h"

namespace area_test::billing {
namespace {

namespace ad = client::admin;
using Charge = models::TessmarStructsDataclassesInvoiceInvoiceExtraChargesStruct;
using Success = models::TessmarStructsDrelmDataclassesSuccessSuccessModel;

// An in-memory file; fails its reads after failAfter bytes when set.
class MemoryFile final : public sdk::openapi::NamedReader {
 public:
  // Without the third argument the file reads through to its end and never fails.
  MemoryFile(std::string name, std::string data, std::optional<size_t> failAfter = std::nullopt)
      : name_(std::move(name)), data_(std::move(data)), failAfter_(failAfter) {}
  // The upload uses this text as the filename of its part.
  std::string name() const override { return name_; }
  // Copies at most n bytes and returns how many were copied. Once the data is used up it returns
  // 0, which marks the end of the file. There is no way to rewind, so one object serves one
  // upload.
  Result<size_t> read(char* buf, size_t n) override {
    // Checked before any copying, so the bytes up to the limit are delivered first and only the
    // next read fails. With 200000 bytes and a limit of 100000, the reader hands out exactly
    // 100000 bytes and then reports the error.
    if (failAfter_ && pos_ >= *failAfter_) return sdk::core::fail("disk gone");
    // The smaller of the two lengths keeps a limit beyond the end of the data from causing a read
    // past it. In that case the position never reaches the limit and the file ends normally.
    size_t limit = failAfter_ ? std::min(data_.size(), *failAfter_) : data_.size();
    // The subtraction is unsigned and must not go below zero. It cannot, since each read advances
    // the position by no more than what was left up to the limit.
    size_t k = std::min(n, limit - pos_);
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }

 private:
  std::string name_, data_;
  std::optional<size_t> failAfter_;
  size_t pos_ = 0;
};

using InvoiceLifecycle = AreaClientTest;

// Each row makes one call and gives the expected method and target, then optionally the body, the
// status and the X-Fields value. Operations whose documented success is 204 have to name that
// status, because a 200 would be an error for them.
TEST_F(InvoiceLifecycle, Requests) {
  checkRequests({
      {"generate for month 0 without a body or customer",
       [](client::CloudAPI& api) {
         // The month is sent as 0 though it was never set, while the empty customer is dropped. An
         // unset month therefore reaches the server as a real value.
         auto p = ad::NewGenerateInvoicesParams().WithCustomerID("");
         return outcome(api.Admin.InvoiceLifecycle->GenerateInvoices(p, nullptr));
       },
       "POST", "/api/1/admin/invoices?month=0"},
      {"generate with its rates",
       [](client::CloudAPI& api) {
         auto eur = std::make_shared<
             models::TessmarStructsTessmarDataclassesCurrencyExchangeCurrencyExchangeStruct>();
         eur->Currency = "EUR";
         eur->ExchangeRate = 1.1;
         auto body = std::make_shared<
             models::TessmarStructsTessmarDataclassesCurrencyExchangeCurrencyExchangeListStruct>();
         // The null entry is kept and written as null, so the list keeps its length and order.
         body->CurrencyExchange = {{eur, nullptr}};
         // The body is the JSON text followed by a line break, which the expected text has to
         // include.
         auto p =
             ad::NewGenerateInvoicesParams().WithCustomerID("k1").WithMonth(202407).WithPayload(
                 body);
         return outcome(api.Admin.InvoiceLifecycle->GenerateInvoices(p, nullptr));
       },
       "POST", "/api/1/admin/invoices?customer_id=k1&month=202407",
       "{\"currency_exchange\":[{\"currency\":\"EUR\",\"exchange_rate\":1.1},null]}\n"},
      {"regenerate at 1.25 with one charge",
       [](client::CloudAPI& api) {
         // The quantity, the unit price and the end date stay unset and are sent as null. The call
         // does not validate the body before sending it, although these keys are required.
         auto charge = std::make_shared<Charge>();
         charge->Description = "setup <fee> & more";
         charge->MonthlyReoccurring = true;
         auto body = std::make_shared<models::InvoiceExtraChargesStructs>();
         body->ExtraCharges = {{charge}};
         auto p = ad::NewRegenerateInvoiceParams()
                      .WithInvoiceID("i1")
                      .WithExchangeRate(1.25)
                      .WithPayload(body);
         return outcome(api.Admin.InvoiceLifecycle->RegenerateInvoice(p, nullptr));
       },
       "POST", "/api/1/admin/invoices/i1?exchange_rate=1.25",
       "{\"extra_charges\":[{\"charge_until\":null,\"description\":\"setup <fee> & more\","
       "\"monthly_reoccurring\":true,\"quantity\":null,\"unit_price\":null}]}\n"},
      {"regenerate at 1e21: no exponent",
       [](client::CloudAPI& api) {
         // The rate is written in plain decimal digits whatever its size: 1e21 becomes a 1
         // followed by 21 zeros.
         auto p = ad::NewRegenerateInvoiceParams().WithInvoiceID("i1").WithExchangeRate(1e21);
         return outcome(api.Admin.InvoiceLifecycle->RegenerateInvoice(p, nullptr));
       },
       "POST", "/api/1/admin/invoices/i1?exchange_rate=1000000000000000000000"},
      {"regenerate without a rate, empty charges body",
       [](client::CloudAPI& api) {
         // An empty body object is not the same as no body: it is sent, with its list as null. The
         // rate was never set and is left out of the query.
         auto p = ad::NewRegenerateInvoiceParams().WithInvoiceID("i1").WithPayload(
             std::make_shared<models::InvoiceExtraChargesStructs>());
         return outcome(api.Admin.InvoiceLifecycle->RegenerateInvoice(p, nullptr));
       },
       "POST", "/api/1/admin/invoices/i1", "{\"extra_charges\":null}\n"},
      {"regenerate after SetDefaults: rate 0, invoice and body gone",
       [](client::CloudAPI& api) {
         auto p =
             ad::NewRegenerateInvoiceParams().WithInvoiceID("i1").WithExchangeRate(2).WithPayload(
                 std::make_shared<models::InvoiceExtraChargesStructs>());
         // Discards the invoice, the body and the rate of 2. The default rate of 0 counts as set,
         // so it is sent, while the empty invoice id leaves the path ending in a slash.
         p.SetDefaults();
         return outcome(api.Admin.InvoiceLifecycle->RegenerateInvoice(p, nullptr));
       },
       "POST", "/api/1/admin/invoices/?exchange_rate=0"},
      {"delete",
       [](client::CloudAPI& api) {
         // A space in a path segment becomes %20, whereas in a query value it becomes a plus sign,
         // as the upload test below shows.
         return outcome(api.Admin.InvoiceLifecycle->DeleteInvoice(
             ad::NewDeleteInvoiceParams().WithInvoiceID("i 1"), nullptr));
       },
       "DELETE", "/api/1/admin/invoices/i%201", "", 204},
      {"payment status left empty is not sent",
       [](client::CloudAPI& api) {
         // The request goes out even without a status; the empty text is merely left out of the
         // query.
         auto p = ad::NewChangeInvoicePaymentStatusParams().WithInvoiceID("i1");
         return outcome(api.Admin.InvoiceLifecycle->ChangeInvoicePaymentStatus(p, nullptr));
       },
       "PUT", "/api/1/admin/invoices/i1/status", "", 204},
      {"payment status paid",
       [](client::CloudAPI& api) {
         auto p = ad::NewChangeInvoicePaymentStatusParams().WithInvoiceID("i1").WithPaymentStatus(
             "PAID");
         return outcome(api.Admin.InvoiceLifecycle->ChangeInvoicePaymentStatus(p, nullptr));
       },
       "PUT", "/api/1/admin/invoices/i1/status?payment_status=PAID", "", 204},
      {"send without a sequence number",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.InvoiceLifecycle->SendInvoice(
             ad::NewSendInvoiceParams().WithInvoiceID("i1"), nullptr));
       },
       "POST", "/api/1/admin/invoices/i1/send"},
      {"send under sequence number 0",
       [](client::CloudAPI& api) {
         // Here 0 is a value of its own: it is sent when set, and the row above shows that nothing
         // is sent when it is not. The PDF upload differs, as it sends sequence_number=0 even when
         // the number was never set.
         auto p = ad::NewSendInvoiceParams().WithInvoiceID("i1").WithSequenceNumber(0);
         return outcome(api.Admin.InvoiceLifecycle->SendInvoice(p, nullptr));
       },
       "POST", "/api/1/admin/invoices/i1/send?sequence_number=0"},
      {"pay with card names no card",
       [](client::CloudAPI& api) {
         return outcome(api.Admin.InvoiceLifecycle->PayInvoiceWithCard(
             ad::NewPayInvoiceWithCardParams().WithInvoiceID("i1"), nullptr));
       },
       "POST", "/api/1/admin/invoices/i1/pay-with-card", "", 204},
      {"upload to e-invoicing with X-Fields",
       [](client::CloudAPI& api) {
         // The status 200 is spelled out in this row only because the X-Fields value comes after
         // it.
         auto p = ad::NewUploadInvoiceEInvoicingParams().WithInvoiceID("i1").WithXFields("success");
         return outcome(api.Admin.InvoiceLifecycle->UploadInvoiceEInvoicing(p, nullptr));
       },
       "POST", "/api/1/admin/invoices/i1/e-invoicing/upload", "", 200, "success"},
  });
}

// One part, "pdf", streamed from the caller's file; number and sequence number in the query.
TEST_F(InvoiceLifecycle, SetInvoiceUploadsOneFilePart) {
  // The content ends in a line that looks like a multipart delimiter, preceded by a line break and
  // two dashes. It must arrive unchanged and must not be taken for the end of the part.
  const std::string pdf =
      std::string("%PDF-1.7\n") + std::string(70000, 'x') + "\r\n--not-a-boundary\r\n";
  // The empty number is dropped from the query, whereas the untouched sequence number is sent as
  // 0.
  auto p = ad::NewSetInvoiceParams().WithInvoiceID("i1").WithNumber("").WithPdf(
      std::make_shared<MemoryFile>("invoice.pdf", pdf));
  auto r = api().Admin.InvoiceLifecycle->SetInvoice(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->Error(), "[PUT /admin/invoices/{invoice_id}][200] setInvoiceOK ");
  auto got = server().last();
  EXPECT_EQ(got.method, "PUT");
  EXPECT_EQ(got.target, "/api/1/admin/invoices/i1?sequence_number=0");
  // Falls back to an empty text when the header is missing, so the check below fails with a
  // message and there is no empty value to dereference.
  auto type = got.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // must stop the test, because the boundary is cut off right after the prefix.
  ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
  const std::string boundary = type.substr(prefix.size());
  // A multipart body opens with two dashes, the boundary and a line break, and closes with a line
  // break, the dashes and boundary again and two more dashes. Both are rebuilt from the boundary
  // in the header, since it is not known beforehand.
  const std::string open = "--" + boundary + "\r\n";
  const std::string close = "\r\n--" + boundary + "--\r\n";
  ASSERT_EQ(got.body.rfind(open, 0), 0u);
  // Makes sure the opening and the closing can both fit. Otherwise the unsigned subtraction that
  // cuts out the part would wrap around.
  ASSERT_GE(got.body.size(), open.size() + close.size());
  EXPECT_EQ(got.body.substr(got.body.size() - close.size()), close);
  // What lies between the two delimiters: the headers of the part, a blank line and the file's
  // bytes.
  std::string part = got.body.substr(open.size(), got.body.size() - open.size() - close.size());
  EXPECT_EQ(part.find("--" + boundary), std::string::npos) << "a second part";
  // Takes the first blank line, which ends the headers. Any line breaks inside the file come later
  // and do not disturb the split.
  auto headEnd = part.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_NE(part.substr(0, headEnd)
                .find("Content-Disposition: form-data; name=\"pdf\"; filename=\"invoice.pdf\""),
            std::string::npos)
      << part.substr(0, headEnd);
  // Skips the four characters of the blank line and compares the rest byte for byte, which covers
  // the long run of text as well as the misleading last line.
  EXPECT_EQ(part.substr(headEnd + 4), pdf);

  // The parameters are reused, so the invoice id set above still applies and only the values
  // changed here differ.
  p.SetNumber("F 2024/1");
  p.SetSequenceNumber(-1);
  // A fresh file is needed because the first upload has read the previous one to its end.
  p.SetPdf(std::make_shared<MemoryFile>("invoice.pdf", "%PDF-"));
  ASSERT_TRUE(api().Admin.InvoiceLifecycle->SetInvoice(p, nullptr));
  // The slash in the number is escaped as %2F and its space becomes a plus sign. A negative
  // sequence number is passed on as it is.
  EXPECT_EQ(server().last().target,
            "/api/1/admin/invoices/i1?number=F+2024%2F1&sequence_number=-1");
}

TEST_F(InvoiceLifecycle, SetInvoiceFileThatFailsWhileStreaming) {
  // The reader breaks off halfway, after 100000 of its 200000 bytes, so the failure comes from the
  // file itself and not from the server.
  auto p = ad::NewSetInvoiceParams().WithInvoiceID("i1").WithPdf(
      std::make_shared<MemoryFile>("invoice.pdf", std::string(200000, 'x'), 100000));
  auto r = api().Admin.InvoiceLifecycle->SetInvoice(p, nullptr);
  ASSERT_FALSE(r);
  // Looks for the reader's own message anywhere in the text, so the client may add words around
  // it, but the cause must not be lost.
  EXPECT_NE(r.error().text().find("disk gone"), std::string::npos) << r.error().text();
}

// Without its file the upload must not go out at all: an empty part could pass for a document.
TEST_F(InvoiceLifecycle, SetInvoiceWithoutAFileFailsBeforeSending) {
  // Forgets the requests recorded so far, so that the empty list checked at the end speaks for
  // this call alone.
  server().clearRequests();
  auto r = api().Admin.InvoiceLifecycle->SetInvoice(ad::NewSetInvoiceParams().WithInvoiceID("i1"),
                                                    nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "file part \"pdf\": no file given");
  EXPECT_TRUE(server().requests().empty());
}

// Sorts answers into success, typed error and general API error by status. Most rows answer with a
// body that is not JSON, which shows that operations without a payload never try to decode it.
TEST_F(InvoiceLifecycle, Answers) {
  auto del = [](client::CloudAPI& api) {
    return successText(api.Admin.InvoiceLifecycle->DeleteInvoice(
        ad::NewDeleteInvoiceParams().WithInvoiceID("i1"), nullptr));
  };
  auto status = [](client::CloudAPI& api) {
    auto p =
        ad::NewChangeInvoicePaymentStatusParams().WithInvoiceID("i1").WithPaymentStatus("PAID");
    return successText(api.Admin.InvoiceLifecycle->ChangeInvoicePaymentStatus(p, nullptr));
  };
  auto pay = [](client::CloudAPI& api) {
    return successText(api.Admin.InvoiceLifecycle->PayInvoiceWithCard(
        ad::NewPayInvoiceWithCardParams().WithInvoiceID("i1"), nullptr));
  };
  auto send = [](client::CloudAPI& api) {
    return successText(api.Admin.InvoiceLifecycle->SendInvoice(
        ad::NewSendInvoiceParams().WithInvoiceID("i1"), nullptr));
  };
  // The texts carry the method and the path template, with the id left as a placeholder and
  // without the base path.
  const std::string delHead = "[DELETE /admin/invoices/{invoice_id}]";
  const std::string statusHead = "[PUT /admin/invoices/{invoice_id}/status]";
  // Only documented statuses are recognised: 204 and 400 for delete and for the status change, 204
  // for the card payment, 200 for sending. So a 200 to a delete is an error, and a 400 is typed
  // for delete but general for sending. The typed rows also name the concrete error type that the
  // result must hold.
  checkAnswers({
      {"delete 204", openapi_test::json(204, ""), del, Outcome::Success,
       delHead + "[204] deleteInvoiceNoContent "},
      {"delete 400 is typed, body unread", unreadable(400), del, Outcome::Typed,
       delHead + "[400] deleteInvoiceBadRequest ", typedAs<ad::DeleteInvoiceBadRequest>},
      {"delete 404", unreadable(404), del, Outcome::APIError,
       apiErrorText("404 Not Found", "no json <here>")},
      {"delete 200", unreadable(200), del, Outcome::APIError,
       apiErrorText("200 OK", "no json <here>")},
      {"status 204", openapi_test::json(204, ""), status, Outcome::Success,
       statusHead + "[204] changeInvoicePaymentStatusNoContent "},
      {"status 400", unreadable(400), status, Outcome::Typed,
       statusHead + "[400] changeInvoicePaymentStatusBadRequest ",
       typedAs<ad::ChangeInvoicePaymentStatusBadRequest>},
      {"pay 204", openapi_test::json(204, ""), pay, Outcome::Success,
       "[POST /admin/invoices/{invoice_id}/pay-with-card][204] payInvoiceWithCardNoContent "},
      {"pay 200 is not documented", unreadable(200), pay, Outcome::APIError,
       apiErrorText("200 OK", "no json <here>")},
      {"send 200, body unread", unreadable(200), send, Outcome::Success,
       "[POST /admin/invoices/{invoice_id}/send][200] sendInvoiceOK "},
      {"send 400 is not documented", unreadable(400), send, Outcome::APIError,
       apiErrorText("400 Bad Request", "no json <here>")},
  });
}

TEST_F(InvoiceLifecycle, UploadFlagIsRequired) {
  // Repeats the same upload against whichever answer was set up last.
  auto upload = [] {
    return api().Admin.InvoiceLifecycle->UploadInvoiceEInvoicing(
        ad::NewUploadInvoiceEInvoicingParams().WithInvoiceID("i1"), nullptr);
  };
  answer(openapi_test::json(200, R"({"success":false})"));
  auto no = upload();
  ASSERT_TRUE(no) << no.error().text();
  // The flag can be absent, false or true. A received false is a present value, so it satisfies
  // the rule that the key is required.
  EXPECT_EQ((*no)->GetPayload()->Success, false);
  EXPECT_EQ(validation(*(*no)->GetPayload()), "ok");
  // Compares only the beginning of the text, up to the flag's name; how the value is printed after
  // it is left open.
  EXPECT_EQ((*no)->Error().rfind("[POST /admin/invoices/{invoice_id}/e-invoicing/upload][200] "
                                 "uploadInvoiceEInvoicingOK  &{Success:",
                                 0),
            0u)
      << (*no)->Error();

  // An answer without the flag still makes the call succeed. The gap shows only as an unset value
  // and in validation, so a caller who relies on the flag has to check for it.
  answer(openapi_test::json(200, "{}"));
  auto unset = upload();
  ASSERT_TRUE(unset) << unset.error().text();
  EXPECT_EQ((*unset)->GetPayload()->Success, std::nullopt);
  EXPECT_EQ(validation(*(*unset)->GetPayload()),
            "validation failure list:\nsuccess in body is required");
  // Unset is written as null and a received false as false, so writing the record back keeps the
  // two apart.
  EXPECT_EQ(marshalled(*(*unset)->GetPayload()), R"({"success":null})");
  EXPECT_EQ(marshalled(decoded<Success>(R"({"success":false})")), R"({"success":false})");
}

TEST(InvoiceLifecycleModels, ExtraChargesBody) {
  // The list as a whole is optional, so its absence passes validation, and yet it is written back
  // as null.
  auto none = decoded<models::InvoiceExtraChargesStructs>("{}");
  EXPECT_EQ(validation(none), "ok");
  EXPECT_EQ(marshalled(none), R"({"extra_charges":null})");
  // Four entries in turn: a null that is skipped, a complete charge whose price of 0 counts as
  // given, one with only a quantity, and an empty one.
  auto bad = decoded<models::InvoiceExtraChargesStructs>(
      R"({"extra_charges":[null,{"charge_until":1,"description":"d","quantity":1,"unit_price":0},{"quantity":2},{}]})");
  // Checking stops at the third entry, so the empty fourth adds nothing. The two headings belong
  // to the body and to that charge, and its missing monthly_reoccurring flag is not reported.
  EXPECT_EQ(validation(bad),
            "validation failure list:\nvalidation failure list:\ncharge_until in body is required\n"
            "description in body is required\nunit_price in body is required");
}

}  // namespace
}  // namespace area_test::billing
