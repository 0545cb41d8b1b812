// Devices of a machine: a disk in the query to attach and in the path to detach, the CD-ROM
// ratio as a plain decimal, the two vGPU attachments without X-Fields and with an answer whose
// body is never read, the vGPU reservation body, the one path without a customer, and the
// re-cased response names.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/attach_disk_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/attach_disk_virtual_machine_responses.h"
#include "swagger/generated/client/customers/attach_vgpu_to_vm_parameters.h"
#include "swagger/generated/client/customers/attach_vgpu_to_vm_responses.h"
#include "swagger/generated/client/customers/attach_virtual_machine_cdrom_parameters.h"
#include "swagger/generated/client/customers/attach_virtual_machine_cdrom_responses.h"
#include "swagger/generated/client/customers/detach_disk_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/detach_disk_virtual_machine_responses.h"
#include "swagger/generated/client/customers/detach_vgpu_from_vm_parameters.h"
#include "swagger/generated/client/customers/detach_vgpu_from_vm_responses.h"
#include "swagger/generated/client/customers/detach_virtual_machine_cdrom_parameters.h"
#include "swagger/generated/client/customers/detach_virtual_machine_cdrom_responses.h"
#include "swagger/generated/client/customers/get_vmcdrom_info_parameters.h"
#include "swagger/generated/client/customers/get_vmcdrom_info_responses.h"
#include "swagger/generated/client/customers/list_disks_virtual_machine_parameters.h"
#include "swagger/generated/client/customers/list_disks_virtual_machine_responses.h"
#include "swagger/generated/client/customers/list_external_network_interface_models_parameters.h"
#include "swagger/generated/client/customers/list_external_network_interface_models_responses.h"
#include "swagger/generated/client/customers/list_virtual_machine_cdro_ms_parameters.h"
#include "swagger/generated/client/customers/list_virtual_machine_cdro_ms_responses.h"
#include "swagger/generated/client/customers/reserve_and_attach_vgpu_to_vm_parameters.h"
#include "swagger/generated/client/customers/reserve_and_attach_vgpu_to_vm_responses.h"
#include "swagger/generated/client/customers/vm_devices_service.h"
#include "swagger/generated/models/cdrom_model.h"
#include "swagger/generated/models/external_nic_models.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_gpu_reserve_vgpu_struct.h"
#include "swagger/generated/models/virtual_machine_cds.h"
#include "swagger/generated/models/virtual_machine_disks.h"

namespace area_test::vm_devices_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaVMDevices = AreaClientTest;

// Route pattern for the expected response texts, with the placeholders left as they are. It is
// turned into a std::string before use, because two plain character pointers cannot be joined with
// a plus sign.
constexpr const char* kVM = "/customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}";

// The start of the CD-ROM attachment cases: identifiers only. The CD-ROM id stays at 0 and the
// ratio stays unset unless a case sets them.
cu::AttachVirtualMachineCDROMParams attachCD() {
  return cu::NewAttachVirtualMachineCDROMParams()
      .WithCustomerID("c")
      .WithCloudspaceID("s")
      .WithVMID(7);
}

