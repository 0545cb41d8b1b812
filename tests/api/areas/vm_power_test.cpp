// Run state, move and console of a machine: path-only POSTs, the move target sent only when
// set, the move's typed 400, and the console's bare string answer without X-Fields.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/get_virtual_machine_console_parameters.h"
#include "swagger/generated/client/customers/get_virtual_machine_console_responses.h"
#include "swagger/generated/client/customers/move_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/move_virtual_machine_responses.h"
#include "swagger/generated/client/customers/pause_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/pause_virtual_machine_responses.h"
#include "swagger/generated/client/customers/reboot_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/reboot_virtual_machine_responses.h"
#include "swagger/generated/client/customers/reset_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/reset_virtual_machine_responses.h"
#include "swagger/generated/client/customers/resume_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/resume_virtual_machine_responses.h"
#include "swagger/generated/client/customers/vm_power_service.h"
#include "vm_cases.h"

namespace area_test::vm_power_area {
namespace {

using namespace area_test::cases;
using namespace area_test::vm_cases;
namespace cu = client::customers;

using AreaVMPower = AreaClientTest;

// Drives the run-state, move and console calls of one machine from both sides. Requests go first:
// each row is a lambda that receives the client, makes one call and returns its outcome, and the
// row's remaining columns hold the expected verb, path with query, body and X-Fields value.
// Answers then work the other way round: a reply is set with answer() or a table, a call is made
// with null in place of a record, and the resulting text, error type or payload is compared. In
// both directions the reply has to be set before the call that consumes it.
TEST_F(AreaVMPower, Requests) {
  expectRequests({
      {"pause with X-Fields",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMPower->PauseVirtualMachine(
             vm(cu::NewPauseVirtualMachineParams()).WithXFields("success"), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/pause", "", "success"},
      {"resume",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMPower->ResumeVirtualMachine(
             vm(cu::NewResumeVirtualMachineParams()), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/resume"},
      {"reboot, SetDefaults keeping the path",
       [](client::CloudAPI& a) {
         // The expected path still holds c, s and 7 after SetDefaults, so for this operation the
         // call must leave the identifiers alone. If it cleared them, the path would have empty
         // segments and machine 0.
         auto p = vm(cu::NewRebootVirtualMachineParams());
         p.SetDefaults();
         return outcome(a.Customers.VMPower->RebootVirtualMachine(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/reboot"},
      {"reset a machine number 0",
       [](client::CloudAPI& a) {
         // WithVMID(0) comes after vm() and so replaces the 7. Zero is an ordinary number in the
         // path, not a sign of a missing one, and the request goes to vms/0/reset.
         return outcome(a.Customers.VMPower->ResetVirtualMachine(
             vm(cu::NewResetVirtualMachineParams()).WithVMID(0), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/0/reset"},
      {"move to a cloudspace and an address",
       [](client::CloudAPI& a) {
         // The space in "t 2" checks the query escaping: it arrives as t+2, while the dots of the
         // address pass unchanged.
         auto p = vm(cu::NewMoveVirtualMachineParams())
                      .WithTargetCloudspaceID("t 2")
                      .WithTargetIPAddress("10.1.0.9");
         return outcome(a.Customers.VMPower->MoveVirtualMachine(p, nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/vms/7/"
       "move?target_cloudspace_id=t+2&target_ip_address=10.1.0.9"},
      {"move: an empty address is not sent",
       [](client::CloudAPI& a) {
         // A target set to the empty text counts as not set. The query ends after
         // target_cloudspace_id=t, with no bare "target_ip_address=" behind it.
         auto p = vm(cu::NewMoveVirtualMachineParams())
                      .WithTargetCloudspaceID("t")
                      .WithTargetIPAddress("");
         return outcome(a.Customers.VMPower->MoveVirtualMachine(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/move?target_cloudspace_id=t"},
      {"move without a target still goes",
       [](client::CloudAPI& a) {
         // The client does not insist on a target. With neither value set, the URL has no question
         // mark either.
         return outcome(a.Customers.VMPower->MoveVirtualMachine(
             vm(cu::NewMoveVirtualMachineParams()), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/move"},
      {"console: never X-Fields",
       [](client::CloudAPI& a) {
         // The console call decodes its body as a JSON string, so this row sets one itself; an
         // object would end in a decode error, as the answer test shows. The lambda captures
         // nothing, which is why the reply goes through the static AreaClientTest::answer.
         AreaClientTest::answer(openapi_test::json(200, R"("https://console.example/vnc/7")"));
         return outcome(a.Customers.VMPower->GetVirtualMachineConsole(
             vm(cu::NewGetVirtualMachineConsoleParams()), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/console"},
  });
}

TEST_F(AreaVMPower, Answers) {
  const std::string vmPath = kVM;
  // A 400 on the move becomes its own error type, which typedAs checks besides the text. The 404
  // has no type here and falls back to the general API error.
  expectStatuses(
      {{400, Outcome::Typed, "[POST " + vmPath + "/move][400] moveVirtualMachineBadRequest ",
        typedAs<cu::MoveVirtualMachineBadRequest>},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] { return api().Customers.VMPower->MoveVirtualMachine(nullptr, nullptr); });
  // Only the move documents a 400.
  expectStatuses({{400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
                 [&] { return api().Customers.VMPower->PauseVirtualMachine(nullptr, nullptr); });
  expectStatuses({{400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}}, [&] {
    return api().Customers.VMPower->GetVirtualMachineConsole(nullptr, nullptr);
  });

  // The five calls differ in parameter and response types, so each is wrapped in a lambda that
  // returns plain text. The unary plus turns every lambda into a function pointer of one common
  // type; without it each pair would have a type of its own and the braced list could not be
  // looped over.
  for (auto [name, call] : {
           std::pair{"pauseVirtualMachineOK",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMPower->PauseVirtualMachine(nullptr, nullptr);
                       // Both branches yield text, so a failed call shows its error message in the
                       // comparison below instead of dereferencing an empty result.
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"resumeVirtualMachineOK",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMPower->ResumeVirtualMachine(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"rebootVirtualMachineOK",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMPower->RebootVirtualMachine(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"resetVirtualMachineOK",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMPower->ResetVirtualMachine(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"moveVirtualMachineOK",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMPower->MoveVirtualMachine(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
       }) {
    SCOPED_TRACE(name);
    // The path segment is cut from the response name: "pauseVirtualMachineOK" up to
    // "VirtualMachine" leaves "pause". A new row therefore needs a name that starts with its own
    // path segment.
    std::string op = std::string(name).substr(0, std::string(name).find("VirtualMachine"));
    // An empty body with status 200 is still a success, and the model keeps its zero value. That
    // is why the expected text ends in &{Success:false}.
    answer(openapi_test::json(200, ""));
    EXPECT_EQ(call(api()), "[POST " + vmPath + "/" + op + "][200] " + name + "  &{Success:false}");
  }

  const std::string console = "ok: [GET " + vmPath + "/console][200] getVirtualMachineConsoleOK  ";
  // A filled string and an empty body print the same mask, so the printed text does not even tell
  // whether a URL came back.
  const AnswerCase consoles[] = {
      // The URL carries the console's access token: never printed.
      {"a JSON string, printed as the mask", 200, R"("https://console.example/vnc/7?path=a%2Fb")",
       console + "********"},
      {"empty body", 200, "", console + "********"},
      {"an object is not a string", 200, R"({"url":"x"})", "json: ..."},
  };
  checkAnswers(consoles,
               [&] { return api().Customers.VMPower->GetVirtualMachineConsole(nullptr, nullptr); });
  // The mask applies to the printed form only; GetPayload returns the whole string to the caller.
  answer(openapi_test::json(200, R"("wss://console.example/7")"));
  auto r = api().Customers.VMPower->GetVirtualMachineConsole(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload(), "wss://console.example/7");
  // The raw literal keeps its backslashes, so the decoder receives JSON escapes. The payload must
  // come back with real quotes and a real line break.
  answer(openapi_test::json(200, R"("line \"one\"\n")"));
  r = api().Customers.VMPower->GetVirtualMachineConsole(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload(), "line \"one\"\n");
}

}  // namespace
}  // namespace area_test::vm_power_area
