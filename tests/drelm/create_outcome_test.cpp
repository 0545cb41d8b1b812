// What a create that failed tells about the platform: a refusal or a request that never went out
// made nothing, an answer that never came whole leaves it open, and only an object that was not
// there before the create settles it.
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

TEST(CreateOutcome, OpenOnlyWhenTheRequestMayHaveReachedThePlatform) {
  struct Case {
    const char* what;
    Error err;
    bool unknown;
  };
  const std::vector<Case> cases = {
      {"undocumented 500", apiError(500), false},
      {"undocumented 409", apiError(409), false},
      {"undocumented 404", apiError(404), false},
      {"undocumented 503", apiError(503), false},
      {"documented 400", Error::typed(drelm::api::client::customers::CreateCloudspaceBadRequest{}),
       false},
      {"a refusal under a wrapping text", Error::wrap("cannot create disk", apiError(503)), false},
      {"connection refused: never sent",
       sdk::openapi::notSent(
           Error("Post \"https://api.test/api/1/x\": Couldn't connect to server")),
       false},
      {"stopped before it went out",
       sdk::openapi::notSent(
           Error::wrap("Post \"https://api.test/api/1/x\"", sdk::core::canceledError())),
       false},
      {"undocumented success: carried out", apiError(201), true},
      {"bad gateway: the platform behind it may have acted", apiError(502), true},
      {"gateway timeout", Error::wrap("cannot create disk", apiError(504)), true},
      {"connection dropped",
       Error("Post \"https://api.test/api/1/x\": Server returned nothing (no headers, no data)"),
       true},
      {"timed out", Error(std::string(sdk::core::kDeadlineExceeded)), true},
      {"success whose body does not decode", Error("unexpected end of JSON input"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(drelm::outcomeUnknown(c.err), c.unknown) << c.what;
}

// The candidates listed after a lost answer are told apart by those listed before the create:
// only an object that was not there is the one it made. A namesake that existed before is never
// taken, and the error names it with the command that imports it.
TEST(CreateOutcome, SettlesOnlyOnAnObjectThatWasNotThereBefore) {
  const Error lost(
      "Post \"https://api.test/api/1/x\": transfer closed with 10 bytes remaining to read");
  using Found = Result<std::vector<std::string>>;
  struct Case {
    const char* what;
    Error createErr;
    std::vector<std::string> before;
    std::optional<Found> found;  // none: the lookup must not run
    std::optional<std::string> id;
    bool unsettled;
    std::vector<std::string> errorHas;
  };
  const std::vector<Case> cases = {
      {"refused: no lookup, its error",
       apiError(409),
       {},
       std::nullopt,
       std::nullopt,
       false,
       {"409"}},
      {"never sent: no lookup",
       sdk::openapi::notSent(Error("Post: Could not resolve host")),
       {"7"},
       std::nullopt,
       std::nullopt,
       false,
       {"Could not resolve host"}},
      {"lost, one new", lost, {}, Found({"9"}), "9", false, {}},
      {"lost, one new beside a namesake", lost, {"7"}, Found({"7", "9"}), "9", false, {}},
      {"lost, nothing there: the create's error",
       lost,
       {},
       Found(std::vector<std::string>{}),
       std::nullopt,
       false,
       {"transfer closed"}},
      {"lost, only the namesake from before",
       lost,
       {"7"},
       Found({"7"}),
       std::nullopt,
       false,
       {"transfer closed", "machine \"web\" was not made", "existed before its create (7)",
        "terraform import try-ostwyn-cloud_machine.<name> c1/cs1/7"}},
      {"lost, two new: made by someone else meanwhile",
       lost,
       {},
       Found({"7", "9"}),
       std::nullopt,
       false,
       {"cannot tell whether machine \"web\" was created (Post", "2 objects",
        "appeared while it was sent (7, 9)",
        "terraform import try-ostwyn-cloud_machine.<name> c1/cs1/7"}},
      {"lost, lookup fails: both errors, unsettled",
       lost,
       {},
       Found(sdk::core::fail("list: 500")),
       std::nullopt,
       true,
       {"cannot tell whether machine \"web\" was created (Post", "list: 500"}},
  };
  drelm::ImportHint hint{"machine", [](const std::string& id) { return "c1/cs1/" + id; }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool ran = false;
    auto out = drelm::settleCreate("machine \"web\"", hint, c.createErr, c.before, [&]() -> Found {
      ran = true;
      return c.found.value_or(Found());
    });
    EXPECT_EQ(ran, c.found.has_value());
    EXPECT_EQ(out.id, c.id);
    EXPECT_EQ(out.unsettled, c.unsettled);
    if (c.id) continue;
    for (const auto& part : c.errorHas) {
      EXPECT_NE(out.error.text().find(part), std::string::npos) << out.error.text();
    }
  }
}

// A look that fails is tried again before the create gives up: the object a create made is
// never left behind for a dropped connection or a refusal that passes at once.
TEST(CreateOutcome, FailedLookIsTriedAgain) {
  const Error lost("Post \"https://api.test/api/1/x\": Empty reply from server");
  drelm::ImportHint hint{"machine", [](const std::string& id) { return "c1/cs1/" + id; }};
  for (int failures : {1, 2, 3}) {
    SCOPED_TRACE(failures);
    int calls = 0;
    auto out = drelm::settleCreate("machine \"web\"", hint, lost, {"7"},
                                   [&]() -> Result<std::vector<std::string>> {
                                     if (++calls <= failures) return sdk::core::fail("list: 503");
                                     return std::vector<std::string>{"7", "9"};
                                   });
    if (failures < 3) {
      EXPECT_EQ(out.id, "9");
      EXPECT_EQ(calls, failures + 1);
    } else {
      EXPECT_FALSE(out.id);
      EXPECT_TRUE(out.unsettled);
      EXPECT_EQ(calls, 3);
    }
  }
}

}  // namespace
