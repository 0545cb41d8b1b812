// CD-ROM images: creation from a URL or by the three-step upload, the logo flag,
// "permanently" and the restore reason of one blank that only SetDefaults installs, the four
// answers without payload left unread, and the list shape with categories as one text and
// tags as a list, the opposite of the single-image record it is read with.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "model_table.h"
#include "request_table.h"
#include "swagger/generated/client/customers/cdrom_images_service.h"
#include "swagger/generated/client/customers/create_cdrom_multipart_upload_parameters.h"
#include "swagger/generated/client/customers/create_cdrom_multipart_upload_responses.h"
#include "swagger/generated/client/customers/create_customer_cdrom_image_from_file_parameters.h"
#include "swagger/generated/client/customers/create_customer_cdrom_image_from_file_responses.h"
#include "swagger/generated/client/customers/create_customer_cdrom_image_parameters.h"
#include "swagger/generated/client/customers/create_customer_cdrom_image_responses.h"
#include "swagger/generated/client/customers/delete_customer_cdrom_image_parameters.h"
#include "swagger/generated/client/customers/delete_customer_cdrom_image_responses.h"
#include "swagger/generated/client/customers/get_cdrom_info_parameters.h"
#include "swagger/generated/client/customers/get_cdrom_info_responses.h"
#include "swagger/generated/client/customers/get_cdrom_logo_parameters.h"
#include "swagger/generated/client/customers/get_cdrom_logo_responses.h"
#include "swagger/generated/client/customers/list_customer_cdrom_images_parameters.h"
#include "swagger/generated/client/customers/list_customer_cdrom_images_responses.h"
#include "swagger/generated/client/customers/restore_customer_cdrom_image_parameters.h"
#include "swagger/generated/client/customers/restore_customer_cdrom_image_responses.h"
#include "swagger/generated/client/customers/upload_cdrom_part_parameters.h"
#include "swagger/generated/client/customers/upload_cdrom_part_responses.h"
#include "swagger/generated/models/cdro_ms.h"
#include "swagger/generated/models/cdrom_images_model.h"
#include "swagger/generated/models/tessmar_structs_drelm_dataclasses_drelm_create_image_expect_struct.h"

namespace area_test::cdrom_images_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaCDROMImages = AreaClientTest;
using Finish = models::TessmarStructsDrelmDataclassesDrelmCreateImageExpectStruct;

// This prefix fits customer "c" and location "l". Cases that leave these ids empty write their
// whole path out instead.
constexpr const char* kCD = "/api/1/customers/c/locations/l/cdrom-images";

