// VM image creation: the seven capability flags that only SetDefaults turns on, sizes of 0
// always sent, empty texts left out, the three upload steps as plain JSON calls (the part step
// without any body), answers without payload left unread, the upload records' required keys,
// and the image password kept out of the debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/create_customer_image_from_file_parameters.h"
#include "swagger/generated/client/customers/create_customer_image_from_file_responses.h"
#include "swagger/generated/client/customers/create_customer_image_parameters.h"
#include "swagger/generated/client/customers/create_customer_image_responses.h"
#include "swagger/generated/client/customers/create_vm_image_multipart_upload_parameters.h"
#include "swagger/generated/client/customers/create_vm_image_multipart_upload_responses.h"
#include "swagger/generated/client/customers/image_creation_service.h"
#include "swagger/generated/client/customers/upload_image_part_parameters.h"
#include "swagger/generated/client/customers/upload_image_part_responses.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_create_image_expect_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_upload_image_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_uploaded_parts.h"

namespace area_test::image_creation_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaImageCreation = AreaClientTest;
using Upload = models::TessmarStructsDrelmDataclassesDrelmUploadImageStruct;
using Finish = models::TessmarStructsDrelmDataclassesDrelmCreateImageExpectStruct;
using Part = models::TessmarStructsDrelmDataclassesDrelmUploadedParts;

// The ids "c" and "l" are built into this path. Rows whose record has no ids spell out their own
// path with the empty segments, as in /customers//locations//.
constexpr const char* kImages = "/api/1/customers/c/locations/l/vm-images";
// The query lists its keys in alphabetical order, so the two sizes stand between boot and remove
// keys. The pieces are adjacent literals that join into one string; the break inside "remove_disk"
// adds no character.
constexpr const char* kAllFlags =
    "add_disk=true&add_memory=true&add_nic=true&add_vcpu=true&boot_disk_size=0&memory=0&remove_"
    "disk=true&"
    "remove_nic=true&remove_vcpu=true";

// Returned by value, so a row can change its copy without touching another. No capability flag is
// set here, which lets the rows tell an unset flag from one that is false.
cu::CreateCustomerImageParams fromURL() {
  return cu::NewCreateCustomerImageParams()
      .WithCustomerID("c")
      .WithLocation("l")
      .WithName("deb")
      .WithURL("https://img.example/deb.qcow2")
      .WithOsType("Linux")
      .WithOsName("Debian 12")
      .WithBootType("uefi")
      .WithBootDiskSize(10)
      .WithMemory(2048);
}

// Both required members of the part are set, so this body would also pass validation.
std::shared_ptr<Finish> finishBody() {
  auto part = std::make_shared<Part>();
  // The quote characters are part of the tag itself, which makes the JSON writer escape them: the
  // value "e1" with its quotes is sent as "\"e1\"".
  part->Etag = "\"e1\"";
  part->PartNumber = 1;
  auto body = std::make_shared<Finish>();
  body->ObjectName = "obj";
  body->UploadedParts = std::vector<std::shared_ptr<Part>>{part};
  return body;
}

