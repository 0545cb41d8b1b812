// One VM image: the logo flag that only SetDefaults installs, "permanently", the template's
// image id as text while the others are numbers, the logo answer never read, the image record
// with "tessmar_image_id" after "memory", categories as a list and tags as one text, and the
// templates' required keys.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/delete_customer_image_parameters.h"
#include "swagger/generated/client/customers/delete_customer_image_responses.h"
#include "swagger/generated/client/customers/get_image_logo_parameters.h"
#include "swagger/generated/client/customers/get_image_logo_responses.h"
#include "swagger/generated/client/customers/get_image_parameters.h"
#include "swagger/generated/client/customers/get_image_responses.h"
#include "swagger/generated/client/customers/get_imageuser_data_template_parameters.h"
#include "swagger/generated/client/customers/get_imageuser_data_template_responses.h"
#include "swagger/generated/client/customers/image_records_service.h"
#include "swagger/generated/client/customers/restore_customer_image_parameters.h"
#include "swagger/generated/client/customers/restore_customer_image_responses.h"
#include "swagger/generated/models/image_model.h"
#include "swagger/generated/models/image_model_capabilities.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_image_user_data_template_struct.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_template_parameters_struct.h"

namespace area_test::image_records_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaImageRecords = AreaClientTest;
using Template = models::TessmarStructsDrelmDataclassesDrelmImageUserDataTemplateStruct;
using TemplateParameter = models::TessmarStructsDrelmDataclassesDrelmTemplateParametersStruct;

// Stands for customer "c", location "l" and image 9. Rows with another image id or without ids
// write out the full path.
constexpr const char* kImage = "/api/1/customers/c/locations/l/vm-images/9";

