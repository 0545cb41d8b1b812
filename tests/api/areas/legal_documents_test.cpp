// Legal documents: the plain-text getters ask for text and never read it, and the versions
// leave out what is absent or empty.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/admin/get_cookie_policy_parameters.h"
#include "swagger/generated/client/admin/get_cookie_policy_responses.h"
#include "swagger/generated/client/admin/get_legal_documents_parameters.h"
#include "swagger/generated/client/admin/get_legal_documents_responses.h"
#include "swagger/generated/client/admin/legal_documents_service.h"
#include "swagger/generated/client/admin/set_legal_documents_parameters.h"
#include "swagger/generated/client/admin/set_legal_documents_responses.h"
#include "swagger/generated/models/legal_document_versions.h"

namespace area_test::legal_documents_area {
namespace {

using namespace area_test::cases;

using AreaLegalDocuments = AreaClientTest;

// Exercises the legal document calls and their version model against a local test server. Each
// case sets a reply with answer() before making the call through api(), then checks the decoded
// result or the request that server() recorded. Setters and getters are called with null
// parameters and null auth, so the expectations also pin what is sent when the caller supplies
// nothing.
TEST_F(AreaLegalDocuments, PlainTextGetterReadsNothing) {
  for (std::string body : {"", "{\"json\":true}", "Cookie policy text"}) {
    SCOPED_TRACE(body);
    answer(openapi_test::Answer{200, "", {{"Content-Type", "text/plain"}}, body});
    auto r = api().Admin.LegalDocuments->GetCookiePolicy(nullptr, nullptr);
    ASSERT_TRUE(r) << r.error().text();
    // The text ends right after the operation name for all three bodies, even the one holding
    // JSON, so no body content reaches the response.
    EXPECT_EQ((*r)->Error(), "[GET /admin/legal/cookie_policy][200] getCookiePolicyOK ");
    auto got = server().last();
    EXPECT_EQ(got.target, "/api/1/admin/legal/cookie_policy");
    EXPECT_EQ(got.header("Accept"), "text/plain");
    // nullopt means the header is missing altogether, which is not the same as being sent empty.
    EXPECT_EQ(got.header("X-Fields"), std::nullopt);
  }
  expectRequests({{"set: nothing to send",
                   [](client::CloudAPI& a) {
                     return outcome(a.Admin.LegalDocuments->SetLegalDocuments(nullptr, nullptr));
                   },
                   "POST", "/api/1/admin/legal"}});
}

TEST_F(AreaLegalDocuments, Versions) {
  auto v = decoded<models::LegalDocumentVersions>(
      R"({"cookie_policy":{"current_version":0,"url":""},"privacy_policy":{"current_version":3,"url":"https://p"}})");
  EXPECT_EQ(validation(v), "ok");
  // Version 0 and the empty url are dropped, yet cookie_policy itself stays as {} because the
  // nested object was present in the input.
  EXPECT_EQ(marshalled(v),
            R"({"cookie_policy":{},"privacy_policy":{"current_version":3,"url":"https://p"}})");
  // An empty 200 body still counts as success and gives a payload that can be dereferenced, with
  // neither policy set.
  answer(openapi_test::json(200, ""));
  auto r = api().Admin.LegalDocuments->GetLegalDocuments(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(marshalled(*(*r)->GetPayload()), "{}");
}

}  // namespace
}  // namespace area_test::legal_documents_area
