// Import of a machine from S3 and export to it: required query texts left out when empty while
// required integers always go, the import's defaults (one of them on a required text), bodies
// sent unvalidated with nulls, "strict" written when false, and the S3 secret kept out of the
// debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_s3_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_s3_responses.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_s3_with_payload_parameters.h"
#include "swagger/generated/client/customers/create_virtual_machine_from_s3_with_payload_responses.h"
#include "swagger/generated/client/customers/export_virtual_machine_to_s3_parameters.h"
#include "swagger/generated/client/customers/export_virtual_machine_to_s3_responses.h"
#include "swagger/generated/client/customers/export_virtual_machine_to_s3_with_payload_parameters.h"
#include "swagger/generated/client/customers/export_virtual_machine_to_s3_with_payload_responses.h"
#include "swagger/generated/client/customers/vm_s3_service.h"
#include "swagger/generated/models/export_vms3_args_model.h"
#include "swagger/generated/models/import_vms3_args_model.h"

namespace area_test::vm_s3_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaVMS3 = AreaClientTest;

// Covers machine import from S3 and export to it, each in two forms: one sends its settings in the
// query, the other as a JSON body to a different path. The request rows show how the two forms
// treat missing values: the query drops empty texts, while a body writes null for a required field
// that was never set. The answer test sets a reply before each call and checks that only status
// 200 counts as success. A further test runs a debugging client and searches its captured output
// for the secret, and the last one checks validation and writing of the body models alone.
constexpr const char* kImport = "/api/1/customers/c/cloudspaces/s/vms/import-s3";

// Only the path identifiers are set here. The rows add the query values they need, so anything
// else in an expected URL comes from the client itself.
cu::CreateVirtualMachineFromS3Params import() {
  return cu::NewCreateVirtualMachineFromS3Params().WithCustomerID("c").WithCloudspaceID("s");
}

// Sets machine 7 and all six query texts, so a row can test the absence of one of them by setting
// it back to empty.
cu::ExportVirtualMachineToS3Params exportAll() {
  return cu::NewExportVirtualMachineToS3Params()
      .WithCustomerID("c")
      .WithCloudspaceID("s")
      .WithVMID(7)
      .WithBucket("bk")
      .WithKey("AK")
      .WithLink("https://s3.example")
      .WithObjectName("vm.img")
      .WithRegion("eu")
      .WithSecret("SK");
}

