// Cloudspace notes: the note body sent only when set and as it stands (unset members as null),
// the note path shared by update and delete, and the note list answer.
#include <gtest/gtest.h>

#include "request_table.h"
#include "swagger/generated/client/customers/cloudspace_notes_service.h"
#include "swagger/generated/client/customers/create_cloudspace_note_parameters.h"
#include "swagger/generated/client/customers/create_cloudspace_note_responses.h"
#include "swagger/generated/client/customers/delete_cloudspace_note_parameters.h"
#include "swagger/generated/client/customers/delete_cloudspace_note_responses.h"
#include "swagger/generated/client/customers/get_cloudspace_notes_parameters.h"
#include "swagger/generated/client/customers/get_cloudspace_notes_responses.h"
#include "swagger/generated/client/customers/update_cloudspace_note_parameters.h"
#include "swagger/generated/client/customers/update_cloudspace_note_responses.h"
#include "swagger/generated/models/resource_notes.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_notes_note_inputs_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_notes_resource_note_struct.h"

namespace area_test {
namespace {

namespace cu = client::customers;
using NoteBody = models::TessmarStructsDrelmDataclassesNotesNoteInputsStruct;

// The returned pointer is non-null even when both arguments are std::nullopt, which is what
// separates a body with nothing in it from no body at all. An unset member goes out as null, while
// an empty string stays "": note("a", "") gives {"content":"","title":"a"}.
std::shared_ptr<NoteBody> note(std::optional<std::string> title,
                               std::optional<std::string> content) {
  auto n = std::make_shared<NoteBody>();
  n->Title = std::move(title);
  n->Content = std::move(content);
  return n;
}

// A row holds its name, the call, and the expected method and path, then optionally the expected
// body and X-Fields value. Rows may stop early, but X-Fields is the last column, so the list row
// has to spell out an empty body to reach it.
const RequestCase kNoteRequests[] = {
    {"create without body",
     [](client::CloudAPI& api) {
       // WithPayload is not called here, so the row expects no body, not even the text null.
       auto p = cu::NewCreateCloudspaceNoteParams().WithCustomerID("c1").WithCloudspaceID("cs1");
       return outcome(api.Customers.CloudspaceNotes->CreateCloudspaceNote(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/notes"},
    {"create with nothing in the body: sent as it stands",
     [](client::CloudAPI& api) {
       // Unlike the row above, a payload is set, so a body is sent although neither member has a
       // value. Keys come out as content, then title, whatever the order of note()'s arguments,
       // and the encoded body ends in a newline.
       auto p = cu::NewCreateCloudspaceNoteParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithPayload(note(std::nullopt, std::nullopt));
       return outcome(api.Customers.CloudspaceNotes->CreateCloudspaceNote(p, nullptr));
     },
     "POST", "/api/1/customers/c1/cloudspaces/cs1/notes", "{\"content\":null,\"title\":null}\n"},
    {"update: body unescaped, SetDefaults keeps it",
     [](client::CloudAPI& api) {
       auto p = cu::NewUpdateCloudspaceNoteParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithNoteID("nt1")
                    .WithPayload(note("a <b> & c", ""));
       // Called after the setters on purpose: the expected path and body still hold every value
       // set above. Parameter types differ in this, and the one that sets the proxy configuration
       // loses its values in the same call.
       p.SetDefaults();
       return outcome(api.Customers.CloudspaceNotes->UpdateCloudspaceNote(p, nullptr));
     },
     "PUT", "/api/1/customers/c1/cloudspaces/cs1/notes/nt1",
     "{\"content\":\"\",\"title\":\"a <b> & c\"}\n"},
    {"delete",
     [](client::CloudAPI& api) {
       auto p = cu::NewDeleteCloudspaceNoteParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithNoteID("nt1");
       return outcome(api.Customers.CloudspaceNotes->DeleteCloudspaceNote(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/notes/nt1"},
    {"delete a note id with a slash",
     [](client::CloudAPI& api) {
       // The slash inside the id becomes %2F, so "../x" stays a single path segment, "..%2Fx".
       // Left unescaped it would add a segment, and the path would no longer name a note of cs1.
       // The dots need no escaping.
       auto p = cu::NewDeleteCloudspaceNoteParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithNoteID("../x");
       return outcome(api.Customers.CloudspaceNotes->DeleteCloudspaceNote(p, nullptr));
     },
     "DELETE", "/api/1/customers/c1/cloudspaces/cs1/notes/..%2Fx"},
    {"list with X-Fields",
     [](client::CloudAPI& api) {
       auto p = cu::NewGetCloudspaceNotesParams()
                    .WithCustomerID("c1")
                    .WithCloudspaceID("cs1")
                    .WithXFields("result{id}");
       return outcome(api.Customers.CloudspaceNotes->GetCloudspaceNotes(p, nullptr));
     },
     "GET", "/api/1/customers/c1/cloudspaces/cs1/notes", "", "result{id}"},
};

using CloudspaceNotes = RequestTable;

TEST_F(CloudspaceNotes, Requests) { check(kNoteRequests); }

// Works in three steps: the result texts of the list call, then the decoded list itself, which
// those texts show only in part, and last the success texts of create, update and delete.
TEST_F(CloudspaceNotes, Answers) {
  // Shared start of the success rows. It holds the path template rather than the ids of the
  // request, and ends in two spaces before the payload.
  const std::string head =
      "ok: [GET /customers/{customer_id}/cloudspaces/{cloudspace_id}/notes][200] "
      "getCloudspaceNotesOK  ";
  // Where the expected text ends in "...", what follows varies: an address after 0x, or the
  // decoder's own message. An empty 200 body counts as success with an empty result, whereas a
  // creation_time given as text fails the whole answer.
  const AnswerCase cases[] = {
      {"empty body", 200, "", head + "&{Result:[]}"},
      {"notes", 200, R"({"result":[{"id":"n1","title":"t"},null]})", head + "&{Result:[0x..."},
      {"note time a text", 200, R"({"result":[{"creation_time":"now"}]})", "json: ..."},
      {"404", 404, "no note", "unexpected response: 404 Not Found: no note (status 404): {}"},
  };
  // Reused by the direct calls further down, and captured by reference in the lambda, which runs
  // while p is still alive.
  auto p = cu::NewGetCloudspaceNotesParams().WithCustomerID("c1").WithCloudspaceID("cs1");
  checkAnswers(cases,
               [&] { return api().Customers.CloudspaceNotes->GetCloudspaceNotes(p, nullptr); });

  // The reply has to be set before the call that will receive it. This one checks what the printed
  // Result:[] cannot tell: a [] in the answer leaves the list set and empty, not unset.
  answer(openapi_test::json(200, R"({"result":[]})"));
  auto r = api().Customers.CloudspaceNotes->GetCloudspaceNotes(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Must stop the test on failure, because the next line dereferences the optional list.
  ASSERT_TRUE((*r)->GetPayload()->Result);
  EXPECT_TRUE((*r)->GetPayload()->Result->empty());

  // A null entry keeps its place as a null pointer, so the list has two elements and list[1] is
  // nullptr. Code that walks the list has to check each element before using it.
  answer(
      openapi_test::json(200, R"({"result":[{"id":"n1","title":"t","creation_time":1.5},null]})"));
  r = api().Customers.CloudspaceNotes->GetCloudspaceNotes(p, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  // Refers into the payload held by r, so r must not be assigned again while list is in use.
  const auto& list = *(*r)->GetPayload()->Result;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->ID, std::optional<std::string>("n1"));
  EXPECT_EQ(list[0]->CreationTime, std::optional<double>(1.5));
  EXPECT_EQ(list[1], nullptr);

  // The unary + turns each lambda into a plain function pointer. Every lambda has a type of its
  // own, and without the conversion the three pairs would differ in type and could not share one
  // braced list.
  for (auto [text, call] : {
           std::pair{"[POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/notes][200] "
                     "createCloudspaceNoteOK  "
                     "&{Success:true}",
                     +[](client::CloudAPI& api) -> std::string {
                       // No ids are set, since the expected text is built from the path template
                       // and does not depend on them.
                       auto res = api.Customers.CloudspaceNotes->CreateCloudspaceNote(
                           cu::NewCreateCloudspaceNoteParams(), nullptr);
                       // On failure the error text is returned instead, so a failed call shows up
                       // as a readable mismatch in the comparison below.
                       return res ? (*res)->Error() : res.error().text();
                     }},
           std::pair{
               "[PUT /customers/{customer_id}/cloudspaces/{cloudspace_id}/notes/{note_id}][200] "
               "updateCloudspaceNoteOK  &{Success:true}",
               +[](client::CloudAPI& api) -> std::string {
                 auto res = api.Customers.CloudspaceNotes->UpdateCloudspaceNote(
                     cu::NewUpdateCloudspaceNoteParams(), nullptr);
                 return res ? (*res)->Error() : res.error().text();
               }},
           std::pair{
               "[DELETE /customers/{customer_id}/cloudspaces/{cloudspace_id}/notes/{note_id}][200] "
               "deleteCloudspaceNoteOK  &{Success:true}",
               +[](client::CloudAPI& api) -> std::string {
                 auto res = api.Customers.CloudspaceNotes->DeleteCloudspaceNote(
                     cu::NewDeleteCloudspaceNoteParams(), nullptr);
                 return res ? (*res)->Error() : res.error().text();
               }},
       }) {
    // Set again on every pass, ahead of the call made in the next line.
    answer(openapi_test::json(200, R"({"success":true})"));
    EXPECT_EQ(call(api()), text);
  }
}

}  // namespace
}  // namespace area_test