TEST_F(AreaImageCreation, Requests) {
  // Several rows take c_str() of a joined temporary. Those temporaries last until the end of the
  // whole expectRequests statement, so the rows must stay inside the call; in a named table, a row
  // that kept the pointer would dangle.
  const std::string v = kImages;
  expectRequests({
      {"from a URL filled member by member: no capability flag",
       [](client::CloudAPI& a) {
         // The query follows the alphabetical order of the keys, not the order of the With calls:
         // boot_disk_size comes first although the name was set earlier. Blanks turn into plus
         // signs, and the URL's colon and slashes into %3A and %2F.
         return outcome(a.Customers.ImageCreation->CreateCustomerImage(fromURL(), nullptr));
       },
       "POST",
       (v + "?boot_disk_size=10&boot_type=uefi&memory=2048&name=deb&os_name=Debian+12&os_type="
            "Linux&url=https%3A%2F%"
            "2Fimg.example%2Fdeb.qcow2")
           .c_str()},
      {"SetDefaults: all seven flags, the sizes at 0, the texts and path gone",
       [](client::CloudAPI& a) {
         // WithDefaults resets the whole record instead of filling gaps. The ids vanish, leaving
         // empty path segments, and the sizes fall from 10 and 2048 to 0. Values meant to survive
         // have to be set after it.
         return outcome(
             a.Customers.ImageCreation->CreateCustomerImage(fromURL().WithDefaults(), nullptr));
       },
       "POST", (std::string("/api/1/customers//locations//vm-images?") + kAllFlags).c_str()},
      {"a flag set to false is sent as false; empty optional texts are not sent",
       [](client::CloudAPI& a) {
         // A flag has three states: unset is left out, while false and true are both sent. The
         // other five flags stay away here. Emptying name and url also removes the values that
         // fromURL had put in.
         auto p = fromURL()
                      .WithAddNic(false)
                      .WithRemoveVcpu(true)
                      .WithPassword("")
                      .WithMd5Sum("")
                      .WithTags("")
                      .WithUserData("")
                      .WithUsername("")
                      .WithName("")
                      .WithURL("");
         return outcome(a.Customers.ImageCreation->CreateCustomerImage(p, nullptr));
       },
       "POST",
       (v + "?add_nic=false&boot_disk_size=10&boot_type=uefi&memory=2048&os_name=Debian+12&os_type="
            "Linux&remove_vcpu=true")
           .c_str()},
      {"the optional texts, one value each",
       [](client::CloudAPI& a) {
         // No sizes are set, yet both go out as 0, since the rule that drops empty texts does not
         // hold for them. The # in the user data must become %23; unescaped it would start a URL
         // fragment and cut off the rest of the query.
         auto p = cu::NewCreateCustomerImageParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithMd5Sum("d41d8")
                      .WithTags("a,b")
                      .WithUserData("#cloud-config")
                      .WithUsername("root");
         return outcome(a.Customers.ImageCreation->CreateCustomerImage(p, nullptr));
       },
       "POST",
       (v + "?boot_disk_size=0&md5_sum=d41d8&memory=0&tags=a%2Cb&user_data=%23cloud-config&"
            "username=root")
           .c_str()},
      {"start: the file name",
       [](client::CloudAPI& a) {
         // The lambda captures nothing, so it reaches the static answer through the class name.
         // The reply has to be in place before the call below.
         AreaClientTest::answer(
             openapi_test::json(200, R"({"object_name":"o","part_size":5,"upload_id":"u"})"));
         // In the query the blank of the file name is written as a plus sign. The X-Fields value
         // "upload_id" is expected beside the URL, not in it.
         auto p = cu::NewCreateVMImageMultipartUploadParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithFileName("deb 12.qcow2")
                      .WithXFields("upload_id");
         return outcome(a.Customers.ImageCreation->CreateVMImageMultipartUpload(p, nullptr));
       },
       "POST", (v + "/upload-vm-image?file_name=deb+12.qcow2").c_str(), "", "upload_id"},
      {"start: an empty file name is left out",
       [](client::CloudAPI& a) {
         // With null for the record the ids are empty and the file name is absent, so the path has
         // double slashes and no question mark.
         return outcome(a.Customers.ImageCreation->CreateVMImageMultipartUpload(nullptr, nullptr));
       },
       "POST", "/api/1/customers//locations//vm-images/upload-vm-image"},
      {"part: ids in the path, the object in the query, no body",
       [](client::CloudAPI& a) {
         // The slash in the upload id "u/1" becomes %2F, so the id stays one path segment and
         // cannot shift the part number after it. Here WithDefaults may come last, because it
         // clears nothing on this record, unlike on the create record above.
         auto p = cu::NewUploadImagePartParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithUploadID("u/1")
                      .WithPartID("2")
                      .WithObjectName("images/obj")
                      .WithDefaults();  // no defaults: nothing is lost
         return outcome(a.Customers.ImageCreation->UploadImagePart(p, nullptr));
       },
       "PUT", (v + "/u%2F1/upload-part/2?object_name=images%2Fobj").c_str()},
      {"finish without a body",
       [](client::CloudAPI& a) {
         // The ids are the only values set, and the two sizes are sent as 0 anyway. No payload
         // means no body is expected.
         auto p = cu::NewCreateCustomerImageFromFileParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithUploadID("u");
         return outcome(a.Customers.ImageCreation->CreateCustomerImageFromFile(p, nullptr));
       },
       "POST", (v + "/u/finish-image-upload?boot_disk_size=0&memory=0").c_str()},
      {"finish: the part list in its key order",
       [](client::CloudAPI& a) {
         // WithDefaults comes first because on the create record it wipes earlier values; in this
         // order the ids, the name and the payload are kept whatever it resets.
         auto p = cu::NewCreateCustomerImageFromFileParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithUploadID("u")
                      .WithName("deb")
                      .WithPayload(finishBody());
         // The flags and the name travel in the query while the part list alone forms the body.
         // The expected body ends with a newline after the JSON, and the comparison needs it.
         return outcome(a.Customers.ImageCreation->CreateCustomerImageFromFile(p, nullptr));
       },
       "POST",
       (v + "/u/"
            "finish-image-upload?add_disk=true&add_memory=true&add_nic=true&add_vcpu=true&boot_"
            "disk_size=0&memory=0&"
            "name=deb&remove_disk=true&remove_nic=true&remove_vcpu=true")
           .c_str(),
       "{\"object_name\":\"obj\",\"uploaded_parts\":[{\"etag\":\"\\\"e1\\\"\",\"part_number\":1}]}"
       "\n"},
      {"finish: a body that would fail validation is still sent",
       [](client::CloudAPI& a) {
         // A fresh Finish lacks both required members (RequiredMeansSet covers that rule), but the
         // call does not validate before sending: the body goes out with two nulls. Checking it
         // first is left to the caller.
         auto p = cu::NewCreateCustomerImageFromFileParams().WithUploadID("u").WithPayload(
             std::make_shared<Finish>());
         return outcome(a.Customers.ImageCreation->CreateCustomerImageFromFile(p, nullptr));
       },
       "POST",
       "/api/1/customers//locations//vm-images/u/finish-image-upload?boot_disk_size=0&memory=0",
       "{\"object_name\":null,\"uploaded_parts\":null}\n"},
  });
}

