// Notes, audits and roles of an objectspace: the audit filters with their defaults and float
// bounds written without exponent, note bodies sent unvalidated, and the platform's own
// spelling of the note update.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/create_objectspace_note_parameters.h"
#include "swagger/generated/client/customers/create_objectspace_note_responses.h"
#include "swagger/generated/client/customers/delete_objectspace_note_parameters.h"
#include "swagger/generated/client/customers/delete_objectspace_note_responses.h"
#include "swagger/generated/client/customers/list_objectspace_audits_parameters.h"
#include "swagger/generated/client/customers/list_objectspace_audits_responses.h"
#include "swagger/generated/client/customers/list_roles_on_objectspace_parameters.h"
#include "swagger/generated/client/customers/list_roles_on_objectspace_responses.h"
#include "swagger/generated/client/customers/objectspace_notes_audits_service.h"
#include "swagger/generated/client/customers/upate_objectspace_note_parameters.h"
#include "swagger/generated/client/customers/upate_objectspace_note_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_notes_note_inputs_struct.h"

namespace area_test::objectspace_notes_audits_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaObjectspaceNotes = AreaClientTest;

constexpr const char* kAudits = "/api/1/customers/c/objectspaces/o/audits";

// The ids are set here, after the row has built its filters, because applying the defaults clears
// them. The parameters are taken by value, so that the change stays local to this call.
Result<void> audits(client::CloudAPI& a, cu::ListObjectspaceAuditsParams p) {
  p.SetCustomerID("c");
  p.SetObjectspaceID("o");
  return outcome(a.Customers.ObjectspaceNotesAudits->ListObjectspaceAudits(p, nullptr));
}

