// Branding: the colour scheme's seven defaults reach the wire only when applied, the logo goes up
// as a URL-encoded form (the first consumed type) and comes down as PNG bytes into the caller's
// stream, with a typed 404.
#include <gtest/gtest.h>

#include <sstream>

#include "case_tables.h"
#include "swagger/generated/client/admin/branding_logo_service.h"
#include "swagger/generated/client/admin/get_color_scheme_parameters.h"
#include "swagger/generated/client/admin/get_color_scheme_responses.h"
#include "swagger/generated/client/admin/get_logo_parameters.h"
#include "swagger/generated/client/admin/get_logo_responses.h"
#include "swagger/generated/client/admin/set_color_scheme_parameters.h"
#include "swagger/generated/client/admin/set_color_scheme_responses.h"
#include "swagger/generated/client/admin/set_logo_parameters.h"
#include "swagger/generated/client/admin/set_logo_responses.h"

namespace area_test::branding_logo_area {
namespace {

using namespace area_test::cases;
namespace ad = client::admin;

using AreaBrandingLogo = AreaClientTest;

// Compared with the raw target byte for byte, so the keys must stay in alphabetical order and the
// escapes in upper case. Each colour's '#' travels as %23, since a bare '#' would end the query
// and start a fragment: "#1976D2" becomes primary=%231976D2.
constexpr const char* kAllDefaults =
    "/api/1/admin/branding/"
    "color-scheme?accent=%2382B1FF&error=%23FF5252&info=%232196F3&primary=%231976D2"
    "&secondary=%23424242&success=%234CAF50&warning=%23FFC107";

TEST_F(AreaBrandingLogo, ColourSchemeRequests) {
  // A row that stops after the target still checks more: an empty body, no X-Fields, and
  // "application/json" as Content-Type for the POSTs but none for the GET.
  expectRequests({
      {"no record: no colour",
       [](client::CloudAPI& a) {
         return outcome(a.Admin.BrandingLogo->SetColorScheme(nullptr, nullptr));
       },
       "POST", "/api/1/admin/branding/color-scheme"},
      {"one colour, an empty one left out",
       [](client::CloudAPI& a) {
         // Info is set here, but to "", so it drops out of the query just as an untouched colour
         // does.
         auto p = ad::NewSetColorSchemeParams().WithAccent("#000000").WithInfo("");
         return outcome(a.Admin.BrandingLogo->SetColorScheme(p, nullptr));
       },
       "POST", "/api/1/admin/branding/color-scheme?accent=%23000000"},
      {"defaults replace what was set",
       [](client::CloudAPI& a) {
         // The order of the chain matters: WithDefaults comes last and overwrites "#111111", so
         // the target carries primary=%231976D2.
         auto p = ad::NewSetColorSchemeParams().WithPrimary("#111111").WithDefaults();
         return outcome(a.Admin.BrandingLogo->SetColorScheme(p, nullptr));
       },
       "POST", kAllDefaults},
      {"read with a field mask",
       [](client::CloudAPI& a) {
         // The mask travels in the X-Fields header and leaves the target without a query. The ""
         // before "accent" in this row is the expected body.
         return outcome(a.Admin.BrandingLogo->GetColorScheme(
             ad::NewGetColorSchemeParams().WithXFields("accent"), nullptr));
       },
       "GET", "/api/1/admin/branding/color-scheme", "", "accent"},
  });

  // An empty object decodes, and the missing colour reads as "": the client does not fill in its
  // own default for an answer.
  answer(openapi_test::json(200, "{}"));
  auto r = api().Admin.BrandingLogo->GetColorScheme(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->Primary, "");
  // Valid JSON of the wrong kind, an array where an object is due, must fail the call.
  answer(openapi_test::json(200, "[1]"));
  EXPECT_FALSE(api().Admin.BrandingLogo->GetColorScheme(nullptr, nullptr));
}

TEST_F(AreaBrandingLogo, LogoUploadIsAURLEncodedForm) {
  struct Case {
    const char* name;
    std::string logo;
    std::string body;
  } cases[] = {
      {"escaped", "a b&c=d", "logo=a+b%26c%3Dd"},
      {"plain", "PNGDATA", "logo=PNGDATA"},
      {"empty logo: no field, no body", "", ""},
  };
  // The form type is expected for the empty logo too, although nothing is sent in the body. In the
  // first row the space becomes '+', '&' becomes %26 and '=' becomes %3D, so the value cannot be
  // split into further fields.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().clearRequests();
    // The 200 carries a body that is not JSON, so the call succeeds only if the reader leaves it
    // alone.
    answer(openapi_test::json(200, std::string(kUnreadable)));
    auto r = api().Admin.BrandingLogo->SetLogo(ad::NewSetLogoParams().WithLogo(c.logo), nullptr);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)->Error(), "[POST /admin/branding/logo][200] setLogoOK ");
    auto got = server().last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/api/1/admin/branding/logo");
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.header("Content-Type"), "application/x-www-form-urlencoded");
  }
}

TEST_F(AreaBrandingLogo, LogoDownload) {
  // The explicit length carries the bytes past the embedded NUL; converting from a plain C string
  // would stop after the first eight.
  const std::string png("\x89PNG\r\n\x1a\n\0\x01binary", 16);
  answer(openapi_test::Answer{200, "", {{"Content-Type", "image/png"}}, png});
  std::ostringstream out;
  auto r = api().Admin.BrandingLogo->GetLogo(nullptr, nullptr, out);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(out.str(), png);
  // The payload is the address of the caller's own stream, not a copy, so it is good only as long
  // as that stream lives.
  EXPECT_EQ((*r)->GetPayload(), &out);
  EXPECT_EQ(server().last().header("Accept"), "image/png");
  EXPECT_EQ(server().last().target, "/api/1/admin/branding/logo");

  // A writer that refuses the bytes makes the download fail, not succeed with a part of it.
  std::ostringstream broken;
  // With badbit set beforehand every insertion fails. The PNG answer from above is still the one
  // served, so the error comes from the writing and not from the status.
  broken.setstate(std::ios::badbit);
  auto unwritten = api().Admin.BrandingLogo->GetLogo(nullptr, nullptr, broken);
  ASSERT_FALSE(unwritten);
  EXPECT_EQ(unwritten.error().text(), "writing the download to the output stream failed");

  answer(openapi_test::Answer{
      404, "", {{"Content-Type", "application/json"}}, std::string(kUnreadable)});
  std::ostringstream none;
  auto missing = api().Admin.BrandingLogo->GetLogo(nullptr, nullptr, none);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(typedAs<ad::GetLogoNotFound>(missing.error()));
  EXPECT_EQ(missing.error().text(), "[GET /admin/branding/logo][404] getLogoNotFound ");
  // The body of an error answer must not leak into the caller's stream.
  EXPECT_EQ(none.str(), "");

  answer(openapi_test::Answer{
      500, "", {{"Content-Type", "application/json"}}, std::string(kUnreadable)});
  // A 500 has no type of its own here, so it must arrive as the general API error that carries the
  // status.
  auto failed = api().Admin.BrandingLogo->GetLogo(nullptr, nullptr, none);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(sdk::openapi::isAPIErrorCode(failed.error(), 500));
}

}  // namespace
}  // namespace area_test::branding_logo_area