// The rows have the same layout throughout: name, call, method, address, then optionally body and
// X-Fields. Leaving out the last column is not the same as giving an empty text there, as the disk
// listing shows.
TEST_F(AreaVMDevices, Requests) {
  expectRequests({
      {"attach disk 0: the required id is still sent",
       [](client::CloudAPI& a) {
         // No disk id is set, yet disk_id=0 is written. A required query number is always sent, so
         // the server sees 0 and not a missing key.
         auto p = cu::NewAttachDiskVirtualMachineParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7);
         return outcome(a.Customers.VMDevices->AttachDiskVirtualMachine(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/disks?disk_id=0"},
      {"detach a disk: the id in the path, negatives keep their sign",
       [](client::CloudAPI& a) {
         // Attaching puts the disk id in the query, detaching makes it the last path segment. Both
         // negative numbers are written as they are, without a range check in the client.
         auto p = cu::NewDetachDiskVirtualMachineParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(-1)
                      .WithDiskID(-2);
         return outcome(a.Customers.VMDevices->DetachDiskVirtualMachine(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/-1/disks/-2"},
      {"list disks, X-Fields set to the empty text is still sent",
       [](client::CloudAPI& a) {
         // X-Fields counts as set even when empty and is sent that way. The trailing empty text in
         // this row stands for a value that is present but empty; rows that do not set X-Fields
         // leave that column out.
         auto p = cu::NewListDisksVirtualMachineParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithXFields("");
         return outcome(a.Customers.VMDevices->ListDisksVirtualMachine(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/disks", "", ""},
      {"attach CD-ROM 0 without a ratio",
       [](client::CloudAPI& a) {
         // Two rules in one address: the required CD-ROM id is written as 0 although unset, while
         // the optional ratio is left out altogether.
         return outcome(a.Customers.VMDevices->AttachVirtualMachineCDROM(attachCD(), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/cdrom-images?cdrom_id=0"},
      {"ratio a quarter",
       [](client::CloudAPI& a) {
         // The ratio comes before the id in the query because the keys are in alphabetical order,
         // although the id was set first.
         return outcome(a.Customers.VMDevices->AttachVirtualMachineCDROM(
             attachCD().WithCdromID(3).WithBackupSnapshotRatio(0.25), nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/vms/7/cdrom-images?backup_snapshot_ratio=0.25&cdrom_id=3"},
      {"ratio three, no fraction",
       [](client::CloudAPI& a) {
         // A whole number is written without a decimal point or trailing zeros, so 3.0 becomes 3.
         return outcome(a.Customers.VMDevices->AttachVirtualMachineCDROM(
             attachCD().WithBackupSnapshotRatio(3.0), nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/vms/7/cdrom-images?backup_snapshot_ratio=3&cdrom_id=0"},
      {"ratio one ten-millionth, no exponent",
       [](client::CloudAPI& a) {
         // Guards the number format at small values. A general format would switch to an exponent
         // such as 1e-07, and a fixed six decimals would round the value to zero; the expected
         // text keeps all seven decimals.
         return outcome(a.Customers.VMDevices->AttachVirtualMachineCDROM(
             attachCD().WithBackupSnapshotRatio(1e-7), nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/vms/7/"
       "cdrom-images?backup_snapshot_ratio=0.0000001&cdrom_id=0"},
      {"read one CD-ROM",
       [](client::CloudAPI& a) {
         // Reading takes the CD-ROM id from the path, unlike attaching, where it is a query value.
         // X-Fields again stays out of the address.
         auto p = cu::NewGetVMCDROMInfoParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithCdromID(9)
                      .WithXFields("name");
         return outcome(a.Customers.VMDevices->GetVMCDROMInfo(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/cdrom-images/9", "", "name"},
      {"detach a CD-ROM",
       [](client::CloudAPI& a) {
         // A negative CD-ROM id keeps its sign in the path, as the disk id does above.
         auto p = cu::NewDetachVirtualMachineCDROMParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithCdromID(-9);
         return outcome(a.Customers.VMDevices->DetachVirtualMachineCDROM(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/7/cdrom-images/-9"},
      {"list CD-ROMs",
       [](client::CloudAPI& a) {
         auto p = cu::NewListVirtualMachineCDROMsParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7);
         return outcome(a.Customers.VMDevices->ListVirtualMachineCDROMs(p, nullptr));
       },
       "GET", "/api/1/customers/c/cloudspaces/s/vms/7/cdrom-images"},
      {"attach a vGPU: its id one path segment, no X-Fields",
       [](client::CloudAPI& a) {
         // The slash in the id is escaped as %2F. Left as it is, it would split the id into two
         // segments and change the route.
         auto p = cu::NewAttachVGPUToVMParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithVgpuID("g/1");
         return outcome(a.Customers.VMDevices->AttachVGPUToVM(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/vgpus/g%2F1"},
      {"detach a vGPU",
       [](client::CloudAPI& a) {
         auto p = cu::NewDetachVGPUFromVMParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithVgpuID("v1");
         return outcome(a.Customers.VMDevices->DetachVGPUFromVM(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/cloudspaces/s/vms/7/vgpus/v1"},
      {"reserve a vGPU without a body",
       [](client::CloudAPI& a) {
         // Reserving goes through the gpus path with the id of the GPU, while the two rows before
         // it address a vGPU by its own id. With no payload set, no body is expected.
         auto p = cu::NewReserveAndAttachVGPUToVMParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithGpuID("gpu");
         return outcome(a.Customers.VMDevices->ReserveAndAttachVGPUToVM(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/gpus/gpu"},
      {"reserve a vGPU: an absent name is sent as null, not refused",
       [](client::CloudAPI& a) {
         auto p = cu::NewReserveAndAttachVGPUToVMParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithGpuID("gpu");
         // A payload that exists but has nothing set differs from no payload at all: the row above
         // sends no body, this one sends an object whose required name is null. The client leaves
         // it to the server to reject it.
         p.SetPayload(
             std::make_shared<models::TessmarStructsDrelmDataclassesGpuReserveVGPUStruct>());
         return outcome(a.Customers.VMDevices->ReserveAndAttachVGPUToVM(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/gpus/gpu", "{\"vgpu_name\":null}\n"},
      {"reserve a named vGPU",
       [](client::CloudAPI& a) {
         auto body = std::make_shared<models::TessmarStructsDrelmDataclassesGpuReserveVGPUStruct>();
         body->VgpuName = "a<b>&c";
         auto p = cu::NewReserveAndAttachVGPUToVMParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithVMID(7)
                      .WithGpuID("gpu");
         // The payload and X-Fields are added to the prepared record in the call itself, so this
         // row fills all six columns.
         return outcome(a.Customers.VMDevices->ReserveAndAttachVGPUToVM(
             p.WithPayload(body).WithXFields("vgpu_id"), nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/7/gpus/gpu", "{\"vgpu_name\":\"a<b>&c\"}\n",
       "vgpu_id"},
      {"NIC models: no customer in the path, no record at all",
       [](client::CloudAPI& a) {
         // A null record is accepted because the route has no placeholder to fill. The word after
         // "customers" is a fixed part of the path, not a customer id.
         return outcome(
             a.Customers.VMDevices->ListExternalNetworkInterfaceModels(nullptr, nullptr));
       },
       "GET", "/api/1/customers/external-network-interfaces/models"},
  });
}

// The vGPU attach and detach answers have no payload, so only the status decides between success
// and error.
TEST_F(AreaVMDevices, AnswersWithoutPayloadAreNeverRead) {
  // Ends with the closing bracket of the route, so the texts below can go straight on with the
  // status in its own brackets.
  const std::string vgpu = std::string(kVM) + "/vgpus/{vgpu_id}]";
  auto attach = cu::NewAttachVGPUToVMParams()
                    .WithCustomerID("c")
                    .WithCloudspaceID("s")
                    .WithVMID(7)
                    .WithVgpuID("v");
  // The success text ends in a blank right after the name, where other responses print their
  // payload. Only 200 succeeds; 201 is an error here just like 404.
  expectStatuses({{200, Outcome::Success, "[POST " + vgpu + "[200] attachVGPUToVmOK "},
                  {201, Outcome::APIError, apiErrorText("201 Created", 201)},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Customers.VMDevices->AttachVGPUToVM(attach, nullptr); });
  // Detaching follows the same rule, this time with a null record. A 204 is an error even though
  // it says there is no content, because it is not the documented status.
  expectStatuses(
      {{200, Outcome::Success, "[DELETE " + vgpu + "[200] detachVGPUFromVmOK "},
       {204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.VMDevices->DetachVGPUFromVM(nullptr, nullptr); });
  // Payload answers do read their body: the same unreadable text is a decoding error there.
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.VMDevices->DetachDiskVirtualMachine(nullptr, nullptr); });
  // Builds the answer by hand to pair a 200 and a JSON content type with a body that cannot be
  // decoded. Status and type are therefore in order, and the body is left as the only reason to
  // fail.
  answer(openapi_test::Answer{
      200, "", {{"Content-Type", "application/json"}}, std::string(kUnreadable)});
  // The result must be an error despite the 200, which shows that a response with a payload does
  // read its body.
  EXPECT_FALSE(api().Customers.VMDevices->DetachDiskVirtualMachine(nullptr, nullptr));
}

// Decoding and printing of the device answers. As with the backups, three dots at the end of an
// expected text mean that only its beginning is given.
TEST_F(AreaVMDevices, Answers) {
  const std::string vm = kVM;
  // The disk size is a text such as "4 GiB", so the number 4 is a decoding error and is not
  // converted. The absent description and status print as nothing, not as <nil>. In the 404 case
  // the body "gone" is carried into the error text between the reason and the status.
  const AnswerCase cdrom[] = {
      {"size as text", 200, R"({"cdrom_id":9,"disk_size":"4 GiB","name":"iso"})",
       "ok: [GET " + vm +
           "/cdrom-images/{cdrom_id}][200] getVmCDROMInfoOK  &{CdromID:9 Description: DiskSize:4 "
           "GiB Name:iso Status:}"},
      {"size as a number", 200, R"({"disk_size":4})", "json: ..."},
      {"404", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(cdrom, [&] { return api().Customers.VMDevices->GetVMCDROMInfo(nullptr, nullptr); });

  // An empty body counts as a success whose list prints as []. A disk id of 1.5 makes the whole
  // answer fail, even though it sits inside a list entry.
  const AnswerCase lists[] = {
      {"empty body", 200, "",
       "ok: [GET " + vm + "/disks][200] listDisksVirtualMachineOK  &{Result:[]}"},
      {"a disk id with a fraction", 200, R"({"result":[{"disk_id":1.5}]})", "json: ..."},
  };
  checkAnswers(
      lists, [&] { return api().Customers.VMDevices->ListDisksVirtualMachine(nullptr, nullptr); });

  const AnswerCase detach[] = {
      {"success", 200, R"({"success":true})",
       "ok: [DELETE " + vm +
           "/cdrom-images/{cdrom_id}][200] detachVirtualMachineCDROMOK  &{Success:true}"},
  };
  checkAnswers(detach, [&] {
    return api().Customers.VMDevices->DetachVirtualMachineCDROM(nullptr, nullptr);
  });

  // The id prints as an address and not as "v-9", and an address changes from run to run. The
  // expected text therefore stops right after 0x.
  const AnswerCase reserve[] = {
      {"vGPU id", 200, R"({"vgpu_id":"v-9"})",
       "ok: [POST " + vm + "/gpus/{gpu_id}][200] reserveAndAttachVGPUToVmOK  &{VgpuID:0x..."},
  };
  checkAnswers(reserve, [&] {
    return api().Customers.VMDevices->ReserveAndAttachVGPUToVM(nullptr, nullptr);
  });

  // One entry of the wrong type, a number among the names, fails the whole list. A 204 is an
  // unexpected response here as well, not an empty list.
  const AnswerCase nics[] = {
      {"names", 200, R"({"result":["virtio","e1000"]})",
       "ok: [GET /customers/external-network-interfaces/models][200] "
       "listExternalNetworkInterfaceModelsOK  "
       "&{Result:[..."},
      {"a name that is a number", 200, R"({"result":[1]})", "json: ..."},
      {"204", 204, "", "unexpected response: 204 No Content:  (status 204): {}"},
  };
  checkAnswers(nics, [&] {
    return api().Customers.VMDevices->ListExternalNetworkInterfaceModels(nullptr, nullptr);
  });

  // Absent and empty lists stay apart in the decoded payload.
  answer(openapi_test::json(200, "{}"));
  // The answer is an object without a "result" key. The printed form cannot be used for this
  // check, since an empty body already prints as Result:[] above; the payload itself has to be
  // asked.
  auto none = api().Customers.VMDevices->ListVirtualMachineCDROMs(nullptr, nullptr);
  ASSERT_TRUE(none) << none.error().text();
  // The list must be absent, so a caller has to test has_value() before using it.
  EXPECT_FALSE((*none)->GetPayload()->Result.has_value());
  answer(openapi_test::json(200, R"({"result":[]})"));
  auto empty = api().Customers.VMDevices->ListVirtualMachineCDROMs(nullptr, nullptr);
  ASSERT_TRUE(empty) << empty.error().text();
  // Asserted first because the next line looks inside the list. Here the server did send a list,
  // so it must be present even though it is empty.
  ASSERT_TRUE((*empty)->GetPayload()->Result.has_value());
  EXPECT_TRUE((*empty)->GetPayload()->Result->empty());
}

// Works on the models alone and needs no server: JSON is decoded, then written back and compared.
TEST(AreaVMDevicesModels, ListsAreWrittenEvenWhenAbsent) {
  // A null list is read as absent and written as null again, while the next check keeps an empty
  // list as []. The key itself appears in both cases.
  EXPECT_EQ(marshalled(decoded<models::VirtualMachineDisks>(R"({"result":null})")),
            R"({"result":null})");
  EXPECT_EQ(marshalled(decoded<models::VirtualMachineDisks>(R"({"result":[]})")),
            R"({"result":[]})");
  // A missing key and a null key cannot be told apart after decoding: both are written back as
  // null.
  EXPECT_EQ(marshalled(decoded<models::ExternalNICModels>("{}")), R"({"result":null})");
  // The three entries are a null, an empty object, and an object whose values are zero and an
  // empty text.
  auto cds =
      decoded<models::VirtualMachineCDS>(R"({"result":[null,{},{"cdrom_id":0,"disk_size":""}]})");
  // Neither the null entry nor the empty object is a failure, so these entries have no required
  // keys.
  EXPECT_EQ(validation(cds), "ok");
  // Entries follow the opposite rule to the list around them: a zero id and an empty text are
  // dropped, so the third entry shrinks to {}. The null entry keeps its place and the list still
  // has three entries. A CD-ROM id of 0 is therefore lost in a round trip.
  EXPECT_EQ(marshalled(cds), R"({"result":[null,{},{}]})");
  // Values that are not empty survive the round trip, and no further keys are added for what was
  // not given.
  EXPECT_EQ(marshalled(decoded<models::CDROMModel>(
                R"({"cdrom_id":3,"disk_size":"1 GiB","status":"READY"})")),
            R"({"cdrom_id":3,"disk_size":"1 GiB","status":"READY"})");
}

}  // namespace
}  // namespace area_test::vm_devices_area
