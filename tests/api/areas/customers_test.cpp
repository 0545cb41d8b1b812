// Customers: the paged list and the delete with the defaults only SetDefaults installs, the
// restore path that keeps its final "/", the bare-string answers of create, self-registration
// and update, answers that are never read, and the customer records' nested forms and lists.
#include <gtest/gtest.h>

#include <memory>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/approve_self_registered_customer_parameters.h"
#include "swagger/generated/client/customers/approve_self_registered_customer_responses.h"
#include "swagger/generated/client/customers/create_customer_parameters.h"
#include "swagger/generated/client/customers/create_customer_responses.h"
#include "swagger/generated/client/customers/customers_service.h"
#include "swagger/generated/client/customers/delete_customer_parameters.h"
#include "swagger/generated/client/customers/delete_customer_responses.h"
#include "swagger/generated/client/customers/disable_customer_parameters.h"
#include "swagger/generated/client/customers/disable_customer_responses.h"
#include "swagger/generated/client/customers/enable_customer_parameters.h"
#include "swagger/generated/client/customers/enable_customer_responses.h"
#include "swagger/generated/client/customers/get_customer_info_parameters.h"
#include "swagger/generated/client/customers/get_customer_info_responses.h"
#include "swagger/generated/client/customers/list_customers_parameters.h"
#include "swagger/generated/client/customers/list_customers_responses.h"
#include "swagger/generated/client/customers/restore_deleted_customer_parameters.h"
#include "swagger/generated/client/customers/restore_deleted_customer_responses.h"
#include "swagger/generated/client/customers/self_create_customer_parameters.h"
#include "swagger/generated/client/customers/self_create_customer_responses.h"
#include "swagger/generated/client/customers/update_customer_parameters.h"
#include "swagger/generated/client/customers/update_customer_responses.h"
#include "swagger/generated/models/customer_simple_structs.h"
#include "swagger/generated/models/dr_customers.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_customer_customer_base_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_customer_customer_create_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_customer_customer_self_create_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_customer_customer_update_struct.h"

namespace area_test::customers_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;
using CreateBody = models::TessmarStructsDrelmDataclassesCustomerCustomerCreateStruct;
using UpdateBody = models::TessmarStructsDrelmDataclassesCustomerCustomerUpdateStruct;

using AreaCustomers = AreaClientTest;

// The three operations that answer a bare JSON string fail on the table's "{}".
void answerText() { AreaClientTest::answer(openapi_test::json(200, R"("ok")")); }