TEST_F(AreaCDROMImages, Requests) {
  // A std::string copy lets the cases append with +. The strings built that way are temporaries,
  // and the pointers from c_str() stay valid because temporaries live until the whole
  // expectRequests call has ended. Moved into a named table that stores the pointers, they would
  // dangle before the check ran.
  const std::string cd = kCD;
  expectRequests({
      {"create: an empty URL is left out, the request still goes",
       [](client::CloudAPI& a) {
         // The URL is not set at all and the OS name is set to empty text. Both are missing from
         // the expected query, so for text fields empty and unset look the same on the wire.
         // WithDefaults comes last on purpose: had it reset the record, name, os_type and the path
         // ids would be gone.
         auto p = cu::NewCreateCustomerCDROMImageParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithName("tools")
                      .WithOsType("Linux")
                      .WithOsName("")
                      .WithDefaults();  // no defaults: nothing is lost
         return outcome(a.Customers.CdromImages->CreateCustomerCDROMImage(p, nullptr));
       },
       "POST", (cd + "?name=tools&os_type=Linux").c_str()},
      {"create from a URL",
       [](client::CloudAPI& a) {
         // Query keys leave in alphabetical order, not in the order of the setters: os_name comes
         // before os_type although it is set after it. The URL is escaped as one value, so its own
         // "?v=1" becomes %3Fv%3D1 and cannot be taken for a further parameter of this request.
         auto p = cu::NewCreateCustomerCDROMImageParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithName("tools")
                      .WithOsType("Linux")
                      .WithOsName("Other")
                      .WithURL("https://iso.example/t.iso?v=1");
         return outcome(a.Customers.CdromImages->CreateCustomerCDROMImage(p, nullptr));
       },
       "POST",
       (cd +
        "?name=tools&os_name=Other&os_type=Linux&url=https%3A%2F%2Fiso.example%2Ft.iso%3Fv%3D1")
           .c_str()},
      {"start",
       [](client::CloudAPI& a) {
         // The answer has to be in place before the call below. The lambda captures nothing and so
         // has no fixture object, which is why answer is reached as a static member through the
         // class name.
         AreaClientTest::answer(
             openapi_test::json(200, R"({"object_name":"o","part_size":1,"upload_id":"u"})"));
         // The file name travels in the query, while X-Fields is expected in the last column of
         // the case, apart from path and query. The empty text before it is the expected body.
         auto p = cu::NewCreateCDROMMultipartUploadParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithFileName("t.iso");
         return outcome(a.Customers.CdromImages->CreateCDROMMultipartUpload(
             p.WithXFields("upload_id"), nullptr));
       },
       "POST", (cd + "/upload-cdrom?file_name=t.iso").c_str(), "", "upload_id"},
      {"part: no body, SetDefaults changes nothing",
       [](client::CloudAPI& a) {
         // Upload id and part id are path segments and the part id is text, while the object name
         // goes into the query. Setting the defaults last proves that this operation keeps its
         // record; the read case further down loses its own in the same position.
         auto p = cu::NewUploadCDROMPartParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithUploadID("u")
                      .WithPartID("1")
                      .WithObjectName("o")
                      .WithDefaults();
         return outcome(a.Customers.CdromImages->UploadCDROMPart(p, nullptr));
       },
       "PUT", (cd + "/u/upload-part/1?object_name=o").c_str()},
      {"part: an empty object name is left out",
       [](client::CloudAPI& a) {
         // Null parameters act like a record with no field set. The ids are not checked before
         // sending: each empty one leaves its slashes in place, giving "customers//locations//",
         // and the request still goes out.
         return outcome(a.Customers.CdromImages->UploadCDROMPart(nullptr, nullptr));
       },
       "PUT", "/api/1/customers//locations//cdrom-images//upload-part/"},
      {"finish with the part list",
       [](client::CloudAPI& a) {
         // The part list is assigned although it is empty, and an assigned empty list is written
         // as []. The expected body ends in a line feed because the client writes one after the
         // JSON text, so a comparison without it would fail.
         auto body = std::make_shared<Finish>();
         body->ObjectName = "o";
         body->UploadedParts = std::vector<
             std::shared_ptr<models::TessmarStructsDrelmDataclassesDrelmUploadedParts>>{};
         auto p = cu::NewCreateCustomerCDROMImageFromFileParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithUploadID("u")
                      .WithName("tools")
                      .WithPayload(body);
         return outcome(a.Customers.CdromImages->CreateCustomerCDROMImageFromFile(p, nullptr));
       },
       "POST", (cd + "/u/finish-cdrom-upload?name=tools").c_str(),
       "{\"object_name\":\"o\",\"uploaded_parts\":[]}\n"},
      {"finish without a body",
       [](client::CloudAPI& a) {
         // Neither name nor payload is set, so the path has no query and the case expects no body.
         // A missing payload does not stop the request, and nothing such as "null" is sent in its
         // place.
         auto p = cu::NewCreateCustomerCDROMImageFromFileParams()
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithUploadID("u");
         return outcome(a.Customers.CdromImages->CreateCustomerCDROMImageFromFile(p, nullptr));
       },
       "POST", (cd + "/u/finish-cdrom-upload").c_str()},
      {"list: SetDefaults sends include_logo false",
       [](client::CloudAPI& a) {
         // The defaults go in first, so whatever they reset is filled in again by the setters that
         // follow. This is the order to use when both the defaults and the ids are wanted.
         auto p =
             cu::NewListCustomerCDROMImagesParams().WithDefaults().WithCustomerID("c").WithLocation(
                 "l");
         return outcome(a.Customers.CdromImages->ListCustomerCDROMImages(p, nullptr));
       },
       "GET", (cd + "?include_logo=false").c_str()},
      {"read: SetDefaults clears the id, the path and X-Fields",
       [](client::CloudAPI& a) {
         // Every field is filled first so that the loss shows. WithDefaults then runs inside the
         // call: id 4 becomes 0, customer and location become empty segments, the X-Fields value
         // is gone, and include_logo=false is the sole thing added.
         auto p = cu::NewGetCDROMInfoParams()
                      .WithCdromID(4)
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithXFields("name");
         return outcome(a.Customers.CdromImages->GetCDROMInfo(p.WithDefaults(), nullptr));
       },
       "GET", "/api/1/customers//locations//cdrom-images/0?include_logo=false"},
      {"read: a negative id keeps its sign",
       [](client::CloudAPI& a) {
         // The id is formatted as a signed number and no range check stops it, so -4 ends up as
         // the last path segment. The logo flag, set by hand here, is written as the word true.
         auto p = cu::NewGetCDROMInfoParams()
                      .WithCdromID(-4)
                      .WithCustomerID("c")
                      .WithLocation("l")
                      .WithIncludeLogo(true);
         return outcome(a.Customers.CdromImages->GetCDROMInfo(p, nullptr));
       },
       "GET", (cd + "/-4?include_logo=true").c_str()},
      {"logo: never an X-Fields header",
       [](client::CloudAPI& a) {
         // The id sits in the middle of this path, before the fixed segment "logo". No query is
         // expected either: the include_logo flag of the list and read calls plays no part here.
         auto p = cu::NewGetCDROMLogoParams().WithCdromID(4).WithCustomerID("c").WithLocation("l");
         return outcome(a.Customers.CdromImages->GetCDROMLogo(p, nullptr));
       },
       "GET", (cd + "/4/logo").c_str()},
      {"delete: no permanently unless set",
       [](client::CloudAPI& a) {
         // Unset and false are different requests. Here the path ends at /4 with no query, while
         // the next case states permanently=false; a caller who relies on the value being sent has
         // to set it or ask for the defaults.
         auto p = cu::NewDeleteCustomerCDROMImageParams()
                      .WithCdromID(4)
                      .WithCustomerID("c")
                      .WithLocation("l");
         return outcome(a.Customers.CdromImages->DeleteCustomerCDROMImage(p, nullptr));
       },
       "DELETE", (cd + "/4").c_str()},
      {"delete: SetDefaults sends false",
       [](client::CloudAPI& a) {
         // The id and both path values are set after the defaults, and all three appear in the
         // expected path beside the flag.
         auto p = cu::NewDeleteCustomerCDROMImageParams()
                      .WithDefaults()
                      .WithCdromID(4)
                      .WithCustomerID("c")
                      .WithLocation("l");
         return outcome(a.Customers.CdromImages->DeleteCustomerCDROMImage(p, nullptr));
       },
       "DELETE", (cd + "/4?permanently=false").c_str()},
      {"restore: no reason without SetDefaults",
       [](client::CloudAPI& a) {
         // A record fresh from its constructor holds no reason, so the query is empty. The default
         // is not added by the client at sending time.
         auto p = cu::NewRestoreCustomerCDROMImageParams()
                      .WithCdromID(4)
                      .WithCustomerID("c")
                      .WithLocation("l");
         return outcome(a.Customers.CdromImages->RestoreCustomerCDROMImage(p, nullptr));
       },
       "PUT", (cd + "/4/restore").c_str()},
      {"restore: SetDefaults gives one blank",
       [](client::CloudAPI& a) {
         // The default reason is a single space. It is not empty text, so it is not left out, and
         // query escaping turns the space into "+", which gives reason=+.
         auto p = cu::NewRestoreCustomerCDROMImageParams()
                      .WithDefaults()
                      .WithCdromID(4)
                      .WithCustomerID("c")
                      .WithLocation("l");
         return outcome(a.Customers.CdromImages->RestoreCustomerCDROMImage(p, nullptr));
       },
       "PUT", (cd + "/4/restore?reason=+").c_str()},
      {"restore: an empty reason is left out",
       [](client::CloudAPI& a) {
         // WithReason("") comes after the defaults and overwrites the blank, and the empty text is
         // then dropped from the query. Customer and location are not set in this case, hence the
         // empty segments and the path written out in full.
         auto p =
             cu::NewRestoreCustomerCDROMImageParams().WithDefaults().WithCdromID(4).WithReason("");
         return outcome(a.Customers.CdromImages->RestoreCustomerCDROMImage(p, nullptr));
       },
       "PUT", "/api/1/customers//locations//cdrom-images/4/restore"},
  });
}