TEST_F(AreaImageRecords, Requests) {
  // A std::string copy, so that rows can append to it. The joined temporaries live until the
  // expectRequests statement ends, which is why they are built inside the call.
  const std::string i = kImage;
  expectRequests({
      {"read: a fresh record sends no include_logo",
       [](client::CloudAPI& a) {
         // The logo flag can be unset, false or true, and an unset one is left out of the query
         // altogether.
         auto p = cu::NewGetImageParams().WithCustomerID("c").WithLocation("l").WithImageID(9);
         return outcome(a.Customers.ImageRecords->GetImage(p, nullptr));
       },
       "GET", i.c_str()},
      {"read: SetDefaults sends false and clears the path and X-Fields",
       [](client::CloudAPI& a) {
         // The values are set first and WithDefaults runs at the call, so it wipes them: the texts
         // become empty segments, image 9 becomes 0, and "name" is no longer expected as X-Fields.
         // What it adds is include_logo=false.
         auto p = cu::NewGetImageParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithImageID(9)
                      .WithXFields("name");
         return outcome(a.Customers.ImageRecords->GetImage(p.WithDefaults(), nullptr));
       },
       "GET", "/api/1/customers//locations//vm-images/0?include_logo=false"},
      {"read with the logo",
       [](client::CloudAPI& a) {
         // The id is signed and not range-checked: -9 goes into the path as it is. The empty
         // X-Fields set at the call is expected as an empty value, which is not the same as
         // leaving it unset.
         auto p = cu::NewGetImageParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithImageID(-9)
                      .WithIncludeLogo(true);
         return outcome(a.Customers.ImageRecords->GetImage(p.WithXFields(""), nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/vm-images/-9?include_logo=true", "", ""},
      {"logo: never an X-Fields header",
       [](client::CloudAPI& a) {
         // WithDefaults comes first here, so the ids set after it survive and only its
         // include_logo=false shows in the query.
         auto p = cu::NewGetImageLogoParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithImageID(9);
         return outcome(a.Customers.ImageRecords->GetImageLogo(p, nullptr));
       },
       "GET", (i + "/logo?include_logo=false").c_str()},
      {"template: the image id as text, one segment",
       [](client::CloudAPI& a) {
         // As text the id keeps its leading zero, and its slash becomes %2F so that "img/09"
         // remains one segment. The blank in the template id is written as %20, the path form.
         // WithDefaults may come last since it resets nothing on this record.
         auto p = cu::NewGetImageuserDataTemplateParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithImageID("img/09")
                      .WithTemplateID("t 1")
                      .WithDefaults();  // no defaults: nothing is lost
         return outcome(a.Customers.ImageRecords->GetImageuserDataTemplate(p, nullptr));
       },
       "GET", "/api/1/customers/c/locations/l/vm-images/img%2F09/user-templates/t%201"},
      {"delete: no permanently unless set",
       [](client::CloudAPI& a) {
         // Unset, the flag is not sent at all, so the request makes no statement about permanent
         // deletion.
         auto p =
             cu::NewDeleteCustomerImageParams().WithCustomerID("c").WithLocation("l").WithImageID(
                 9);
         return outcome(a.Customers.ImageRecords->DeleteCustomerImage(p, nullptr));
       },
       "DELETE", i.c_str()},
      {"delete permanently",
       [](client::CloudAPI& a) {
         // The flag has to be set by hand to be true; the defaults in the next row give false.
         auto p = cu::NewDeleteCustomerImageParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithImageID(9)
                      .WithPermanently(true);
         return outcome(a.Customers.ImageRecords->DeleteCustomerImage(p, nullptr));
       },
       "DELETE", (i + "?permanently=true").c_str()},
      {"delete: SetDefaults sends false",
       [](client::CloudAPI& a) {
         // Image id 0 is set explicitly and still makes a normal path segment, so a forgotten id
         // is not caught before the delete request goes out.
         auto p = cu::NewDeleteCustomerImageParams()
                      .WithDefaults()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithImageID(0);
         return outcome(a.Customers.ImageRecords->DeleteCustomerImage(p, nullptr));
       },
       "DELETE", "/api/1/customers/c/locations/l/vm-images/0?permanently=false"},
      {"restore: no query, no body",
       [](client::CloudAPI& a) {
         // WithDefaults is applied last, at the call, yet "c", "l" and 9 remain in the path:
         // unlike on the GetImage record, it clears nothing here.
         auto p =
             cu::NewRestoreCustomerImageParams().WithCustomerID("c").WithLocation("l").WithImageID(
                 9);
         return outcome(a.Customers.ImageRecords->RestoreCustomerImage(p.WithDefaults(), nullptr));
       },
       "PUT", (i + "/restore").c_str()},
  });
}

TEST_F(AreaImageRecords, Answers) {
  // Error and success texts name the route with its placeholders, so calls with null records can
  // be compared to them.
  const std::string v = "/customers/{customer_id}/locations/{location}/vm-images/{image_id}";
  expectStatuses({{200, Outcome::Success, "[GET " + v + "/logo][200] getImageLogoOK "},
                  {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
                 [&] { return api().Customers.ImageRecords->GetImageLogo(nullptr, nullptr); });
  // The logo's bytes are never read, whatever their type, but a type without a consumer fails
  // before the reader runs.
  answer(openapi_test::Answer{200, "", {{"Content-Type", "image/png"}}, "\x89PNG"});
  // The bytes are no valid JSON and that does not matter, since a known content type is enough for
  // this operation. The literal is \x89 followed by PNG; P is not a hex digit and so ends the
  // escape.
  auto png = api().Customers.ImageRecords->GetImageLogo(nullptr, nullptr);
  ASSERT_TRUE(png) << png.error().text();
  // Despite its name, Error is called on a successful response and gives its descriptive text. No
  // payload follows, hence the single blank at the end.
  EXPECT_EQ((*png)->Error(), "[GET " + v + "/logo][200] getImageLogoOK ");
  // Only the content type and the bytes differ from the PNG case. The status is still 200, so the
  // failure below comes from the type alone.
  answer(openapi_test::Answer{200, "", {{"Content-Type", "image/jpeg"}}, "\xff\xd8"});
  auto jpeg = api().Customers.ImageRecords->GetImageLogo(nullptr, nullptr);
  // The result must hold an error before its text is read on the next line.
  ASSERT_FALSE(jpeg);
  EXPECT_EQ(jpeg.error().text(), "no consumer: \"image/jpeg\"");

  // Two blanks close the head because the printed record follows it, unlike in the logo text.
  const std::string head = "[GET " + v + "][200] getImageOK  ";
  // An empty body is a success with a record of zero values: texts print as nothing, numbers as 0,
  // lists as [], and only the capabilities as <nil>. Categories must be a list and tags must be
  // one text; swapping the two shapes makes the whole answer fail to decode. For the 403 the body
  // "no" is carried into the error text.
  const AnswerCase image[] = {
      {"empty body: zero values", 200, "",
       "ok: " + head +
           "&{BootDiskSize:0 BootType: Capabilities:<nil> Categories:[] Description: DocsURL: "
           "ImageID:0 Logo: "
           "Memory:0 TessmarImageID: Name: OsName: OsType: Size:0 Status: Tags: "
           "UserDataTemplates:[]}"},
      {"tags as one text", 200, R"({"tags":"a,b","tessmar_image_id":"t-1","name":"deb"})",
       "ok: " + head +
           "&{BootDiskSize:0 BootType: Capabilities:<nil> Categories:[] Description: DocsURL: "
           "ImageID:0 Logo: "
           "Memory:0 TessmarImageID:t-1 Name:deb OsName: OsType: Size:0 Status: Tags:a,b "
           "UserDataTemplates:[]}"},
      {"categories as one text: the list shape's trap", 200, R"({"categories":"os"})", "json: ..."},
      {"tags as a list: the list shape's trap", 200, R"({"tags":["a"]})", "json: ..."},
      {"403", 403, "no", "unexpected response: 403 Forbidden: no (status 403): {}"},
  };
  checkAnswers(image, [&] { return api().Customers.ImageRecords->GetImage(nullptr, nullptr); });

  // Unlike the image record, a template keeps absent members apart from zero values: they print as
  // <nil>, and only the parameter list prints as []. The added_on value has to be a number, so
  // "today" is refused.
  const AnswerCase tmpl[] = {
      {"empty body", 200, "",
       "ok: [GET " + v +
           "/user-templates/{template_id}][200] getImageuserDataTemplateOK  &{AddedOn:<nil> "
           "Content:<nil> "
           "Description:<nil> ID:<nil> Label:<nil> Parameters:[]}"},
      {"added on as text", 200, R"({"added_on":"today"})", "json: ..."},
  };
  checkAnswers(tmpl, [&] {
    return api().Customers.ImageRecords->GetImageuserDataTemplate(nullptr, nullptr);
  });

  // The success flag comes from the reply's body and is printed with the record; the restore row
  // below expects the same shape under its own route.
  const AnswerCase del[] = {
      {"deleted", 200, R"({"success":true})",
       "ok: [DELETE " + v + "][200] deleteCustomerImageOK  &{Success:true}"},
  };
  checkAnswers(del,
               [&] { return api().Customers.ImageRecords->DeleteCustomerImage(nullptr, nullptr); });
  const AnswerCase restored[] = {
      {"restored", 200, R"({"success":true})",
       "ok: [PUT " + v + "/restore][200] restoreCustomerImageOK  &{Success:true}"},
  };
  checkAnswers(restored, [&] {
    return api().Customers.ImageRecords->RestoreCustomerImage(nullptr, nullptr);
  });
}

TEST(AreaImageRecordsModels, Records) {
  // The failure list of a single template, nested as one message when the image record reports it.
  const std::string idMissing = failureList({required("id")});
  // Used as input and as expected output, so the template must come back character for character:
  // the same key order, and zero values written rather than dropped.
  const std::string fullTemplate =
      R"({"added_on":0,"content":"","description":"","id":"","label":"","parameters":[]})";
  // The image record drops absent members when written and keeps only its two lists, as null; a
  // template writes its six keys even when empty. Input order does not matter: user_data_templates
  // is read first but written last. Capabilities that are all false come out as {}, so false and
  // absent look the same afterwards. Lists are walked as elsewhere: a null entry is skipped and
  // the first failing one ends the walk, so of the parameters null, {"name":"n"} and {} only the
  // second is reported, one heading deeper.
  const ReadCase cases[] = {
      {"an empty image: the two lists as null", readAs<models::ImageModel>, "{}", "ok",
       R"({"categories":null,"user_data_templates":null})"},
      {"keys in the record's order", readAs<models::ImageModel>,
       R"({"user_data_templates":[],"name":"deb","tessmar_image_id":"t","memory":512,"categories":["os"],"tags":"x","capabilities":{"add_disk":true}})",
       "ok",
       R"({"capabilities":{"add_disk":true},"categories":["os"],"memory":512,"tessmar_image_id":"t","name":"deb","tags":"x","user_data_templates":[]})"},
      {"capabilities all false", readAs<models::ImageModelCapabilities>,
       R"({"add_disk":false,"add_memory":false,"add_nic":false,"add_vcpu":false,"remove_disk":false,"remove_nic":false,"remove_vcpu":false})",
       "ok", "{}"},
      {"a null template skipped, the first failing one alone reported", readAs<models::ImageModel>,
       R"({"user_data_templates":[null,{"added_on":1,"content":"c","description":"d","label":"l","parameters":[]},{}]})",
       failureList({idMissing})},
      {"a template of zero values passes", readAs<Template>, fullTemplate, "ok", fullTemplate},
      {"a template without parameters", readAs<Template>,
       R"({"added_on":0,"content":"","description":"","id":"","label":""})",
       failureList({required("parameters")})},
      {"an empty template: every key, written as null", readAs<Template>, "{}",
       failureList({required("added_on"), required("content"), required("description"),
                    required("id"), required("label"), required("parameters")}),
       R"({"added_on":null,"content":null,"description":null,"id":null,"label":null,"parameters":null})"},
      {"a failing parameter, passed up unchanged", readAs<Template>,
       R"({"added_on":0,"content":"","description":"","id":"","label":"","parameters":[null,{"name":"n"},{}]})",
       failureList({failureList({required("default_value"), required("description")})})},
      {"a parameter of empty texts passes", readAs<TemplateParameter>,
       R"({"default_value":"","description":"","name":""})", "ok"},
  };
  // The table holds decoding, validation and writing together, so a change to a model's key order
  // or required members shows up here first as a changed text.
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::image_records_area
