// Templates and notes of a machine: the template name and callback sent only when not empty,
// the "Vm" of the template answer's name, and note bodies sent as set.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_template_from_vm_parameters.h"
#include "swagger/generated/client/customers/create_template_from_vm_responses.h"
#include "swagger/generated/client/customers/create_virtual_machine_note_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_note_responses.h"
#include "swagger/generated/client/customers/delete_virtual_machine_note_parameters.h"
#include "swagger/generated/client/customers/delete_virtual_machine_note_responses.h"
#include "swagger/generated/client/customers/get_virtual_machine_notes_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_notes_responses.h"
#include "swagger/generated/client/customers/update_virtual_machine_note_parameters.h"
#include "swagger/generated/client/customers/update_virtual_machine_note_responses.h"
#include "swagger/generated/client/customers/vm_templates_notes_service.h"
#include "swagger/generated/models/create_template_model.h"
#include "swagger/generated/models/resource_notes.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_notes_note_inputs_struct.h"
#include "vm_cases.h"

namespace area_test::vm_templates_notes_area {
namespace {

using namespace area_test::cases;
using namespace area_test::vm_cases;
namespace cu = client::customers;
using NoteBody = models::TessmarStructsDrelmDataclassesNotesNoteInputsStruct;

using AreaVMTemplatesNotes = AreaClientTest;

// A row names a case, makes one call through the client, and lists the request that must result:
// method, path with query, then the body and the X-Fields value where the row gives them. The ids
// c, s and 7 in the paths come from vm(), which wraps the params before the row adds its own
// settings.
TEST_F(AreaVMTemplatesNotes, Requests) {
  expectRequests({
      {"template with a name and a callback",
       [](client::CloudAPI& a) {
         // The name is set before the callback, yet callback_url comes first in the query, so the
         // order of the setters does not decide the order of the keys. The callback holds its own
         // "?" and "&", which must go out as %3F and %26; otherwise "x=y" would be read as a
         // further parameter of this request. The space in the name becomes "+".
         auto p = vm(cu::NewCreateTemplateFromVMParams())
                      .WithTemplateName("base image")
                      .WithCallbackURL("https://hooks.example/done?id=1&x=y");
         return outcome(a.Customers.VMTemplatesNotes->CreateTemplateFromVM(p, nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/vms/7/"
       "template?callback_url=https%3A%2F%2Fhooks.example%2Fdone%3Fid%3D1%26x%3Dy&template_name="
       "base+image"},
      {"template: an empty callback and an empty name are not sent",
       [](client::CloudAPI& a) {
         // The callback is set to an empty string and the name is not set at all; both must leave
         // the path without a "?". X-Fields travels apart from the query, so the row fills the
         // body place with "" to reach the expected "image_id".
         auto p =
             vm(cu::NewCreateTemplateFromVMParams()).WithCallbackURL("").WithXFields("image_id");
         return outcome(a.Customers.VMTemplatesNotes->CreateTemplateFromVM(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/template", "", "image_id"},
      {"notes",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMTemplatesNotes->GetVirtualMachineNotes(
             vm(cu::NewGetVirtualMachineNotesParams()), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/notes"},
      {"add a note without a body",
       [](client::CloudAPI& a) {
         // A params object with no payload is allowed: the row expects a plain POST with no body
         // text, unlike the next row, where an empty note object still produces JSON.
         return outcome(a.Customers.VMTemplatesNotes->CreateVirtualMachineNote(
             vm(cu::NewCreateVirtualMachineNoteParams()), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/notes"},
      {"add a note with nothing set: null members, not refused",
       [](client::CloudAPI& a) {
         // Both members stay unset here, and they are written as null instead of being left out.
         // The newline after the closing brace belongs to the body that is sent.
         auto p =
             vm(cu::NewCreateVirtualMachineNoteParams()).WithPayload(std::make_shared<NoteBody>());
         return outcome(a.Customers.VMTemplatesNotes->CreateVirtualMachineNote(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/notes",
       "{\"content\":null,\"title\":null}\n"},
      {"change a note, its id one path segment, SetDefaults keeping it",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<NoteBody>();
         body->Title = "patch <b>";
         body->Content = "";
         // Left as it is, the slash in "n/1" would split the id into two path segments, so it has
         // to be sent as %2F.
         auto p = vm(cu::NewUpdateVirtualMachineNoteParams()).WithNoteID("n/1").WithPayload(body);
         // Called after the setters on purpose: if it reset anything, the note id would be missing
         // from the path or the body would be gone.
         p.SetDefaults();
         return outcome(a.Customers.VMTemplatesNotes->UpdateVirtualMachineNote(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/notes/n%2F1",
       "{\"content\":\"\",\"title\":\"patch <b>\"}\n"},
      {"change a note without a body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMTemplatesNotes->UpdateVirtualMachineNote(
             vm(cu::NewUpdateVirtualMachineNoteParams()).WithNoteID("n1"), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/notes/n1"},
      {"delete a note",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMTemplatesNotes->DeleteVirtualMachineNote(
             vm(cu::NewDeleteVirtualMachineNoteParams()).WithNoteID("n1"), nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/7/notes/n1"},
  });
}

// These calls pass null params, because just the handling of the answer is under test. The
// expected texts therefore show the route with placeholders such as {note_id}, not with real ids.
TEST_F(AreaVMTemplatesNotes, Answers) {
  const std::string vmPath = kVM;
  // A missing image_id decodes to 0, so a caller cannot tell it from an id of zero. The text "301"
  // is not converted to a number; it ends in a JSON error.
  const AnswerCase templates[] = {
      {"image id", 200, R"({"image_id":301})",
       "ok: [POST " + vmPath + "/template][200] createTemplateFromVmOK  &{ImageID:301}"},
      {"no image id", 200, "{}",
       "ok: [POST " + vmPath + "/template][200] createTemplateFromVmOK  &{ImageID:0}"},
      {"image id as text", 200, R"({"image_id":"301"})", "json: ..."},
  };
  checkAnswers(templates, [&] {
    return api().Customers.VMTemplatesNotes->CreateTemplateFromVM(nullptr, nullptr);
  });
  // Other 2xx statuses do not pass as success: 201 and 204 both end as API errors, even though the
  // server did not report a failure.
  expectStatuses(
      {{201, Outcome::APIError, apiErrorText("201 Created", 201)},
       {204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.VMTemplatesNotes->CreateTemplateFromVM(nullptr, nullptr); });
  expectStatuses({{201, Outcome::APIError, apiErrorText("201 Created", 201)}}, [&] {
    return api().Customers.VMTemplatesNotes->CreateVirtualMachineNote(nullptr, nullptr);
  });

  // A null entry in the list is accepted, and creation_time may have a fraction. The result holds
  // pointers, which print as addresses that differ between runs, so the expected text breaks off
  // after "[0x".
  const AnswerCase notes[] = {
      {"notes", 200, R"({"result":[{"id":"n1","title":"t","creation_time":1.5},null]})",
       "ok: [GET " + vmPath + "/notes][200] getVirtualMachineNotesOK  &{Result:[0x..."},
      {"a title that is a number", 200, R"({"result":[{"title":1}]})", "json: ..."},
  };
  checkAnswers(notes, [&] {
    return api().Customers.VMTemplatesNotes->GetVirtualMachineNotes(nullptr, nullptr);
  });

  // The three calls return different response types, so each lambda reduces its result to a
  // string. The unary + turns a lambda into a plain function pointer; without it the pairs would
  // have three different types and could not share one braced list.
  for (auto [text, call] : {
           std::pair{"[POST " + vmPath + "/notes][200] createVirtualMachineNoteOK  &{Success:true}",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r =
                           a.Customers.VMTemplatesNotes->CreateVirtualMachineNote(nullptr, nullptr);
                       // A failed call yields its error text, so the comparison below fails with a
                       // readable message instead of dereferencing an empty result.
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"[PUT " + vmPath +
                         "/notes/{note_id}][200] updateVirtualMachineNoteOK  &{Success:true}",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r =
                           a.Customers.VMTemplatesNotes->UpdateVirtualMachineNote(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"[DELETE " + vmPath +
                         "/notes/{note_id}][200] deleteVirtualMachineNoteOK  &{Success:true}",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r =
                           a.Customers.VMTemplatesNotes->DeleteVirtualMachineNote(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
       }) {
    // The answer has to be in place before the call, which reads it while it runs.
    answer(openapi_test::json(200, R"({"success":true})"));
    EXPECT_EQ(call(api()), text);
  }
}

// Zero stands for "no image" in both directions: "{}" decodes to 0, and an id of 0 is left out
// when written. A negative id such as -3 passes through unchanged, so no range is enforced here.
TEST(AreaVMTemplatesNotesModels, TemplateImage) {
  EXPECT_EQ(decoded<models::CreateTemplateModel>("{}").ImageID, 0);
  EXPECT_EQ(marshalled(models::CreateTemplateModel{}), "{}");
  EXPECT_EQ(marshalled(decoded<models::CreateTemplateModel>(R"({"image_id":-3})")),
            R"({"image_id":-3})");
}

}  // namespace
}  // namespace area_test::vm_templates_notes_area
