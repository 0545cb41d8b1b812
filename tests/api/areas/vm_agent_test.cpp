// Guest agent of a machine: the switch-off body that is an empty object, commands and file
// writes sent as set (unset members as null), the file path and size in the query with a seek
// that only SetDefaults puts in, and the result models.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/change_agent_status_parameters.h"
#include "swagger/generated/client/customers/change_agent_status_responses.h"
#include "swagger/generated/client/customers/compliance_scan_parameters.h"
#include "swagger/generated/client/customers/compliance_scan_responses.h"
#include "swagger/generated/client/customers/delete_file_parameters.h"
#include "swagger/generated/client/customers/delete_file_responses.h"
#include "swagger/generated/client/customers/execute_command_parameters.h"
#include "swagger/generated/client/customers/execute_command_responses.h"
#include "swagger/generated/client/customers/get_agent_status_parameters.h"
#include "swagger/generated/client/customers/get_agent_status_responses.h"
#include "swagger/generated/client/customers/read_file_parameters.h"
#include "swagger/generated/client/customers/read_file_responses.h"
#include "swagger/generated/client/customers/vm_agent_service.h"
#include "swagger/generated/client/customers/write_file_parameters.h"
#include "swagger/generated/client/customers/write_file_responses.h"
#include "swagger/generated/models/change_agent_status.h"
#include "swagger/generated/models/get_agent_status.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_vmvm_write_file_struct.h"
#include "swagger/generated/models/vm_command_model.h"
#include "swagger/generated/models/vm_execute_model.h"
#include "swagger/generated/models/vm_read_file_model.h"
#include "vm_cases.h"

