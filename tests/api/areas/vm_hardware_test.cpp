// Virtual hardware of a machine: path-only TPM, topology read and pinning requests, boot type
// and graphics sent only when not empty, a boot disk sent whenever set, the topology body with
// its three required counts, and the answer names re-cased from the upper-case operation IDs.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/add_tpm_parameters.h"
#include "swagger/generated/client/customers/add_tpm_responses.h"
#include "swagger/generated/client/customers/get_cpu_topology_parameters.h"
#include "swagger/generated/client/customers/get_cpu_topology_responses.h"
#include "swagger/generated/client/customers/pin_cpus_parameters.h"
#include "swagger/generated/client/customers/pin_cpus_responses.h"
#include "swagger/generated/client/customers/remove_tpm_parameters.h"
#include "swagger/generated/client/customers/remove_tpm_responses.h"
#include "swagger/generated/client/customers/set_boot_disk_parameters.h"
#include "swagger/generated/client/customers/set_boot_disk_responses.h"
#include "swagger/generated/client/customers/set_boot_type_parameters.h"
#include "swagger/generated/client/customers/set_boot_type_responses.h"
#include "swagger/generated/client/customers/set_cpu_topology_parameters.h"
#include "swagger/generated/client/customers/set_cpu_topology_responses.h"
#include "swagger/generated/client/customers/set_vm_graphics_parameters.h"
#include "swagger/generated/client/customers/set_vm_graphics_responses.h"
#include "swagger/generated/client/customers/unpin_cpus_parameters.h"
#include "swagger/generated/client/customers/unpin_cpus_responses.h"
#include "swagger/generated/client/customers/vm_hardware_service.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_cpu_topology_cpu_topology_struct.h"
#include "vm_cases.h"

