// What a create that failed tells about the platform: a refusal made nothing, an answer that
// never came whole leaves it open, and only a lookup that finds exactly one object settles it.
#include "drelm/create_outcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/openapi/transport.h"
#include "swagger/generated/client/customers/create_cloudspace_responses.h"

namespace {

using sdk::core::Error;
using sdk::core::Result;

Error apiError(int code) {
  sdk::openapi::ClientResponse resp;
  resp.code = code;
  return Error::typed(sdk::openapi::APIError("createVirtualMachine", resp, code));
}

TEST(CreateOutcome, OnlyAnAnswerWithAnErrorStatusIsARefusal) {
  struct Case {
    const char* what;
    Error err;
    bool unknown;
  };
  const std::vector<Case> cases = {
      {"undocumented 500", apiError(500), false},
      {"undocumented 409", apiError(409), false},
      {"undocumented 404", apiError(404), false},
      {"documented 400", Error::typed(drelm::api::client::customers::CreateCloudspaceBadRequest{}),
       false},
      {"a refusal under a wrapping text", Error::wrap("cannot create disk", apiError(503)), false},
      {"undocumented success: carried out", apiError(201), true},
      {"connection dropped",
       Error("Post \"https://api.test/api/1/x\": Server returned nothing (no headers, no data)"),
       true},
      {"timed out", Error(std::string(sdk::core::kDeadlineExceeded)), true},
      {"success whose body does not decode", Error("unexpected end of JSON input"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(drelm::outcomeUnknown(c.err), c.unknown) << c.what;
}

TEST(CreateOutcome, SettlesByWhatTheLookupFinds) {
  const Error lost(
      "Post \"https://api.test/api/1/x\": transfer closed with 10 bytes remaining to read");
  struct Case {
    const char* what;
    Error createErr;
    std::optional<Result<std::optional<std::string>>> found;  // none: the lookup must not run
    std::optional<std::string> id;
    bool unsettled;
    std::string errorHas;
  };
  const std::vector<Case> cases = {
      {"refused: no lookup, its error", apiError(409), std::nullopt, std::nullopt, false, "409"},
      {"lost, found", lost, std::optional<std::string>("vm-7"), "vm-7", false, ""},
      {"lost, nothing there: the create's error", lost, std::optional<std::string>(), std::nullopt,
       false, "transfer closed"},
      {"lost, lookup fails: both errors, unsettled", lost,
       Result<std::optional<std::string>>(sdk::core::fail("list: 500")), std::nullopt, true,
       "cannot tell whether machine \"web\" was created (Post"},
  };
  for (const auto& c : cases) {
    bool ran = false;
    auto out = drelm::settleCreate("machine \"web\"", c.createErr,
                                   [&]() -> Result<std::optional<std::string>> {
                                     ran = true;
                                     return c.found.value_or(std::optional<std::string>());
                                   });
    EXPECT_EQ(ran, c.found.has_value()) << c.what;
    EXPECT_EQ(out.id, c.id) << c.what;
    EXPECT_EQ(out.unsettled, c.unsettled) << c.what;
    if (!c.id) {
      EXPECT_NE(out.error.text().find(c.errorHas), std::string::npos)
          << c.what << ": " << out.error.text();
    }
    if (c.unsettled) {
      EXPECT_NE(out.error.text().find("list: 500"), std::string::npos) << out.error.text();
    }
  }
}

TEST(CreateOutcome, NeverPicksAmongNamesakes) {
  auto none = drelm::soleCandidate("machine name \"web\"", {});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto one = drelm::soleCandidate("machine name \"web\"", {"7"});
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, "7");
  auto two = drelm::soleCandidate("machine name \"web\"", {"7", "9"});
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().text(),
            "2 objects match machine name \"web\" (7, 9): cannot tell which one the create made; "
            "import it");
}

}  // namespace
