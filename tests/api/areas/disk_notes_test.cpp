// Notes on a disk: a body only when set, an absent title sent as null rather than refused, the
// note id one path segment, and an empty list answer that is no error.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_disk_note_parameters.h"
#include "swagger/generated/client/customers/create_disk_note_responses.h"
#include "swagger/generated/client/customers/delete_disk_note_parameters.h"
#include "swagger/generated/client/customers/delete_disk_note_responses.h"
#include "swagger/generated/client/customers/disk_notes_service.h"
#include "swagger/generated/client/customers/get_disk_notes_parameters.h"
#include "swagger/generated/client/customers/get_disk_notes_responses.h"
#include "swagger/generated/client/customers/update_disk_note_parameters.h"
#include "swagger/generated/client/customers/update_disk_note_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_notes_note_inputs_struct.h"

namespace area_test::disk_notes_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaDiskNotes = AreaClientTest;
using Note = models::TessmarStructsDrelmDataclassesNotesNoteInputsStruct;

TEST_F(AreaDiskNotes, Requests) {
  expectRequests({
      {"create without a body",
       [](client::CloudAPI& a) {
         // No payload is set, so the POST is expected without a body, not with "null" or an empty
         // object. Disk id 0 is an ordinary path value here.
         auto p = cu::NewCreateDiskNoteParams().WithCustomerID("c").WithLocation("l").WithDiskID(0);
         return outcome(a.Customers.DiskNotes->CreateDiskNote(p, nullptr));
       },
       "POST", "/api/1/customers/c/locations/l/disks/0/notes"},
      {"create: an absent title goes out as null",
       [](client::CloudAPI& a) {
         // Title is left unset. The client does not refuse the note but writes "title":null and
         // leaves the decision to the server.
         auto note = std::make_shared<Note>();
         note->Content = "a<b>&c";
         auto p = cu::NewCreateDiskNoteParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithPayload(note);
         return outcome(a.Customers.DiskNotes->CreateDiskNote(p, nullptr));
       },
       "POST", "/api/1/customers/c/locations/l/disks/5/notes",
       "{\"content\":\"a<b>&c\",\"title\":null}\n"},
      {"list",
       [](client::CloudAPI& a) {
         auto p = cu::NewGetDiskNotesParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithXFields("title");
         return outcome(a.Customers.DiskNotes->GetDiskNotes(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/disks/5/notes", "", "title"},
      {"update: the note id escaped as one segment, the body",
       [](client::CloudAPI& a) {
         // The empty content is still written as "", so an update can send an empty text; it is
         // not dropped like an empty query value.
         auto note = std::make_shared<Note>();
         note->Content = "";
         note->Title = "t";
         // The slash in "n/1" becomes %2F. Unescaped it would split the id into two path segments
         // and address another resource.
         auto p = cu::NewUpdateDiskNoteParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithNoteID("n/1")
                      .WithPayload(note)
                      .WithDefaults();  // no defaults: nothing is lost
         return outcome(a.Customers.DiskNotes->UpdateDiskNote(p, nullptr));
       },
       "PUT", "/api/1/customers/c/locations/l/disks/5/notes/n%2F1",
       "{\"content\":\"\",\"title\":\"t\"}\n"},
      {"update without a body",
       [](client::CloudAPI& a) {
         // As with create, a record without a payload still sends its request, here a PUT with an
         // empty body.
         auto p = cu::NewUpdateDiskNoteParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(5)
                      .WithNoteID("n");
         return outcome(a.Customers.DiskNotes->UpdateDiskNote(p, nullptr));
       },
       "PUT", "/api/1/customers/c/locations/l/disks/5/notes/n"},
      {"delete",
       [](client::CloudAPI& a) {
         // Nothing checks the disk id for its sign: -1 goes into the path as it is.
         auto p = cu::NewDeleteDiskNoteParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithDiskID(-1)
                      .WithNoteID("n");
         return outcome(a.Customers.DiskNotes->DeleteDiskNote(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/locations/l/disks/-1/notes/n"},
  });
}

TEST_F(AreaDiskNotes, Answers) {
  // List and create share this pattern and differ only in the method. Update and delete append
  // "/{note_id}" to it in their expected texts.
  const std::string notes = "/customers/{customer_id}/locations/{location}/disks/{disk_id}/notes";
  // An empty body gives a payload with an empty result and no error. With one note the expected
  // text stops after "0x", since entries are printed as addresses that change from run to run. A
  // creation time may have a fraction, as in 1.5, but "now" makes the whole answer fail.
  const AnswerCase list[] = {
      {"empty body: no list, no error", 200, "",
       "ok: [GET " + notes + "][200] getDiskNotesOK  &{Result:[]}"},
      {"a note", 200, R"({"result":[{"id":"n1","title":"t","creation_time":1.5}]})",
       "ok: [GET " + notes + "][200] getDiskNotesOK  &{Result:[0x..."},
      {"a creation time as text", 200, R"({"result":[{"creation_time":"now"}]})", "json: ..."},
      {"404", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(list, [&] { return api().Customers.DiskNotes->GetDiskNotes(nullptr, nullptr); });

  // The record is null, so no title or content is given, and the call still goes through to the
  // server's answer. The empty 403 body explains the two blanks before "(status 403)".
  const AnswerCase changes[] = {
      {"created", 200, R"({"success":true})",
       "ok: [POST " + notes + "][200] createDiskNoteOK  &{Success:true}"},
      {"403", 403, "", "unexpected response: 403 Forbidden:  (status 403): {}"},
  };
  checkAnswers(changes,
               [&] { return api().Customers.DiskNotes->CreateDiskNote(nullptr, nullptr); });
  // An answer of {} decodes without complaint and shows Success:false. In this text a missing flag
  // cannot be told from one that was sent as false.
  const AnswerCase update[] = {
      {"updated", 200, "{}",
       "ok: [PUT " + notes + "/{note_id}][200] updateDiskNoteOK  &{Success:false}"},
  };
  checkAnswers(update, [&] { return api().Customers.DiskNotes->UpdateDiskNote(nullptr, nullptr); });
  // Only 200 is a typed answer. For a 400 the body "bad" is carried into the error text, between
  // the status line and the status number.
  const AnswerCase del[] = {
      {"deleted", 200, R"({"success":true})",
       "ok: [DELETE " + notes + "/{note_id}][200] deleteDiskNoteOK  &{Success:true}"},
      {"400", 400, "bad", "unexpected response: 400 Bad Request: bad (status 400): {}"},
  };
  checkAnswers(del, [&] { return api().Customers.DiskNotes->DeleteDiskNote(nullptr, nullptr); });
}

}  // namespace
}  // namespace area_test::disk_notes_area
