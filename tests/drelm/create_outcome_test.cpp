// What a create that failed tells about the platform: a refusal or a request that never went out
// made nothing, and an answer that never came whole leaves it open, which a list of what matches
// cannot settle.
#include "drelm/create_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// After a lost answer nothing the list reports tells an object the create made from one that was
// there before or that another client made meanwhile: none is taken, and the error names each
// with the command that imports it. A list that holds none gives the create's own error.
TEST(CreateOutcome, LostAnswerTakesNothingAndNamesEachCandidate) {
  const Error lost(
      "Post \"https://api.test/api/1/x\": transfer closed with 10 bytes remaining to read");
  using Found = Result<std::vector<std::string>>;
  std::vector<std::string> many;
  for (int i = 1; i <= 12; ++i) many.push_back(std::to_string(i));
  struct Case {
    const char* what;
    Error createErr;
    std::optional<Found> found;  // none: the look must not run
    std::vector<std::string> errorHas;
    std::vector<std::string> errorLacks;
  };
  const std::string cmd = "terraform import try-ostwyn-cloud_machine.<name> c1/cs1/";
  const std::vector<Case> cases = {
      {"refused: no look, its error", apiError(409), std::nullopt, {"409"}, {"import"}},
      {"never sent: no look",
       sdk::openapi::notSent(Error("Post: Could not resolve host")),
       std::nullopt,
       {"Could not resolve host"},
       {"import"}},
      {"lost, nothing there: the create's own error",
       lost,
       Found(std::vector<std::string>{}),
       {"transfer closed"},
       {"cannot tell", "import"}},
      {"lost, one namesake",
       lost,
       Found({"7"}),
       {"cannot tell whether machine \"web\" was created (Post", "one object that matches it (7)",
        "none is kept", "to manage one, import it: " + cmd + "7"},
       {}},
      {"lost, two: each with its command",
       lost,
       Found({"7", "9"}),
       {"2 objects that match it (7, 9)", cmd + "7; " + cmd + "9"},
       {}},
      {"lost, a crowd: a bounded text",
       lost,
       Found(many),
       {"12 objects that match it (1, 2", "10, ...)", cmd + "10; and 2 more"},
       {cmd + "11"}},
      {"lost, look fails",
       lost,
       Found(sdk::core::fail("list: 500")),
       {"cannot tell whether machine \"web\" was created (Post", "looking for it failed",
        "list: 500"},
       {"import"}},
  };
  drelm::ImportHint hint{"machine", [](const std::string& id) { return "c1/cs1/" + id; }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool ran = false;
    Error err = drelm::settleCreate("machine \"web\"", hint, c.createErr, [&]() -> Found {
      ran = true;
      return c.found.value_or(Found());
    });
    EXPECT_EQ(ran, c.found.has_value());
    for (const auto& part : c.errorHas) {
      EXPECT_NE(err.text().find(part), std::string::npos) << err.text();
    }
    for (const auto& part : c.errorLacks) {
      EXPECT_EQ(err.text().find(part), std::string::npos) << err.text();
    }
  }
}

// A look that fails is tried again before the create gives up: an object a create made is never
// left unnamed for a dropped connection or a refusal that passes at once.
TEST(CreateOutcome, FailedLookIsTriedAgain) {
  const Error lost("Post \"https://api.test/api/1/x\": Empty reply from server");
  drelm::ImportHint hint{"machine", [](const std::string& id) { return "c1/cs1/" + id; }};
  for (int failures : {1, 2, 3}) {
    SCOPED_TRACE(failures);
    int calls = 0;
    Error err = drelm::settleCreate("machine \"web\"", hint, lost,
                                    [&]() -> Result<std::vector<std::string>> {
                                      if (++calls <= failures) return sdk::core::fail("list: 503");
                                      return std::vector<std::string>{"9"};
                                    });
    EXPECT_EQ(calls, std::min(failures + 1, 3));
    const bool named = err.text().find("import it: terraform import") != std::string::npos;
    const bool failed = err.text().find("looking for it failed") != std::string::npos;
    EXPECT_EQ(named, failures < 3) << err.text();
    EXPECT_EQ(failed, failures == 3) << err.text();
  }
}

}  // namespace