namespace area_test::vm_agent_area {
namespace {

using namespace area_test::cases;
using namespace area_test::vm_cases;
namespace cu = client::customers;
using WriteBody = models::TessmarStructsDrelmDataclassesVMVMWriteFileStruct;

using AreaVMAgent = AreaClientTest;

// The file path that writing, reading and deleting share, with the machine ID 7 that vm() fills
// in. The method and the query tell the operations apart.
constexpr const char* kFile = "/api/1/customers/c/cloudspaces/s/vms/7/file";

// Builds the body for switching the agent. A fresh object is made on each call, so no case can
// change the body of another.
std::shared_ptr<models::ChangeAgentStatus> enabled(bool on) {
  auto b = std::make_shared<models::ChangeAgentStatus>();
  b->Enabled = on;
  return b;
}

TEST_F(AreaVMAgent, Requests) {
  expectRequests({
      {"agent status",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMAgent->GetAgentStatus(
             vm(cu::NewGetAgentStatusParams()).WithXFields("status"), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/agent", "", "status"},
      {"switch the agent off: an empty object",
       [](client::CloudAPI& a) {
         // False is left out when this body is written, so switching off sends "{}". The server
         // has to read an empty object as "off", and a member never set looks the same on the
         // wire.
         return outcome(a.Customers.VMAgent->ChangeAgentStatus(
             vm(cu::NewChangeAgentStatusParams()).WithPayload(enabled(false)), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/agent", "{}\n"},
      {"switch the agent on",
       [](client::CloudAPI& a) {
         // Only true is written out, which makes it the one value of "enabled" that is ever
         // visible in the body.
         return outcome(a.Customers.VMAgent->ChangeAgentStatus(
             vm(cu::NewChangeAgentStatusParams()).WithPayload(enabled(true)), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/agent", "{\"enabled\":true}\n"},
      {"change without a body",
       [](client::CloudAPI& a) {
         // Without a payload nothing is sent, not even "{}". This matters because "{}" is the body
         // that switches the agent off.
         return outcome(
             a.Customers.VMAgent->ChangeAgentStatus(vm(cu::NewChangeAgentStatusParams()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/agent"},
      {"a command without arguments: args null",
       [](client::CloudAPI& a) {
         // Args is never set, so it is written as null instead of being left out or turned into an
         // empty list.
         auto body = std::make_shared<models::VMExecuteModel>();
         body->Command = "uptime";
         return outcome(a.Customers.VMAgent->ExecuteCommand(
             vm(cu::NewExecuteCommandParams()).WithPayload(body), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/exec",
       "{\"args\":null,\"command\":\"uptime\"}\n"},
      {"a command with arguments, passed through as they are",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<models::VMExecuteModel>();
         body->Command = "ls";
         body->Args = std::vector<std::string>{"-la", "/srv/a b", "; rm -rf /", "<&>"};
         return outcome(a.Customers.VMAgent->ExecuteCommand(
             vm(cu::NewExecuteCommandParams()).WithPayload(body), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/exec",
       "{\"args\":[\"-la\",\"/srv/a b\",\"; rm -rf /\",\"<&>\"],\"command\":\"ls\"}\n"},
      {"a command never set: null, not refused",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<models::VMExecuteModel>();
         // A list that was set but is empty is written as [], unlike the null of an unset one. The
         // missing command is written as null and the request still goes out, though validating
         // the same model would report "command" as required.
         body->Args = std::vector<std::string>{};
         return outcome(a.Customers.VMAgent->ExecuteCommand(
             vm(cu::NewExecuteCommandParams()).WithPayload(body), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/exec", "{\"args\":[],\"command\":null}\n"},
      {"command without a body",
       [](client::CloudAPI& a) {
         return outcome(
             a.Customers.VMAgent->ExecuteCommand(vm(cu::NewExecuteCommandParams()), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/exec"},
      {"read: the path escaped, size 0 still sent, no seek unless set",
       [](client::CloudAPI& a) {
         // In the query "/" becomes %2F, the space a plus, "&" %26 and "=" %3D. Without that,
         // "&c=1" would be read as a second parameter. The size is sent as 0 although it was never
         // set, while an unset seek is left out.
         return outcome(a.Customers.VMAgent->ReadFile(
             vm(cu::NewReadFileParams()).WithFilepath("/var/log/a b&c=1"), nullptr));
       },
       "GET",
       "/api/1/customers/c/cloudspaces/s/vms/7/file?filepath=%2Fvar%2Flog%2Fa+b%26c%3D1&size=0"},
      {"read: an empty path is not sent, a seek is",
       [](client::CloudAPI& a) {
         // The empty path is dropped from the query, so this read goes out without naming a file.
         // The seek and the size do not depend on it and are still sent.
         return outcome(a.Customers.VMAgent->ReadFile(
             vm(cu::NewReadFileParams()).WithFilepath("").WithSeek(4096).WithSize(512), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/file?seek=4096&size=512"},
      {"read after SetDefaults: seek 0, the rest cleared",
       [](client::CloudAPI& a) {
         auto p = vm(cu::NewReadFileParams())
                      .WithFilepath("/etc/hosts")
                      .WithSize(10)
                      .WithXFields("result");
         // Replaces the record and does not just fill gaps: the path, the size of 10, X-Fields and
         // the IDs are lost, and the machine ID falls back to 0. Seek appears now because the
         // default sets it to 0. To keep the values, install the defaults first and set the rest
         // afterwards.
         p.SetDefaults();
         return outcome(a.Customers.VMAgent->ReadFile(p, nullptr));
       },
       "GET", "/api/1/customers//cloudspaces//vms/0/file?seek=0&size=0"},
      {"write: append false and empty content are sent",
       [](client::CloudAPI& a) {
         // False and the empty text were set, so they are written as they are. The body that
         // switches the agent behaves differently, as it drops a false.
         auto body = std::make_shared<WriteBody>();
         body->Append = false;
         body->Content = "";
         body->Filepath = "/etc/motd";
         return outcome(a.Customers.VMAgent->WriteFile(
             vm(cu::NewWriteFileParams()).WithPayload(body), nullptr));
       },
       "POST", kFile, "{\"append\":false,\"content\":\"\",\"filepath\":\"/etc/motd\"}\n"},
      {"write with nothing set: every member null",
       [](client::CloudAPI& a) {
         // Members never set are written as null and the request is not held back, so a check for
         // required members is up to the caller.
         return outcome(a.Customers.VMAgent->WriteFile(
             vm(cu::NewWriteFileParams()).WithPayload(std::make_shared<WriteBody>()), nullptr));
       },
       "POST", kFile, "{\"append\":null,\"content\":null,\"filepath\":null}\n"},
      {"write without a body",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMAgent->WriteFile(vm(cu::NewWriteFileParams()), nullptr));
       },
       "POST", kFile},
      {"delete a file",
       [](client::CloudAPI& a) {
         // The file path travels as a query value and not as path segments, so its slashes are
         // escaped as %2F.
         return outcome(a.Customers.VMAgent->DeleteFile(
             vm(cu::NewDeleteFileParams()).WithFilepath("/tmp/x"), nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/7/file?filepath=%2Ftmp%2Fx"},
      {"delete with an empty path: no query",
       [](client::CloudAPI& a) {
         // The file path was never set and counts as empty, which removes the query. The request
         // then targets the bare file address and names no file.
         return outcome(a.Customers.VMAgent->DeleteFile(vm(cu::NewDeleteFileParams()), nullptr));
       },
       "DELETE", kFile},
      {"compliance scan",
       [](client::CloudAPI& a) {
         auto p = vm(cu::NewComplianceScanParams());
         // This SetDefaults keeps the IDs and adds nothing to the query, in contrast to the one of
         // ReadFile.
         p.SetDefaults();
         return outcome(a.Customers.VMAgent->ComplianceScan(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/compliance-scan"},
  });
}

TEST_F(AreaVMAgent, Answers) {
  // A std::string copy, so that the suffixes of the routes can be joined to it with +.
  const std::string vmPath = kVM;
  // The status is text, so a boolean is a decode error and is not converted to "true".
  const AnswerCase status[] = {
      {"status", 200, R"({"status":"RUNNING"})",
       "ok: [GET " + vmPath + "/agent][200] getAgentStatusOK  &{Status:RUNNING}"},
      {"status a flag", 200, R"({"status":true})", "json: ..."},
  };
  checkAnswers(status, [&] { return api().Customers.VMAgent->GetAgentStatus(nullptr, nullptr); });
  // The output of a command is printed as a fixed mask. An empty body prints the same mask, so the
  // text does not reveal whether there was a result. The 403 differs: its body, "no agent",
  // appears in the error text as it came.
  const AnswerCase executed[] = {
      {"result", 200, R"({"result":" 10:01:02 up 3 days"})",
       "ok: [POST " + vmPath + "/exec][200] executeCommandOK  &{Result:********}"},
      {"empty body", 200, "",
       "ok: [POST " + vmPath + "/exec][200] executeCommandOK  &{Result:********}"},
      {"a refused command is the API error", 403, "no agent",
       "unexpected response: 403 Forbidden: no agent (status 403): {}"},
  };
  checkAnswers(executed, [&] { return api().Customers.VMAgent->ExecuteCommand(nullptr, nullptr); });
  // File content is masked in the printed answer in the same way, so code that needs it has to
  // read it from the payload. A list in place of text fails to decode.
  const AnswerCase read[] = {
      {"content", 200, R"({"result":"127.0.0.1 localhost\n"})",
       "ok: [GET " + vmPath + "/file][200] readFileOK  &{Result:********}"},
      {"content not text", 200, R"({"result":["a"]})", "json: ..."},
  };
  checkAnswers(read, [&] { return api().Customers.VMAgent->ReadFile(nullptr, nullptr); });

  // The plus before each lambda turns it into a plain function pointer. Each lambda has a type of
  // its own, so without the plus the pairs would differ in type and could not share one
  // initializer list. Nothing can be captured for the same reason, so the client is passed in as
  // an argument.
  for (auto [text, call] : {
           std::pair{"[PUT " + vmPath + "/agent][200] changeAgentStatusOK  &{Success:true}",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMAgent->ChangeAgentStatus(nullptr, nullptr);
                       // Error() is the printed form of the answer and is used here on a
                       // successful one. If the call fails, the error's text is returned instead,
                       // so the comparison below shows what went wrong.
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"[POST " + vmPath + "/file][200] writeFileOK  &{Success:true}",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMAgent->WriteFile(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"[DELETE " + vmPath + "/file][200] deleteFileOK  &{Success:true}",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMAgent->DeleteFile(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
           std::pair{"[POST " + vmPath + "/compliance-scan][200] complianceScanOK  &{Success:true}",
                     +[](client::CloudAPI& a) -> std::string {
                       auto r = a.Customers.VMAgent->ComplianceScan(nullptr, nullptr);
                       return r ? (*r)->Error() : r.error().text();
                     }},
       }) {
    // Set again in each pass, before the call that receives it. The four answers share one body,
    // so only the route and the answer name differ in the expected texts.
    answer(openapi_test::json(200, R"({"success":true})"));
    EXPECT_EQ(call(api()), text);
  }
}

TEST(AreaVMAgentModels, RequiredMembersAndEmptyForms) {
  // A command without arguments is valid, although it is sent with "args":null. The reverse,
  // arguments without a command, is reported.
  EXPECT_EQ(validation(decoded<models::VMExecuteModel>(R"({"command":"uptime"})")), "ok");
  EXPECT_EQ(validation(decoded<models::VMExecuteModel>(R"({"args":["x"]})")),
            failureList({required("command")}));
  // False and the empty text satisfy the required check, so emptying a file or overwriting it
  // passes. Only members without any value are reported, as the next check shows for all three.
  EXPECT_EQ(validation(decoded<WriteBody>(R"({"append":false,"content":"","filepath":"/f"})")),
            "ok");
  EXPECT_EQ(validation(WriteBody{}),
            failureList({required("append"), required("content"), required("filepath")}));
  // Empty members are left out of these four models, in contrast to the command and write bodies,
  // which write unset members as null.
  EXPECT_EQ(marshalled(models::ChangeAgentStatus{}), "{}");
  EXPECT_EQ(marshalled(models::GetAgentStatus{}), "{}");
  EXPECT_EQ(marshalled(models::VMCommandModel{}), "{}");
  EXPECT_EQ(marshalled(models::VMReadFileModel{}), "{}");
  // "enabled" is not a required member, so a body in which it was never set validates although it
  // is written as "{}", the same as switching off.
  EXPECT_EQ(validation(models::ChangeAgentStatus{}), "ok");
}

}  // namespace
}  // namespace area_test::vm_agent_area