namespace area_test::vm_hardware_area {
namespace {

using namespace area_test::cases;
using namespace area_test::vm_cases;
namespace cu = client::customers;
using Topology = models::TessmarStructsDrelmDataclassesCPUTopologyCPUTopologyStruct;

using AreaVMHardware = AreaClientTest;

// Each row gives a label, a call, the expected HTTP method and the expected path with its query.
// An optional fifth text is the body and a sixth is the X-Fields value. Wherever vm() fills the
// record, the path shows customer c, cloudspace s and machine 7. The alias AreaVMHardware gives
// these tests their own suite name on the shared AreaClientTest fixture.
TEST_F(AreaVMHardware, Requests) {
  expectRequests({
      {"add a TPM",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMHardware->AddTPM(vm(cu::NewAddTPMParams()), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/tpm"},
      {"remove the TPM",
       [](client::CloudAPI& a) {
         // The row for this call needs its empty fifth text: without that placeholder "success"
         // would be taken as the expected body instead of the X-Fields value.
         return outcome(a.Customers.VMHardware->RemoveTPM(
             vm(cu::NewRemoveTPMParams()).WithXFields("success"), nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/7/tpm", "", "success"},
      {"read the topology",
       [](client::CloudAPI& a) {
         return outcome(
             a.Customers.VMHardware->GetCPUTopology(vm(cu::NewGetCPUTopologyParams()), nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/cpu-topology"},
      {"pin",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMHardware->PinCPUS(vm(cu::NewPinCPUSParams()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/pin-cpus"},
      {"unpin, SetDefaults keeping the path",
       [](client::CloudAPI& a) {
         // The record is held in a variable because SetDefaults changes it in place. The expected
         // path still has c, s and 7, so calling it last is harmless for this record, unlike the
         // licence paging record, which loses its path.
         auto p = vm(cu::NewUnpinCPUSParams());
         p.SetDefaults();
         return outcome(a.Customers.VMHardware->UnpinCPUS(p, nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/unpin-cpus"},
      {"topology without a body",
       [](client::CloudAPI& a) {
         // With no payload set the PUT still goes out; a missing topology is not an error on the
         // client side.
         return outcome(
             a.Customers.VMHardware->SetCPUTopology(vm(cu::NewSetCPUTopologyParams()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/cpu-topology"},
      {"topology without threads: null, not refused",
       [](client::CloudAPI& a) {
         // Threads is deliberately never set. In the expected body the set zero stays a number,
         // "cores":0, while the unset count is written as null. The request is sent although
         // validation would report threads as missing, so a caller who wants that check must run
         // it. The closing line break is part of the compared body.
         auto body = std::make_shared<Topology>();
         body->Sockets = 1;
         body->Cores = 0;
         return outcome(a.Customers.VMHardware->SetCPUTopology(
             vm(cu::NewSetCPUTopologyParams()).WithPayload(body), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/cpu-topology",
       "{\"cores\":0,\"sockets\":1,\"threads\":null}\n"},
      {"boot type sent as given",
       [](client::CloudAPI& a) {
         // The value is not checked against a list of boot types; only query encoding touches it,
         // turning the space in "UEFI secure" into a plus sign.
         return outcome(a.Customers.VMHardware->SetBootType(
             vm(cu::NewSetBootTypeParams()).WithBootType("UEFI secure"), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/boot-type?boot_type=UEFI+secure"},
      {"an empty boot type is not sent",
       [](client::CloudAPI& a) {
         // The text was never set and so is empty. The whole parameter disappears, question mark
         // included, rather than going out as "boot_type=" with nothing after it.
         return outcome(
             a.Customers.VMHardware->SetBootType(vm(cu::NewSetBootTypeParams()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/boot-type"},
      {"boot disk not set: none sent",
       [](client::CloudAPI& a) {
         // For the disk ID, being set decides and not the value: this row sets nothing and gets no
         // query, while the next one sets 0 and gets disk_id=0. Testing for non-zero instead would
         // make disk 0 impossible to choose.
         return outcome(
             a.Customers.VMHardware->SetBootDisk(vm(cu::NewSetBootDiskParams()), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/boot-disk"},
      {"boot disk 0 is sent",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMHardware->SetBootDisk(
             vm(cu::NewSetBootDiskParams()).WithDiskID(0), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/boot-disk?disk_id=0"},
      {"graphics",
       [](client::CloudAPI& a) {
         return outcome(a.Customers.VMHardware->SetVMGraphics(
             vm(cu::NewSetVMGraphicsParams()).WithGraphics("vga"), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/graphics?graphics=vga"},
      {"empty graphics are not sent",
       [](client::CloudAPI& a) {
         // An explicit empty text behaves like one that was never set, so a caller cannot use ""
         // to clear the graphics through this request.
         return outcome(a.Customers.VMHardware->SetVMGraphics(
             vm(cu::NewSetVMGraphicsParams()).WithGraphics(""), nullptr));
       },
       "PUT", "/api/1/customers/c/cloudspaces/s/vms/7/graphics"},
  });
}

// Runs in three stages: the printed name of the eight flag answers, then the topology answer with
// its optional counts, then error statuses. Each stage sets up its own answers before calling.
TEST_F(AreaVMHardware, Answers) {
  const std::string vmPath = kVM;
  // The two leading spaces belong to the expected text: they stand between the answer name and the
  // printed value, as in "addTPMOK  &{Success:true}".
  const std::string success = "  &{Success:true}", changed = "  &{Changed:true}";
  using Call = std::string (*)(client::CloudAPI&);
  // A plain function pointer accepts only lambdas without captures, so each one gets the client as
  // its argument. The lambda's deduced return type must also be exactly std::string for the
  // conversion to compile.
  struct NameCase {
    std::string text;
    Call call;
  };
  // The path here is the template with its placeholders, not the filled-in path of a request. The
  // names differ in case from the methods: PinCPUS answers as pinCpuSOK and SetVMGraphics as
  // setVmGraphicsOK, while AddTPM keeps its capitals in addTPMOK.
  const NameCase names[] = {
      {"[POST " + vmPath + "/tpm][200] addTPMOK" + success,
       [](client::CloudAPI& a) {
         // Null parameters are enough because only the answer is compared. Error() is called here
         // on a successful answer, where it gives the descriptive text; if the call fails, the
         // error text is returned instead, so the mismatch shows the reason.
         auto r = a.Customers.VMHardware->AddTPM(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
      {"[DELETE " + vmPath + "/tpm][200] removeTPMOK" + success,
       [](client::CloudAPI& a) {
         auto r = a.Customers.VMHardware->RemoveTPM(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
      {"[PUT " + vmPath + "/cpu-topology][200] setCpuTopologyOK" + success,
       [](client::CloudAPI& a) {
         auto r = a.Customers.VMHardware->SetCPUTopology(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
      {"[PUT " + vmPath + "/pin-cpus][200] pinCpuSOK" + changed,
       [](client::CloudAPI& a) {
         auto r = a.Customers.VMHardware->PinCPUS(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
      {"[PUT " + vmPath + "/unpin-cpus][200] unpinCpuSOK" + changed,
       [](client::CloudAPI& a) {
         auto r = a.Customers.VMHardware->UnpinCPUS(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
      {"[PUT " + vmPath + "/boot-type][200] setBootTypeOK" + changed,
       [](client::CloudAPI& a) {
         auto r = a.Customers.VMHardware->SetBootType(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
      {"[PUT " + vmPath + "/boot-disk][200] setBootDiskOK" + success,
       [](client::CloudAPI& a) {
         auto r = a.Customers.VMHardware->SetBootDisk(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
      {"[PUT " + vmPath + "/graphics][200] setVmGraphicsOK" + success,
       [](client::CloudAPI& a) {
         auto r = a.Customers.VMHardware->SetVMGraphics(nullptr, nullptr);
         return r ? (*r)->Error() : r.error().text();
       }},
  };
  for (const auto& c : names) {
    // One body serves all eight calls: it holds both flags, and each expected text shows only the
    // one its answer type has. The answer must be set before the call that reads it.
    answer(openapi_test::json(200, R"({"changed":true,"success":true})"));
    EXPECT_EQ(c.call(api()), c.text);
  }

  // The counts print as addresses, which cannot be written down beforehand, so the first expected
  // text stops after "0x". In the second case 1.5 does not fit an integer count and gives a JSON
  // error; it is not rounded to 1 or 2.
  const AnswerCase topology[] = {
      {"the re-cased name", 200, R"({"cores":4,"sockets":1,"threads":2})",
       "ok: [GET " + vmPath + "/cpu-topology][200] getCpuTopologyOK  &{Cores:0x..."},
      {"a count with a fraction", 200, R"({"cores":1.5})", "json: ..."},
  };
  checkAnswers(topology,
               [&] { return api().Customers.VMHardware->GetCPUTopology(nullptr, nullptr); });
  // The reader does not validate: a count left out is simply absent.
  answer(openapi_test::json(200, R"({"sockets":2,"threads":0})"));
  auto r = api().Customers.VMHardware->GetCPUTopology(nullptr, nullptr);
  // ASSERT leaves the test on failure, which matters because the next lines dereference r.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE((*r)->GetPayload()->Cores.has_value());
  // Comparing with a filled optional tests two things at once: the count is present and it is 0.
  // An absent count would not be equal, so a lost zero is noticed.
  EXPECT_EQ((*r)->GetPayload()->Threads, std::optional<int64_t>(0));

  // Both statuses are expected to give Outcome::APIError with the status line and the code in the
  // text, not an answer object.
  expectStatuses({{404, Outcome::APIError, apiErrorText("404 Not Found", 404)},
                  {403, Outcome::APIError, apiErrorText("403 Forbidden", 403)}},
                 [&] { return api().Customers.VMHardware->RemoveTPM(nullptr, nullptr); });
}

// Uses TEST, as no client is needed, and its own suite name, because GoogleTest does not allow
// TEST and TEST_F in the same suite.
TEST(AreaVMHardwareModels, TopologyCounts) {
  EXPECT_EQ(validation(decoded<Topology>(R"({"cores":0,"sockets":0,"threads":0})")), "ok");
  // Validation asks only whether a count is present. Zeros pass above, and -1 and -8 pass here, so
  // callers must check ranges themselves.
  EXPECT_EQ(validation(decoded<Topology>(R"({"cores":-1,"sockets":2,"threads":-8})")), "ok");
  EXPECT_EQ(validation(decoded<Topology>(R"({"cores":2,"sockets":1})")),
            failureList({required("threads")}));
  // Validation does not stop at the first problem: all three missing counts are reported, in the
  // order cores, sockets, threads, and the expected list must keep that order.
  EXPECT_EQ(validation(Topology{}),
            failureList({required("cores"), required("sockets"), required("threads")}));
  // Unset counts are written as null and their keys are kept; writing does not run the validation
  // that the same empty record fails just above.
  EXPECT_EQ(marshalled(Topology{}), R"({"cores":null,"sockets":null,"threads":null})");
}

}  // namespace
}  // namespace area_test::vm_hardware_area