// Besides paths and queries these rows fix the exact JSON of the nested company record. Rows for
// create, update and self-registration install their own answer inside the lambda before calling.
TEST_F(AreaCustomers, Requests) {
  expectRequests({
      {"list without a record sends no query",
       [](client::CloudAPI& a) {
         // Passing no record is accepted and gives the bare path. The filters in the next row
         // appear because SetDefaults was called, not because the service adds them.
         return outcome(a.Customers.Customers->ListCustomers(nullptr, nullptr));
       },
       "GET", "/api/1/customers"},
      {"list with defaults",
       [](client::CloudAPI& a) {
         // Five filters have defaults, and the false ones are sent as well: include_deleted and
         // only_deleted appear as =false next to limit, sort_direction and start_after.
         auto p = cu::NewListCustomersParams();
         p.SetDefaults();
         return outcome(a.Customers.Customers->ListCustomers(p, nullptr));
       },
       "GET",
       "/api/1/"
       "customers?include_deleted=false&limit=25&only_deleted=false&sort_direction=1&start_after="
       "0"},
      {"list: an empty location is not sent, a false flag is",
       [](client::CloudAPI& a) {
         // An empty text counts as not set and is dropped, while an explicit false is a value and
         // is sent. Since SetDefaults is not called, no other filter joins the query.
         auto p =
             cu::NewListCustomersParams().WithLocation("").WithIncludeDeleted(false).WithXFields(
                 "data");
         return outcome(a.Customers.Customers->ListCustomers(p, nullptr));
       },
       "GET", "/api/1/customers?include_deleted=false", "", "data"},
      {"delete: the identifier set after the defaults",
       [](client::CloudAPI& a) {
         // The defaults replace the record, so "lost" does not survive them; the identifier has to
         // be set afterwards to reach the path. Its space is escaped as %20.
         auto p = cu::NewDeleteCustomerParams();
         p.SetCustomerID("lost");
         p.SetDefaults();
         p.SetCustomerID("c 1");
         return outcome(a.Customers.Customers->DeleteCustomer(p, nullptr));
       },
       "DELETE", "/api/1/customers/c%201?permanent=false&recursive_delete=false"},
      {"delete with a reason",
       [](client::CloudAPI& a) {
         // The same character is escaped in two ways: a space in the query becomes "+", as in
         // moved+away, while in the path it becomes %20. recursive_delete is missing because
         // neither a setter nor SetDefaults gave it a value.
         return outcome(a.Customers.Customers->DeleteCustomer(
             cu::NewDeleteCustomerParams().WithCustomerID("c").WithPermanent(true).WithReason(
                 "moved away"),
             nullptr));
       },
       "DELETE", "/api/1/customers/c?permanent=true&reason=moved+away"},
      {"an empty identifier is still substituted",
       [](client::CloudAPI& a) {
         // The empty identifier leaves a double slash in the path; the segment is not removed.
         return outcome(a.Customers.Customers->EnableCustomer(nullptr, nullptr));
       },
       "PUT", "/api/1/customers//enable"},
      {"restore keeps the final slash",
       [](client::CloudAPI& a) {
         // The slash inside "c/2" is escaped as %2F, so the identifier stays one segment, while
         // the slash after restore is part of the operation's path. Tidying the path by trimming
         // its end would send the request to a different address.
         return outcome(a.Customers.Customers->RestoreDeletedCustomer(
             cu::NewRestoreDeletedCustomerParams().WithCustomerID("c/2"), nullptr));
       },
       "POST", "/api/1/customers/c%2F2/restore/"},
      {"disable",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.Customers->DisableCustomer(
             cu::NewDisableCustomerParams().WithCustomerID("c"), nullptr));
       },
       "PUT", "/api/1/customers/c/disable"},
      {"approve",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.Customers->ApproveSelfRegisteredCustomer(
             cu::NewApproveSelfRegisteredCustomerParams().WithCustomerID("c"), nullptr));
       },
       "PUT", "/api/1/customers/c/approve"},
      {"update without payload sends no body",
       [](client::CloudAPI& a) {
         // This must come before the call: update decodes its answer as a string, so an object
         // there would turn the row into a failure about the response.
         answerText();
         return outcome(a.Customers.Customers->UpdateCustomer(
             cu::NewUpdateCustomerParams().WithCustomerID("c"), nullptr));
       },
       "PUT", "/api/1/customers/c"},
      {"update: show_prices false is left out, and the body is not validated",
       [](client::CloudAPI& a) {
         answerText();
         // Fields differ in how they show that they are unset. Billable was not set and is written
         // as null, whereas ShowPrices is false and vanishes, so the JSON cannot tell an explicit
         // false from an untouched flag. The company record is written out in full with nulls
         // inside, although nothing in it was set. Despite the missing values the request is sent.
         auto body = std::make_shared<UpdateBody>();
         body->ShowPrices = false;
         body->CustomerReferenceID = "ref";
         return outcome(a.Customers.Customers->UpdateCustomer(
             cu::NewUpdateCustomerParams().WithCustomerID("c").WithPayload(body), nullptr));
       },
       "PUT", "/api/1/customers/c",
       R"({"billable":null,"company_information":{"address":null,"alert_information":{},)"
       R"("billing_information":{"coordinates":{"lat":null,"long":null}},)"
       R"("contact":{"email":null,"name":null,"phone_number":null},"coordinates":{"lat":null,"long":null},)"
       R"("name":null},"customer_reference_id":"ref"})"
       "\n"},
      {"create",
       [](client::CloudAPI& a) {
         answerText();
         auto body = std::make_shared<CreateBody>();
         // Billable and Organization are optional values, so false and "" count as set and are
         // written as they are, not as null and not left out.
         body->Billable = false;
         body->Organization = "";
         // Both coordinates are exact in binary, so their decimal text is short and stable. The
         // billing address has coordinates of its own, which stay null: setting one pair does not
         // affect the other.
         body->CompanyInformation.Coordinates.Lat = 52.5;
         body->CompanyInformation.Coordinates.Long = -0.25;
         body->CompanyInformation.Contact.Email = "ops@example.org";
         return outcome(a.Customers.Customers->CreateCustomer(
             cu::NewCreateCustomerParams().WithPayload(body), nullptr));
       },
       "POST", "/api/1/customers",
       R"({"billable":false,"company_information":{"address":null,"alert_information":{},)"
       R"("billing_information":{"coordinates":{"lat":null,"long":null}},)"
       R"("contact":{"email":"ops@example.org","name":null,"phone_number":null},"coordinates":{"lat":52.5,"long":-0.25},)"
       R"("name":null},"organization":""})"
       "\n"},
      {"self-registration without a body",
       [](client::CloudAPI& a) {
         answerText();
         return outcome(a.Customers.Customers->SelfCreateCustomer(nullptr, nullptr));
       },
       "POST", "/api/1/customers/self-creation"},
  });
}