TEST_F(AreaImageCreation, Answers) {
  // The texts name the route with its placeholders, not the ids of the actual request, so calls
  // with null records can share them.
  const std::string v = "/customers/{customer_id}/locations/{location}/vm-images";
  // The three answers without payload are never read, whatever they hold.
  expectStatuses(
      {{200, Outcome::Success, "[POST " + v + "][200] createCustomerImageOK "},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)},
       {400, Outcome::APIError, apiErrorText("400 Bad Request", 400)}},
      [&] { return api().Customers.ImageCreation->CreateCustomerImage(nullptr, nullptr); });
  // Without a payload the success text ends in a single blank after OK; operations that print one
  // have two blanks there.
  expectStatuses({{200, Outcome::Success,
                   "[PUT " + v + "/{upload_id}/upload-part/{part_id}][200] uploadImagePartOK "},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Customers.ImageCreation->UploadImagePart(nullptr, nullptr); });
  // Only 200 is a success here. A 204 is also in the 2xx range but ends as an API error, as 201
  // does for CreateCustomerImage above.
  expectStatuses(
      {{200, Outcome::Success,
        "[POST " + v + "/{upload_id}/finish-image-upload][200] createCustomerImageFromFileOK "},
       {204, Outcome::APIError, "unexpected response: 204 No Content:  (status 204): {}"}},
      [&] { return api().Customers.ImageCreation->CreateCustomerImageFromFile(nullptr, nullptr); });

  // The operation is spelled createVmImage in this text but CreateVMImage in the method name, so
  // the one cannot be copied from the other.
  const std::string start =
      "[POST " + v + "/upload-vm-image][200] createVmImageMultipartUploadOK  ";
  // Set members print as addresses that change from run to run, so the row for a complete upload
  // stops at 0x... and the values are checked by the separate call below. Unset members print as
  // <nil>, and a part size given as text is refused, not converted.
  const AnswerCase started[] = {
      {"empty body: every member absent", 200, "",
       "ok: " + start + "&{ObjectName:<nil> PartSize:<nil> UploadID:<nil>}"},
      {"the upload", 200, R"({"object_name":"o","part_size":5242880,"upload_id":"u"})",
       "ok: " + start + "&{ObjectName:0x..."},
      {"a part size as text", 200, R"({"part_size":"5"})", "json: ..."},
      {"not JSON", 200, "<html>", "json: ..."},
  };
  checkAnswers(started, [&] {
    return api().Customers.ImageCreation->CreateVMImageMultipartUpload(nullptr, nullptr);
  });
  answer(openapi_test::json(200, R"({"object_name":"o","part_size":5242880,"upload_id":"u"})"));
  auto r = api().Customers.ImageCreation->CreateVMImageMultipartUpload(nullptr, nullptr);
  // Stops the test on a failed call, so that the lines below never dereference a missing result.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->PartSize, 5242880);
  EXPECT_EQ((*r)->GetPayload()->UploadID, "u");
}