TEST_F(AreaObjectspaceNotes, Requests) {
  // A std::string lets the rows append their queries. The c_str() pointers refer to temporaries
  // that last until the expectRequests call ends; kept as pointers in a table built beforehand,
  // they would dangle.
  const std::string base = kAudits;
  expectRequests({
      {"audits with defaults",
       [](client::CloudAPI& a) {
         // Just the four parameters that have a default appear in the query; the time, path, sort
         // field, status and user filters stay absent.
         return audits(a, cu::NewListObjectspaceAuditsParams().WithDefaults());
       },
       "GET",
       (base + "?include_get_requests=true&limit=25&sort_direction=1&start_after=0").c_str()},
      {"audits without defaults",
       [](client::CloudAPI& a) { return audits(a, cu::NewListObjectspaceAuditsParams()); }, "GET",
       kAudits},
      {"false, 0 and empty texts",
       [](client::CloudAPI& a) {
         // Set values and empty texts are treated differently: false and 0 are sent because they
         // were set, while an empty path, sort field or user name is dropped, just as if it had
         // never been given.
         return audits(a, cu::NewListObjectspaceAuditsParams()
                              .WithIncludeGetRequests(false)
                              .WithStatusCode(0)
                              .WithPath("")
                              .WithSortBy("")
                              .WithUsername(""));
       },
       "GET", (base + "?include_get_requests=false&status_code=0").c_str()},
      {"every filter",
       [](client::CloudAPI& a) {
         // The query keys come out in alphabetical order, not in the order of the setters, so
         // end_time leads and start_after precedes start_time. In the values a space becomes "+",
         // a slash "%2F" and an at sign "%40", and the whole number 100 is written without a
         // fraction.
         return audits(a, cu::NewListObjectspaceAuditsParams()
                              .WithStartTime(2.25)
                              .WithEndTime(100)
                              .WithPath("/api/1/x y")
                              .WithSortBy("timestamp")
                              .WithSortDirection(-1)
                              .WithStartAfter(50)
                              .WithLimit(10)
                              .WithStatusCode(404)
                              .WithUsername("ops@example.test"));
       },
       "GET",
       (base + "?end_time=100&limit=10&path=%2Fapi%2F1%2Fx+y&sort_by=timestamp&sort_direction=-1&"
               "start_after=50"
               "&start_time=2.25&status_code=404&username=ops%40example.test")
           .c_str()},
      {"very large and very small times",
       [](client::CloudAPI& a) {
         // Both values would take an exponent in common float formatting. The client writes them
         // in full instead: 1e21 as a 1 with 21 zeros, and 1e-7 as 0.0000001.
         return audits(a,
                       cu::NewListObjectspaceAuditsParams().WithStartTime(1e-7).WithEndTime(1e21));
       },
       "GET", (base + "?end_time=1000000000000000000000&start_time=0.0000001").c_str()},
      {"note without a body",
       [](client::CloudAPI& a) {
         // The payload is never set, and the request still goes out; a missing note is not caught
         // on the client side.
         auto p = cu::NewCreateObjectspaceNoteParams().WithCustomerID("c").WithObjectspaceID("o");
         return outcome(a.Customers.ObjectspaceNotesAudits->CreateObjectspaceNote(p, nullptr));
       },
       "POST", "/api/1/customers/c/objectspaces/o/notes"},
      {"note update without a title, sent as it is",
       [](client::CloudAPI& a) {
         // The title is left unset on purpose. It is written as null, not omitted, and does not
         // stop the request.
         auto note =
             std::make_shared<models::TessmarStructsDrelmDataclassesNotesNoteInputsStruct>();
         note->Content = "a & b";
         auto p = cu::NewUpateObjectspaceNoteParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithNoteID("n1");
         p.SetPayload(note);
         return outcome(a.Customers.ObjectspaceNotesAudits->UpateObjectspaceNote(p, nullptr));
       },
       "PUT", "/api/1/customers/c/objectspaces/o/notes/n1",
       "{\"content\":\"a & b\",\"title\":null}\n"},
      {"note removal",
       [](client::CloudAPI& a) {
         auto p = cu::NewDeleteObjectspaceNoteParams()
                      .WithCustomerID("c")
                      .WithObjectspaceID("o")
                      .WithNoteID("n1");
         return outcome(a.Customers.ObjectspaceNotesAudits->DeleteObjectspaceNote(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/objectspaces/o/notes/n1"},
  });
}

// Most fields start with values other than their defaults to show that they are replaced. The sort
// direction and the start offset are not set beforehand, so they show that missing values are
// filled in too.
TEST(AreaObjectspaceAuditDefaults, ReplaceTheFilters) {
  auto p = cu::NewListObjectspaceAuditsParams()
               .WithCustomerID("c")
               .WithObjectspaceID("o")
               .WithStartTime(1)
               .WithEndTime(2)
               .WithPath("/x")
               .WithSortBy("path")
               .WithStatusCode(500)
               .WithUsername("u")
               .WithLimit(3)
               .WithIncludeGetRequests(false)
               .WithXFields("data");
  p.SetDefaults();
  EXPECT_EQ(p.CustomerID, "");
  EXPECT_EQ(p.ObjectspaceID, "");
  EXPECT_EQ(p.XFields, std::nullopt);
  // Filters without a default return to absent, not to 0 or an empty text. The difference counts
  // for the status code, where a set 0 would be sent as status_code=0.
  EXPECT_EQ(p.StartTime, std::nullopt);
  EXPECT_EQ(p.EndTime, std::nullopt);
  EXPECT_EQ(p.Path, std::nullopt);
  EXPECT_EQ(p.SortBy, std::nullopt);
  EXPECT_EQ(p.StatusCode, std::nullopt);
  EXPECT_EQ(p.Username, std::nullopt);
  // From here on the fields have real defaults: false turns back into true and the limit of 3 into
  // 25.
  EXPECT_EQ(p.IncludeGetRequests, true);
  EXPECT_EQ(p.Limit, 25);
  EXPECT_EQ(p.SortDirection, 1);
  EXPECT_EQ(p.StartAfter, 0);
}

TEST_F(AreaObjectspaceNotes, Answers) {
  // A 201 answer to a create call is treated as an API error, so success cannot be judged by the
  // 2xx range.
  expectStatuses({{201, Outcome::APIError, apiErrorText("201 Created", 201)}}, [&] {
    return api().Customers.ObjectspaceNotesAudits->CreateObjectspaceNote(nullptr, nullptr);
  });
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)}}, [&] {
    return api().Customers.ObjectspaceNotesAudits->ListRolesOnObjectspace(nullptr, nullptr);
  });

  answer(openapi_test::json(200, R"({"success":true})"));
  auto r = api().Customers.ObjectspaceNotesAudits->UpateObjectspaceNote(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Error() also describes a successful answer. It shows the path template with its placeholders
  // unfilled and without the /api/1 prefix, then the status, the operation name and the payload.
  EXPECT_EQ((*r)->Error(),
            "[PUT /customers/{customer_id}/objectspaces/{objectspace_id}/notes/{note_id}][200] "
            "upateObjectspaceNoteOK  "
            "&{Success:true}");

  // The two raw strings join into one JSON object; the comma between "data" and "pagination" sits
  // at the end of the first.
  answer(openapi_test::json(200, R"({"data":[{"resource_type":"objectspace","status_code":200}],)"
                                 R"("pagination":{"count":1}})"));
  auto page = api().Customers.ObjectspaceNotesAudits->ListObjectspaceAudits(nullptr, nullptr);
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ((*page)->GetPayload()->Pagination.Count, 1);
  // The single audit entry carries just a resource type and a status code, and the page still
  // validates, so the fields it lacks are not required.
  EXPECT_EQ(validation(*(*page)->GetPayload()), "ok");
}

}  // namespace
}  // namespace area_test::objectspace_notes_audits_area
