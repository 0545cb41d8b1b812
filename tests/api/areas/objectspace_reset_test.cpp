// A reset answers the objectspace's new credentials: the Error text shows the access key, and
// the secret key never shows, neither in the Error text nor in the debug dump.
#include <gtest/gtest.h>

#include "case_tables.h"
#include "swagger/generated/client/customers/objectspace_reset_service.h"
#include "swagger/generated/client/customers/reset_objectspace_parameters.h"
#include "swagger/generated/client/customers/reset_objectspace_responses.h"

namespace area_test::objectspace_reset_area {
namespace {

using namespace area_test::cases;
namespace cu = client::customers;

using AreaObjectspaceReset = AreaClientTest;

constexpr const char* kCredentials = R"({"access_key":"AK-visible","secret_key":"SECRET-value-2"})";

TEST_F(AreaObjectspaceReset, RequestAndTheMaskedSecret) {
  expectRequests({{"reset",
                   [](client::CloudAPI& a) {
                     auto p =
                         cu::NewResetObjectspaceParams().WithCustomerID("c").WithObjectspaceID("o");
                     return outcome(a.Customers.ObjectspaceReset->ResetObjectspace(p, nullptr));
                   },
                   "PUT", "/api/1/customers/c/objectspaces/o/reset"}});

  answer(openapi_test::json(200, kCredentials));
  auto r = api().Customers.ObjectspaceReset->ResetObjectspace(nullptr, nullptr);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->GetPayload()->SecretKey, "SECRET-value-2");
  // The access key is what a reset hands out to be shown; its secret key never shows.
  EXPECT_EQ((*r)->Error(),
            "[PUT /customers/{customer_id}/objectspaces/{objectspace_id}/reset][200] "
            "resetObjectspaceOK  &{AccessKey:AK-visible SecretKey:********}");

  openapi_test::ScopedEnv debug("SWAGGER_DEBUG", "1");
  auto dumping = client::NewHTTPClientWithConfig(
      nullptr, client::TransportConfig{server().host(), "/api/1", {"https"}});
  ::testing::internal::CaptureStderr();
  auto again = dumping.Customers.ObjectspaceReset->ResetObjectspace(nullptr, nullptr);
  std::string dump = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_NE(dump.find(R"("secret_key":"********")"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("SECRET"), std::string::npos) << dump;

  answer(openapi_test::Answer{200, "", {}, ""});
  auto empty = api().Customers.ObjectspaceReset->ResetObjectspace(nullptr, nullptr);
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ((*empty)->GetPayload()->SecretKey, "");
}

}  // namespace
}  // namespace area_test::objectspace_reset_area