TEST_F(AreaCDROMImages, Answers) {
  // Result texts quote the route template with its placeholders, not the path that was sent. That
  // is why the calls in this test can pass null parameters and still have fixed expected texts.
  const std::string cd = "/customers/{customer_id}/locations/{location}/cdrom-images";
  // A success without payload ends in one blank after "OK". A 201 belongs to the 2xx range, yet
  // this operation has a typed answer for 200 and not for 201, so it comes back as an APIError,
  // and a caller sees a failure although the server reported a creation.
  expectStatuses(
      {{200, Outcome::Success, "[POST " + cd + "][200] createCustomerCDROMImageOK "},
       {201, Outcome::APIError, apiErrorText("201 Created", 201)}},
      [&] { return api().Customers.CdromImages->CreateCustomerCDROMImage(nullptr, nullptr); });
  expectStatuses({{200, Outcome::Success,
                   "[PUT " + cd + "/{upload_id}/upload-part/{part_id}][200] uploadCDROMPartOK "}},
                 [&] { return api().Customers.CdromImages->UploadCDROMPart(nullptr, nullptr); });
  expectStatuses(
      {{200, Outcome::Success,
        "[POST " + cd +
            "/{upload_id}/finish-cdrom-upload][200] createCustomerCDROMImageFromFileOK "},
       {404, Outcome::APIError, apiErrorText("404 Not Found", 404)}},
      [&] {
        return api().Customers.CdromImages->CreateCustomerCDROMImageFromFile(nullptr, nullptr);
      });
  expectStatuses({{200, Outcome::Success, "[GET " + cd + "/{cdrom_id}/logo][200] getCDROMLogoOK "}},
                 [&] { return api().Customers.CdromImages->GetCDROMLogo(nullptr, nullptr); });
  // The body of a logo answer is not read, but its content type still matters. With no consumer
  // registered for image/svg+xml the call fails even at status 200, before a typed answer is
  // returned.
  answer(openapi_test::Answer{200, "", {{"Content-Type", "image/svg+xml"}}, "<svg/>"});
  auto svg = api().Customers.CdromImages->GetCDROMLogo(nullptr, nullptr);
  // The assertion ends the test here on an unexpected success, since the next line asks for an
  // error that would then not exist.
  ASSERT_FALSE(svg);
  EXPECT_EQ(svg.error().text(), "no consumer: \"image/svg+xml\"");

  // Two blanks follow "OK" when a payload is printed after it, unlike the single blank of the
  // answers without payload above. The texts are compared to the letter, so both must be kept.
  const std::string list = "[GET " + cd + "][200] listCustomerCDROMImagesOK  ";
  // Expected texts ending in dots give just the start of the result. List items print as addresses
  // that change from run to run, and the wording of a JSON error belongs to the parser. A value of
  // the wrong JSON type in one item fails the whole answer, so no partial list is returned.
  const AnswerCase listed[] = {
      {"empty body: no list", 200, "", "ok: " + list + "&{Result:[]}"},
      {"the list shape", 200, R"({"result":[{"categories":"os","tags":["a"],"public":true}]})",
       "ok: " + list + "&{Result:[..."},
      {"categories as a list: the record shape's trap", 200,
       R"({"result":[{"categories":["os"]}]})", "json: ..."},
      {"tags as one text: the record shape's trap", 200, R"({"result":[{"tags":"a"}]})",
       "json: ..."},
      {"404", 404, "gone", "unexpected response: 404 Not Found: gone (status 404): {}"},
  };
  checkAnswers(listed, [&] {
    return api().Customers.CdromImages->ListCustomerCDROMImages(nullptr, nullptr);
  });

  // The same two keys have their types swapped against the list: here categories is a list and
  // tags is one text. The printed record starts with BootDiskSize:0 although the JSON has no such
  // key, so an absent number cannot be told from a zero.
  const AnswerCase one[] = {
      {"the record shape", 200, R"({"categories":["os"],"tags":"a","image_id":4})",
       "ok: [GET " + cd +
           "/{cdrom_id}][200] getCDROMInfoOK  &{BootDiskSize:0 BootType: Capabilities:<nil> "
           "Categories:[..."},
      {"categories as one text", 200, R"({"categories":"os"})", "json: ..."},
  };
  checkAnswers(one, [&] { return api().Customers.CdromImages->GetCDROMInfo(nullptr, nullptr); });

  const AnswerCase changes[] = {
      {"deleted", 200, R"({"success":true})",
       "ok: [DELETE " + cd + "/{cdrom_id}][200] deleteCustomerCDROMImageOK  &{Success:true}"},
  };
  checkAnswers(changes, [&] {
    return api().Customers.CdromImages->DeleteCustomerCDROMImage(nullptr, nullptr);
  });
  // A body without "success" still counts as a good answer and reads as Success:false. A result
  // without error therefore does not tell that the restore was confirmed; the field has to be
  // looked at.
  const AnswerCase restored[] = {
      {"restored", 200, "{}",
       "ok: [PUT " + cd +
           "/{cdrom_id}/restore][200] restoreCustomerCDROMImageOK  &{Success:false}"},
  };
  checkAnswers(restored, [&] {
    return api().Customers.CdromImages->RestoreCustomerCDROMImage(nullptr, nullptr);
  });
  // An empty body at status 200 is accepted, and all three fields stay null. Code that goes on to
  // upload parts has to test UploadID and PartSize before using them, because the call itself
  // reports no error.
  const AnswerCase started[] = {
      {"started", 200, "",
       "ok: [POST " + cd +
           "/upload-cdrom][200] createCDROMMultipartUploadOK  &{ObjectName:<nil> "
           "PartSize:<nil> UploadID:<nil>}"},
  };
  checkAnswers(started, [&] {
    return api().Customers.CdromImages->CreateCDROMMultipartUpload(nullptr, nullptr);
  });
}