// The image's password travels in the query by design; the debug dump masks it.
TEST_F(AreaImageCreation, PasswordStaysOutOfTheDebugDump) {
  // Set before the client is built and kept until the test ends, so the variable is there for the
  // construction as well as for both calls.
  openapi_test::ScopedEnv debug("SWAGGER_DEBUG", "1");
  // The fixture's own client is not used: this one is created while the variable is set, but talks
  // to the same test server under the same base path.
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  // One reply is set and two calls follow, both of which must succeed with it.
  answer(openapi_test::json(200, "{}"));
  ::testing::internal::CaptureStderr();
  auto url = dumping.Customers.ImageCreation->CreateCustomerImage(
      fromURL().WithPassword("Img-fixture-pw!"), nullptr);
  // The second call covers the other operation that takes a password. It carries a username and no
  // name, while the first has a name and no username.
  auto file = dumping.Customers.ImageCreation->CreateCustomerImageFromFile(
      cu::NewCreateCustomerImageFromFileParams()
          .WithUploadID("u")
          .WithUsername("root")
          .WithPassword("Img-fixture-pw!"),
      nullptr);
  // The capture is ended before the first assertion; a failing ASSERT_TRUE returns at once and
  // would otherwise leave stderr captured for later tests.
  std::string dump = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(url) << url.error().text();
  ASSERT_TRUE(file) << file.error().text();
  // These two searches show that both requests were really dumped, "deb" by the first and "root"
  // by the second. Without them an empty dump would pass the absence check at the end.
  EXPECT_NE(dump.find("name=deb"), std::string::npos) << dump;
  EXPECT_NE(dump.find("username=root"), std::string::npos) << dump;
  EXPECT_NE(dump.find("password=********"), std::string::npos) << dump;
  // One mask found does not prove that both calls were masked, but this check spans the whole
  // dump. It looks for the start of the password only, whose letters and hyphen are the same with
  // or without query escaping; the final exclamation mark might not be.
  EXPECT_EQ(dump.find("Img-fixture"), std::string::npos) << dump;
}

TEST(AreaImageCreationModels, RequiredMeansSet) {
  // This is a complete failure list for one part; wrapped in another failureList it becomes a
  // single message of the enclosing record.
  const std::string etagMissing = failureList({required("etag")});
  // Required asks for presence, not content: empty texts, a size of 0 and an empty part list pass,
  // while null counts as missing. In the mixed list the second entry lacks its etag and ends the
  // walk, so the empty third one is not reported. Writing back keeps the null entry in its place.
  // The fraction 1.5 already fails while decoding, before validation could run.
  const ReadCase cases[] = {
      {"an empty object name passes", readAs<Upload>,
       R"({"object_name":"","part_size":0,"upload_id":""})", "ok"},
      {"an upload without anything", readAs<Upload>, "{}",
       failureList({required("object_name"), required("part_size"), required("upload_id")}),
       R"({"object_name":null,"part_size":null,"upload_id":null})"},
      {"no object name", readAs<Upload>, R"({"part_size":1,"upload_id":"u"})",
       failureList({required("object_name")})},
      {"an empty part list passes", readAs<Finish>, R"({"object_name":"o","uploaded_parts":[]})",
       "ok", R"({"object_name":"o","uploaded_parts":[]})"},
      {"a null part list is absent", readAs<Finish>, R"({"object_name":"o","uploaded_parts":null})",
       failureList({required("uploaded_parts")})},
      {"a null part is skipped, the first failing one alone reported", readAs<Finish>,
       R"({"object_name":"o","uploaded_parts":[null,{"part_number":1},{}]})",
       failureList({etagMissing}),
       R"({"object_name":"o","uploaded_parts":[null,{"etag":null,"part_number":1},{"etag":null,"part_number":null}]})"},
      {"a part without both", readAs<Part>, "{}",
       failureList({required("etag"), required("part_number")})},
      {"a part number with a fraction", readAs<Part>, R"({"part_number":1.5})", "decode: "},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::image_creation_area