// Runs each of the three operations through the same six answers, 18 rounds in all, so that their
// handling of a bare string cannot drift apart.
TEST_F(AreaCustomers, BareStringAnswers) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string outcome;  // the payload, or the error text
  };
  const Case cases[] = {
      {"a JSON string", 200, R"("cust-42")", "cust-42"},
      {"escapes are decoded", 200, R"("a\"b\u00e9")", "a\"b\xc3\xa9"},
      {"an empty body", 200, "", ""},
      {"an object", 200, R"({"id":"x"})",
       "json: cannot unmarshal object into value of type string"},
      {"unquoted text", 200, "cust-42", "json: ..."},
      {"a 201 is no success", 201, R"("cust-42")",
       R"(unexpected response: 201 Created: "cust-42" (status 201): {})"},
  };
  using Call = std::function<Result<std::string>()>;
  // The three operations return different response types. Taking the result as auto and handing
  // back Result<std::string> lets them share one signature. An error is passed on unchanged, so
  // its text can still be compared below.
  auto payload = [](auto r) -> Result<std::string> {
    if (!r) return sdk::core::fail(r.error());
    return (*r)->Payload;
  };
  // The calls are kept as functions and not made here, because an answer has to be installed
  // before each one.
  const std::pair<const char*, Call> calls[] = {
      {"create",
       [&] { return payload(api().Customers.Customers->CreateCustomer(nullptr, nullptr)); }},
      {"self-registration",
       [&] { return payload(api().Customers.Customers->SelfCreateCustomer(nullptr, nullptr)); }},
      {"update",
       [&] { return payload(api().Customers.Customers->UpdateCustomer(nullptr, nullptr)); }},
  };
  for (const auto& [op, call] : calls) {
    for (const auto& c : cases) {
      // Names both the operation and the case, since all rounds fail on the same lines otherwise.
      SCOPED_TRACE(std::string(op) + ": " + c.name);
      // Installed anew in each round and before the call, so no round depends on the answer of the
      // one before.
      answer(openapi_test::json(c.status, c.body));
      auto r = call();
      // Payload and error text are brought into one string, which is why a case needs a single
      // expected value for either result.
      std::string got = r ? *r : r.error().text();
      std::string_view want = c.outcome;
      // The dots mark a prefix and are cut off before comparing: "json: ..." becomes "json: ",
      // which leaves the parser's own wording open. An expected text without them has to match in
      // full, as does the empty string of the empty-body case.
      if (want.ends_with("...")) {
        want.remove_suffix(3);
        EXPECT_TRUE(got.starts_with(want)) << got;
      } else {
        EXPECT_EQ(got, want);
      }
    }
  }
  answer(openapi_test::json(200, R"("cust-42")"));
  auto created = api().Customers.Customers->CreateCustomer(nullptr, nullptr);
  ASSERT_TRUE(created) << created.error().text();
  // The response prints the decoded string, so the quotes of the JSON answer are gone. Two blanks
  // separate it from the operation's name.
  EXPECT_EQ((*created)->Error(), "[POST /customers][200] createCustomerOK  cust-42");
}