// Each case reads JSON into a model and states the verdict and the text the model is written back
// as. The last column shows what a round trip changes or loses.
TEST(AreaCDROMImagesModels, ListShape) {
  // List fields are written even when unset, as null, and an empty list stays []. Scalars with a
  // zero value are dropped: cdrom_id 0 and public false vanish, so after a round trip "not public"
  // and "not stated" are the same. Keys are written in a fixed alphabetical order whatever order
  // they arrived in, as the last case shows by starting with tags and ending with categories.
  const ReadCase cases[] = {
      {"no list", readAs<models::CDROMs>, "{}", "ok", R"({"result":null})"},
      {"null items pass", readAs<models::CDROMs>, R"({"result":[null,{}]})", "ok",
       R"({"result":[null,{"tags":null}]})"},
      {"an empty image: only tags, as null", readAs<models::CdromImagesModel>, "{}", "ok",
       R"({"tags":null})"},
      {"zero id and public false are left out", readAs<models::CdromImagesModel>,
       R"({"cdrom_id":0,"public":false,"tags":[]})", "ok", R"({"tags":[]})"},
      {"keys in order", readAs<models::CdromImagesModel>,
       R"({"tags":["t"],"status":"CREATED","public":true,"cdrom_id":4,"categories":"os","docs_url":"https://d"})",
       "ok",
       R"({"categories":"os","cdrom_id":4,"docs_url":"https://d","public":true,"status":"CREATED","tags":["t"]})"},
  };
  checkReadCases(cases);
}

}  // namespace
}  // namespace area_test::cdrom_images_area