TEST_F(AreaVMS3, Requests) {
  const std::string imp = kImport;
  expectRequests({
      {"import without defaults: only the required integers",
       [](client::CloudAPI& a) {
         // Memory and vcpus go out as 0 although nobody set them. The missing bucket, key and
         // other texts are neither sent nor reported, so the call itself does not reject an
         // incomplete import.
         return outcome(a.Customers.VMS3->CreateVirtualMachineFromS3(import(), nullptr));
       },
       "POST", (imp + "?memory=0&vcpus=0").c_str()},
      {"import after SetDefaults: exactly the defaults, what was set is gone",
       [](client::CloudAPI& a) {
         auto p = import().WithBucket("bk").WithMemory(2048).WithPrivateIP("10.0.0.5");
         // The bucket, the 2048 of memory and the private address set just before are all wiped,
         // and memory is sent as 0 again. Of the texts, only boot type, OS name and OS type come
         // back with defaults.
         p.SetDefaults();
         // SetDefaults also clears the path identifiers, so they have to be set again after it.
         p.SetCustomerID("c");
         p.SetCloudspaceID("s");
         return outcome(a.Customers.VMS3->CreateVirtualMachineFromS3(p, nullptr));
       },
       "POST",
       (imp + "?boot_type=bios&memory=0&os_name=Linux+-+other&os_type=Linux&strict=false&vcpus=0")
           .c_str()},
      {"import: empty optional texts are not sent",
       [](client::CloudAPI& a) {
         // An optional text set to empty gives the same URL as one never set.
         return outcome(a.Customers.VMS3->CreateVirtualMachineFromS3(
             import().WithBootType("").WithOsType("").WithPrivateIP(""), nullptr));
       },
       "POST", (imp + "?memory=0&vcpus=0").c_str()},
      {"import with every value",
       [](client::CloudAPI& a) {
         // The setters run in a different order from the query, which is sorted by key. The
         // slashes and question mark inside the link and the object name are escaped, so "a/b.img"
         // becomes a%2Fb.img and cannot be mistaken for URL structure.
         auto p = import()
                      .WithBucket("bk")
                      .WithDescription("from s3")
                      .WithKey("AK")
                      .WithLink("https://s3.example/x?y")
                      .WithMemory(4096)
                      .WithName("web")
                      .WithObjectName("a/b.img")
                      .WithOsName("Ubuntu")
                      .WithOsType("Linux")
                      .WithBootType("uefi")
                      .WithPrivateIP("10.0.0.5")
                      .WithRegion("eu")
                      .WithSecret("SK")
                      .WithStrict(true)
                      .WithVcpus(2)
                      .WithXFields("vm_id");
         return outcome(a.Customers.VMS3->CreateVirtualMachineFromS3(p, nullptr));
       },
       "POST",
       (imp + "?boot_type=uefi&bucket=bk&description=from+s3&key=AK&link=https%3A%2F%2Fs3.example%"
              "2Fx%3Fy&memory=4096&"
              "name=web&object_name=a%2Fb.img&os_name=Ubuntu&os_type=Linux&private_ip=10.0.0.5&"
              "region=eu&secret=SK&"
              "strict=true&vcpus=2")
           .c_str(),
       "", "vm_id"},
      {"import with a body: nulls for what is absent, false written, empty texts left out",
       [](client::CloudAPI& a) {
         // Three rules meet in this body. Required fields that were never set are written as null,
         // and memory, set to 0, is written as 0. The empty callback and private address are not
         // required and vanish. Strict is not required either, but false was set explicitly and so
         // is written. The line break at the end belongs to the expected body.
         auto body = std::make_shared<models::ImportVMS3ArgsModel>();
         body->Strict = false;
         body->Memory = 0;
         body->CallbackURL = "";
         body->PrivateIP = "";
         auto p = cu::NewCreateVirtualMachineFromS3WithPayloadParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(body);
         // Nothing is validated on the way out: the request leaves with null in fields that
         // RequiredMeansSet reports as missing.
         return outcome(a.Customers.VMS3->CreateVirtualMachineFromS3WithPayload(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/import-vm-s3",
       "{\"boot_type\":null,\"bucket\":null,\"description\":null,\"key\":null,\"link\":null,"
       "\"memory\":0,\"name\":null,"
       "\"object_name\":null,\"os_name\":null,\"os_type\":null,\"region\":null,\"secret\":null,"
       "\"strict\":false,"
       "\"vcpus\":null}\n"},
      {"import with a body: none given, none sent",
       [](client::CloudAPI& a) {
         // Without a payload the request has no body at all, not the word null and not an empty
         // object.
         auto p = cu::NewCreateVirtualMachineFromS3WithPayloadParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s");
         return outcome(a.Customers.VMS3->CreateVirtualMachineFromS3WithPayload(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/import-vm-s3"},
      {"export with every setting empty: the path only",
       [](client::CloudAPI& a) {
         // The machine number was never set and appears in the path as 0. All six texts are empty,
         // so no query follows.
         auto p = cu::NewExportVirtualMachineToS3Params().WithCustomerID("c").WithCloudspaceID("s");
         return outcome(a.Customers.VMS3->ExportVirtualMachineToS3(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/0/export-s3"},
      {"export without the secret",
       [](client::CloudAPI& a) {
         // The empty secret replaces the "SK" from exportAll() and disappears from the query,
         // while the other five texts remain.
         return outcome(
             a.Customers.VMS3->ExportVirtualMachineToS3(exportAll().WithSecret(""), nullptr));
       },
       "POST",
       "/api/1/customers/c/cloudspaces/s/vms/7/"
       "export-s3?bucket=bk&key=AK&link=https%3A%2F%2Fs3.example&"
       "object_name=vm.img&region=eu"},
      {"export with a body whose key is absent and callback empty",
       [](client::CloudAPI& a) {
         // In the body, being set counts and not being filled: the secret set to "" is written as
         // "", while the key that was never set becomes null. The query form would drop both.
         auto body = std::make_shared<models::ExportVMS3ArgsModel>();
         body->Bucket = "bk";
         body->Secret = "";
         auto p = cu::NewExportVirtualMachineToS3WithPayloadParams()
                      .WithCustomerID("c")
                      .WithCloudspaceID("s")
                      .WithPayload(body);
         return outcome(a.Customers.VMS3->ExportVirtualMachineToS3WithPayload(p, nullptr));
       },
       "POST", "/api/1/customers/c/cloudspaces/s/vms/0/export-vm-s3",
       "{\"bucket\":\"bk\",\"key\":null,\"link\":null,\"object_name\":null,\"region\":null,"
       "\"secret\":\"\"}\n"},
      {"export with a body: none given, none sent",
       [](client::CloudAPI& a) {
         // A null record still gives a request, with empty path segments, machine 0 and no body.
         return outcome(a.Customers.VMS3->ExportVirtualMachineToS3WithPayload(nullptr, nullptr));
       },
       "POST", "/api/1/customers//cloudspaces//vms/0/export-vm-s3"},
  });
}

TEST_F(AreaVMS3, Answers) {
  // The machine id must be a JSON number. The text "12" is refused rather than converted, so a
  // success always carries a decoded number.
  const AnswerCase imported[] = {
      {"the new machine", 200, R"({"vm_id":12})",
       "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/import-s3][200] "
       "createVirtualMachineFromS3OK  "
       "&{VMID:12}"},
      {"an id as text", 200, R"({"vm_id":"12"})", "json: ..."},
  };
  checkAnswers(imported,
               [&] { return api().Customers.VMS3->CreateVirtualMachineFromS3(nullptr, nullptr); });
  // An empty body is accepted as a success with id 0, so a zero id can mean that the answer named
  // none.
  checkAnswers(
      std::vector<AnswerCase>{
          {"empty", 200, "",
           "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/import-vm-s3][200] "
           "createVirtualMachineFromS3WithPayloadOK  &{VMID:0}"}},
      [&] {
        return api().Customers.VMS3->CreateVirtualMachineFromS3WithPayload(nullptr, nullptr);
      });
  checkAnswers(
      std::vector<AnswerCase>{
          {"exported", 200, R"({"success":true})",
           "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/export-s3]"
           "[200] exportVirtualMachineToS3OK  &{Success:true}"}},
      [&] { return api().Customers.VMS3->ExportVirtualMachineToS3(nullptr, nullptr); });
  // "ok:" reports that the call succeeded, while Success:false is only the zero value of the model
  // for an empty body. The two must not be confused.
  checkAnswers(
      std::vector<AnswerCase>{
          {"exported", 200, "",
           "ok: [POST /customers/{customer_id}/cloudspaces/{cloudspace_id}/vms/{vm_id}/"
           "export-vm-s3][200] exportVirtualMachineToS3WithPayloadOK  &{Success:false}"}},
      [&] { return api().Customers.VMS3->ExportVirtualMachineToS3WithPayload(nullptr, nullptr); });
  // Other successes are no success here.
  expectStatuses(
      {{204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.VMS3->ExportVirtualMachineToS3(nullptr, nullptr); });
  // The body would decode as a successful export, but the 202 decides: the call fails, and the raw
  // body is repeated in the error text.
  answer(openapi_test::Answer{
      202, "Accepted", {{"Content-Type", "application/json"}}, R"({"success":true})"});
  auto accepted = api().Customers.VMS3->ExportVirtualMachineToS3WithPayload(nullptr, nullptr);
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().text(),
            R"(unexpected response: 202 Accepted: {"success":true} (status 202): {})");
  // The status can be tested on the error itself, without searching its text.
  EXPECT_TRUE(sdk::openapi::isAPIErrorCode(accepted.error(), 202));
}

// The S3 secret travels in the query or the body by design; the debug dump masks it in both.
TEST_F(AreaVMS3, SecretStaysOutOfTheDebugDump) {
  // Comes before the client is built, so the setting is in place whether it is read at
  // construction or at each request.
  openapi_test::ScopedEnv debug("SWAGGER_DEBUG", "1");
  // A client of its own, apart from api(), aimed at the same test server so that the replies set
  // with answer() reach it.
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  answer(openapi_test::json(200, R"({"success":true})"));
  ::testing::internal::CaptureStderr();
  // The same secret travels once in the query here and once in the import body below, so one
  // search of the dump covers both routes.
  auto q = dumping.Customers.VMS3->ExportVirtualMachineToS3(
      exportAll().WithSecret("S3-fixture-secret"), nullptr);
  auto body = std::make_shared<models::ImportVMS3ArgsModel>();
  body->Bucket = "bk";
  body->Secret = "S3-fixture-secret";
  auto b = dumping.Customers.VMS3->CreateVirtualMachineFromS3WithPayload(
      cu::NewCreateVirtualMachineFromS3WithPayloadParams()
          .WithCustomerID("c")
          .WithCloudspaceID("s")
          .WithPayload(body),
      nullptr);
  // The capture is ended before the first assertion. A failing ASSERT leaves the test at once and
  // would otherwise leave stderr redirected.
  std::string dump = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(q) << q.error().text();
  ASSERT_TRUE(b) << b.error().text();
  // Finding the bucket proves that the query was really dumped. Without this check, an empty dump
  // would pass the search for the secret at the end.
  EXPECT_NE(dump.find("bucket=bk"), std::string::npos) << dump;
  EXPECT_NE(dump.find("secret=********"), std::string::npos) << dump;
  EXPECT_NE(dump.find(R"("secret":"********")"), std::string::npos) << dump;
  // Searches for the beginning of the secret only, so a partly masked value would be noticed too.
  EXPECT_EQ(dump.find("S3-fixture"), std::string::npos) << dump;
}

TEST(AreaVMS3Models, RequiredMeansSet) {
  // An untouched import model fails on thirteen fields at once, since validation collects failures
  // rather than stopping at the first. Strict, the callback and the private address are not among
  // them.
  EXPECT_EQ(validation(models::ImportVMS3ArgsModel{}),
            failureList({required("boot_type"), required("bucket"), required("description"),
                         required("key"), required("link"), required("memory"), required("name"),
                         required("object_name"), required("os_name"), required("os_type"),
                         required("region"), required("secret"), required("vcpus")}));
  // The same thirteen fields, now present but empty or 0, pass. Validation asks whether a value
  // was given, not whether it is usable.
  EXPECT_EQ(
      validation(decoded<models::ImportVMS3ArgsModel>(
          R"({"boot_type":"","bucket":"","description":"","key":"","link":"","memory":0,"name":"","object_name":"",)"
          R"("os_name":"","os_type":"","region":"","secret":"","vcpus":0})")),
      "ok");
  // For the export the six settings of the query form are the required ones.
  EXPECT_EQ(validation(models::ExportVMS3ArgsModel{}),
            failureList({required("bucket"), required("key"), required("link"),
                         required("object_name"), required("region"), required("secret")}));
  // "strict" read as false stays false and is written; read as absent it stays out.
  EXPECT_EQ(
      marshalled(
          decoded<models::ImportVMS3ArgsModel>(R"({"strict":false,"callback_url":"https://cb"})")),
      R"({"boot_type":null,"bucket":null,"callback_url":"https://cb","description":null,"key":null,"link":null,)"
      R"("memory":null,"name":null,"object_name":null,"os_name":null,"os_type":null,"region":null,"secret":null,)"
      R"("strict":false,"vcpus":null})");
}

}  // namespace
}  // namespace area_test::vm_s3_area