// Covers the operations that answer with records, and those whose success text has no payload.
TEST_F(AreaCustomers, Answers) {
  // The status text is free: a value such as "anything at all" is read without complaint. A bare
  // number cannot become a page and is a decoding error.
  const AnswerCase listed[] = {
      {"a page", 200,
       R"({"data":[{"name":"n","status":"anything at all"}],"pagination":{"count":1}})",
       "ok: [GET /customers][200] listCustomersOK  &{Data:[..."},
      {"a number for the record", 200, "7", "json: cannot unmarshal number..."},
      {"not found", 404, R"({"message":"gone"})",
       R"(unexpected response: 404 Not Found: {"message":"gone"} (status 404): {})"},
  };
  checkAnswers(listed, [] { return api().Customers.Customers->ListCustomers(nullptr, nullptr); });

  // A null among the restored customers does not make the answer fail. The slash at the end of the
  // path appears in the printed text as well.
  const AnswerCase restored[] = {
      {"the restored customers", 200, R"({"result":[null,{"customer_id":"c"}]})",
       "ok: [POST /customers/{customer_id}/restore/][200] restoreDeletedCustomerOK  "
       "&{Result:[..."},
  };
  checkAnswers(restored,
               [] { return api().Customers.Customers->RestoreDeletedCustomer(nullptr, nullptr); });

  // A record lacking its required keys is returned as it came: answers are not validated.
  answer(openapi_test::json(200, R"({"customer_id":"c","freemium_count":3})"));
  auto info = api().Customers.Customers->GetCustomerInfo(nullptr, nullptr);
  // Leaves the test on an error, because the payload is dereferenced next.
  ASSERT_TRUE(info) << info.error().text();
  // A reference into the payload held through info, not a copy, so info has to stay alive as long
  // as record is used.
  const auto& record = *(*info)->GetPayload();
  EXPECT_EQ(record.CustomerID, std::optional<std::string>("c"));
  EXPECT_EQ(record.FreemiumCount, std::optional<int64_t>(3));
  // The missing key stays empty and does not become false. That difference is what lets the
  // validation below report it, while the call itself succeeded.
  EXPECT_EQ(record.Billable, std::nullopt);
  EXPECT_NE(validation(record), "ok");

  // A 204 is an error here although it is in the 2xx range, since 200 is the one status in these
  // rows that succeeds. The body is empty, so the blanks on either side of it meet and the text
  // has two in a row after "No Content:".
  const std::string noContent = "unexpected response: 204 No Content:  (status 204): {}";
  expectStatuses(
      {{200, Outcome::Success, "[PUT /customers/{customer_id}/disable][200] disableCustomerOK "},
       {204, Outcome::APIError, noContent}},
      [] { return api().Customers.Customers->DisableCustomer(nullptr, nullptr); });
  expectStatuses(
      {{200, Outcome::Success, "[PUT /customers/{customer_id}/enable][200] enableCustomerOK "}},
      [] { return api().Customers.Customers->EnableCustomer(nullptr, nullptr); });
  expectStatuses(
      {{200, Outcome::Success,
        "[PUT /customers/{customer_id}/approve][200] approveSelfRegisteredCustomerOK "}},
      [] { return api().Customers.Customers->ApproveSelfRegisteredCustomer(nullptr, nullptr); });
  // Delete treats status 200 as success without printing a payload, and a 404 as an API error and
  // not as "already gone".
  expectStatuses(
      {{200, Outcome::Success, "[DELETE /customers/{customer_id}][200] deleteCustomerOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [] { return api().Customers.Customers->DeleteCustomer(nullptr, nullptr); });
}

// Follows one create body from empty to valid, then checks its parts by themselves, and after that
// the update, self-registration and full records.
TEST(AreaCustomerRecords, NestedRecordsAndValidation) {
  CreateBody body;
  EXPECT_EQ(
      marshalled(body),
      R"({"billable":null,"company_information":{"address":null,"alert_information":{},)"
      R"("billing_information":{"coordinates":{"lat":null,"long":null}},)"
      R"("contact":{"email":null,"name":null,"phone_number":null},"coordinates":{"lat":null,"long":null},)"
      R"("name":null},"organization":null})");
  // Two failures are expected although the JSON above also has nulls for address, name, contact
  // and coordinates. A passing body therefore says nothing about the company inside it.
  EXPECT_EQ(validation(body), failureList({required("billable"), required("organization")}));
  // Required means present, not true: false is enough to satisfy billable, and further down ""
  // does the same for organization.
  body.Billable = false;
  EXPECT_EQ(validation(body), failureList({required("organization")}));
  body.Organization = "";
  // The company record is never looked into by its holder; on its own it fails.
  EXPECT_EQ(validation(body), "ok");
  // The company record in turn reports just its own two keys. The empty contact and coordinates
  // inside it go unmentioned, so each level has to be validated separately, as the next checks do.
  EXPECT_EQ(validation(body.CompanyInformation),
            failureList({required("address"), required("name")}));
  EXPECT_EQ(validation(body.CompanyInformation.Contact),
            failureList({required("email"), required("name"), required("phone_number")}));
  EXPECT_EQ(validation(body.CompanyInformation.Coordinates),
            failureList({required("lat"), required("long")}));

  UpdateBody update;
  update.Billable = true;
  // Searching for the key is enough here; the rest of the body is already fixed by the update row
  // in Requests. With true the key must appear together with its value.
  EXPECT_EQ(marshalled(update).find("show_prices"), std::string::npos);
  update.ShowPrices = true;
  EXPECT_NE(marshalled(update).find(R"("show_prices":true)"), std::string::npos);
  // A self-registration record passes with nothing filled in, in contrast to the create body,
  // which needs two keys.
  EXPECT_EQ(validation(models::TessmarStructsDrelmDataclassesCustomerCustomerSelfCreateStruct{}),
            "ok");

  // Eight keys are given, with empty texts, a zero and two false flags among them. All count as
  // present, and status is not held to a list of known words.
  auto full = decoded<models::TessmarStructsDrelmDataclassesCustomerCustomerBaseStruct>(
      R"({"billable":false,"customer_id":"","customer_reference_id":"","external_customer_id":"",)"
      R"("freemium_count":0,"organization":"","show_prices":false,"status":"whatever"})");
  EXPECT_EQ(validation(full), "ok");
  // The same eight keys, now absent, are each reported, since validation of one record goes on
  // after the first missing key. Stopping early is a matter of lists, shown in the next test.
  EXPECT_EQ(
      validation(models::TessmarStructsDrelmDataclassesCustomerCustomerBaseStruct{}),
      failureList({required("billable"), required("customer_id"), required("customer_reference_id"),
                   required("external_customer_id"), required("freemium_count"),
                   required("organization"), required("show_prices"), required("status")}));
}

TEST(AreaCustomerRecords, ListsStopAtTheFirstFailingElement) {
  // Lacks the name and nothing else that is required, so it yields exactly one failure. Its empty
  // texts and zero timestamp pass because the keys are there.
  const std::string allButName =
      R"({"billable":true,"contact_name":"","customer_id":"c","deleted":false,)"
      R"("deleted_timestamp":0,"email":"","show_prices":false,"status":"any"})";
  // Lacks several required keys, not the email alone, and would add failures of its own if the
  // check went on to it.
  const std::string noEmail = R"({"billable":true})";
  // The pieces join into {"data":[null,{...},{"billable":true}]}: a null, the record without a
  // name, and the poorer one behind it.
  auto page = decoded<models::DRCustomers>(R"({"data":[null,)" + allButName + "," + noEmail + "]}");
  // The null is skipped, the record at index 1 fails on its name, and index 2 does not show up in
  // the text. The element's failures form one entry inside the page's list. Correcting the
  // reported element may therefore uncover another failure behind it.
  EXPECT_EQ(validation(page), failureList({failureList({required("name")})}));
  EXPECT_EQ(validation(decoded<models::DRCustomers>(R"({"data":[null]})")), "ok");
  // The two members are empty in different ways: the unset list is written as null, the pagination
  // record as an object without keys.
  EXPECT_EQ(marshalled(models::DRCustomers{}), R"({"data":null,"pagination":{}})");

  // The restore answer uses another list type around the same kind of record, and its failures
  // must be nested in the same way.
  auto restored = decoded<models::CustomerSimpleStructs>(R"({"result":[)" + allButName + "]}");
  EXPECT_EQ(validation(restored), failureList({failureList({required("name")})}));
  // This holder has no pagination, so an unset list is all there is to write.
  EXPECT_EQ(marshalled(models::CustomerSimpleStructs{}), R"({"result":null})");
}

}  // namespace
}  // namespace area_test::customers_area
