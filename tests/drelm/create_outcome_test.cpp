// What a create that failed tells about the platform: a refusal or a request that never went out
// made nothing, and an answer that never came whole leaves it open, which a list of what matches
// cannot settle.
#include "drelm/create_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/core/format.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/transport.h"
#include "sdk/schema/resource_data.h"
#include "swagger/generated/client/customers/create_cloudspace_responses.h"

namespace {

using namespace std::chrono_literals;
using sdk::core::Context;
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

using Found = Result<std::vector<drelm::Candidate>>;

std::vector<drelm::Candidate> ids(std::initializer_list<const char*> list) {
  std::vector<drelm::Candidate> out;
  for (const char* id : list) out.push_back({id});
  return out;
}

const Error kCutOff(
    "Post \"https://api.test/api/1/x\": transfer closed with 10 bytes remaining to read");
const Error kTimedOut =
    Error::wrap("Post \"https://api.test/api/1/x\"", sdk::core::deadlineExceededError());
const std::string kCmd = "terraform import 'try-ostwyn-cloud_machine.<name>' c1/cs1/";
const drelm::ImportFormat kMachineImport{"machine",
                                         {{drelm::componentAttribute, "customer_id"},
                                          {drelm::componentAttribute, "cloudspace_id"},
                                          {drelm::componentID, "vm_id", sdk::schema::TypeInt}}};
const drelm::ImportHint kHint{kMachineImport, {"c1", "cs1"}};

// Runs settle on its own thread over a fake clock, moving the clock on a second at a time while
// settle sleeps, or stopping its context instead once `stopAfter` looks ran; keeps the fake
// times, from the start, at which each look ran.
class Looker {
 public:
  std::shared_ptr<sdk::core::FakeClock> clock = std::make_shared<sdk::core::FakeClock>();
  Context::WithCancel stop = Context::withCancel(Context::withClock(Context::background(), clock));
  const Context& ctx() const { return stop.ctx; }

  void looked() {
    std::lock_guard l(mu_);
    looks_.push_back(clock->now() - start_);
  }
  std::vector<sdk::core::Duration> looks() {
    std::lock_guard l(mu_);
    return looks_;
  }

  template <class F>
  auto run(F settle, size_t stopAfter = SIZE_MAX) {
    start_ = clock->now();
    auto done = std::async(std::launch::async, std::move(settle));
    while (done.wait_for(0s) != std::future_status::ready) {
      if (!clock->waitForSleepers(1, 5ms)) continue;
      if (looks().size() >= stopAfter) {
        stop.cancel();
      } else {
        clock->advance(1s);
      }
    }
    return done.get();
  }

 private:
  std::mutex mu_;  // guards looks_
  std::vector<sdk::core::Duration> looks_;
  sdk::core::TimePoint start_;
};

// After a lost answer nothing the list reports tells an object the create made from one that was
// there before or that another client made meanwhile: none is taken, and the error names them,
// the newest first, each with its import command up to a bound, before the create's own error.
TEST(CreateOutcome, LostAnswerTakesNothingAndNamesTheNewestFirst) {
  std::vector<drelm::Candidate> crowd;  // listed in creation order, as the platform lists them
  for (int i = 1; i <= 12; ++i) crowd.push_back({std::to_string(i)});
  std::vector<drelm::Candidate> thousands;
  for (int i = 1; i <= 3000; ++i) thousands.push_back({std::to_string(100000 + i)});
  const Error longGateway =
      Error::typed(sdk::openapi::APIError("unexpected response: 502 Bad Gateway: <html><style>" +
                                              std::string(20000, 'c') + "</style></html>",
                                          sdk::openapi::ClientResponse{.code = 502}, 502));
  struct Case {
    const char* what;
    Error createErr;
    std::optional<Found> found;  // none: the look must not run
    std::vector<std::string> errorHas;
    std::vector<std::string> errorLacks;
  };
  const std::vector<Case> cases = {
      {"refused: no look, its error", apiError(409), std::nullopt, {"409"}, {"import"}},
      {"never sent: no look",
       sdk::openapi::notSent(Error("Post: Could not resolve host")),
       std::nullopt,
       {"Could not resolve host"},
       {"import"}},
      {"lost, nothing there: not taken for nothing made",
       kCutOff,
       Found(std::vector<drelm::Candidate>{}),
       {"cannot tell whether machine \"web\" was created: nothing that matches it was found when "
        "looked for once, right after the create failed; before applying again, check whether the "
        "platform holds it and import it if it does",
        "; the create failed with: Post \"https://api.test/api/1/x\": transfer closed"},
       {"terraform import", "may still be making it"}},
      {"lost, one namesake",
       kCutOff,
       Found(ids({"7"})),
       {"cannot tell whether machine \"web\" was created: the platform holds one object that "
        "matches it (newest first: 7)",
        "none is kept", "to manage one, import it: " + kCmd + "7; the create failed with: Post"},
       {}},
      {"two: the highest identifier first",
       kCutOff,
       Found(ids({"7", "9"})),
       {"2 objects that match it (newest first: 9, 7)", kCmd + "9; " + kCmd + "7;"},
       {}},
      {"a crowd: every identifier, the newest ten with their commands",
       kCutOff,
       Found(crowd),
       {"12 objects that match it (newest first: 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)",
        kCmd + "12; " + kCmd + "11;", kCmd + "3; and 2 more; the create failed with"},
       {kCmd + "2;", kCmd + "1;"}},
      {"creation times before identifiers",
       kCutOff,
       Found(std::vector<drelm::Candidate>{{"5", 300.5}, {"9", 100}, {"7", 300.25}}),
       {"(newest first: 5, 7, 9)", "import it: " + kCmd + "5; " + kCmd + "7; " + kCmd + "9;"},
       {}},
      {"a row without a time: identifiers decide",
       kCutOff,
       Found(std::vector<drelm::Candidate>{{"5", 300}, {"9", 0}, {"7", 200}}),
       {"(newest first: 9, 7, 5)"},
       {}},
      {"identifiers that are not numbers: the last listed first",
       kCutOff,
       Found(ids({"os-b", "os-a", "10"})),
       {"(newest first: 10, os-a, os-b)"},
       {}},
      {"a gateway's long page: the commands before it, the page cut",
       longGateway,
       Found(ids({"7"})),
       {"import it: " + kCmd +
            "7; the create failed with: unexpected response: 502 Bad Gateway: "
            "<html><style>ccc",
        " more bytes left out]"},
       {"</html>"}},
      {"thousands: identifiers to a bound, then a count",
       kCutOff,
       Found(thousands),
       {"3000 objects that match it (newest first: 103000, 102999, ", " more), and nothing",
        kCmd + "103000; ", kCmd + "102991; and 2990 more"},
       {"100001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Looker looker;
    Error err = looker.run([&] {
      return drelm::settleCreate(looker.ctx(), "machine \"web\"", kHint, c.createErr,
                                 [&]() -> Found {
                                   looker.looked();
                                   return c.found.value_or(Found());
                                 });
    });
    EXPECT_EQ(looker.looks().size(), c.found ? 1u : 0u);
    for (const auto& part : c.errorHas) {
      EXPECT_NE(err.text().find(part), std::string::npos) << err.text();
    }
    for (const auto& part : c.errorLacks) {
      EXPECT_EQ(err.text().find(part), std::string::npos) << err.text();
    }
    // Whatever the create's error holds, the error fits one diagnostic whole.
    EXPECT_LT(err.text().size(), size_t{12} << 10);
  }
}

#ifndef _WIN32  // no POSIX shell to paste into
// What a POSIX shell runs for script, with `terraform` a function that prints each of its
// arguments in angle brackets on a line of its own, and what it wrote to standard error.
std::string runInShell(const std::string& script) {
  std::string whole = "exec 2>&1\nterraform() { printf '<%s>\\n' \"$@\"; }\n" + script + "\n";
  FILE* sh = popen(whole.c_str(), "r");  // sh -c whole
  if (sh == nullptr) return "popen failed";
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, sh)) > 0;) out.append(buf, n);
  int status = pclose(sh);
  if (status != 0) out += "[exit status " + std::to_string(status) + "]";
  return out;
}
#endif

// Identifiers a platform may send that a shell reads as more than a word, and ones that no
// pasted command carries: each command the error prints runs one `terraform import` with the
// whole import identifier, and the rest are named to import by hand, escaped, so that nothing
// in the error moves a terminal's cursor or breaks its line.
TEST(CreateOutcome, ImportCommandsAreSafeToPaste) {
  struct Case {
    std::string id;
    bool command;  // else: by hand
  };
  const std::vector<Case> cases = {
      {"vm-7", true},
      {"7; echo injected", true},
      {"$(echo injected)", true},
      {"`id` && echo hi", true},
      {"it's \"quoted\" \\ here", true},
      {"a|b>c<d&e*f?g[h]~i#j!k{l}m%n^o", true},
      {"caf\xc3\xa9 \xe2\x9c\x93", true},
      {"", true},
      {"x\necho injected", false},
      {"\x1b[2Jcleared", false},
      {"cr\rback", false},
      {"tab\there", false},
      {"csi \xc2\x9b"
       "2J",
       false},
      {"not utf-8 \xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sdk::core::quote(c.id));
    Looker looker;
    Error err = looker.run([&] {
      return drelm::settleCreate(looker.ctx(), "machine \"web\"", kHint, kCutOff, [&]() -> Found {
        return ids({"vm-1", c.id.c_str()});
      });
    });
    const std::string& text = err.text();
    EXPECT_TRUE(sdk::core::isPrintable(text)) << sdk::core::quote(text);
    std::string cmd = drelm::importCommand(kHint, c.id);
    EXPECT_NE(text.find("import it: " + cmd + "; " + kCmd + "vm-1; the create failed"),
              std::string::npos)
        << text;
    // The list names it as it stands where it is plain, else as %q shows it.
    EXPECT_NE(
        text.find("(newest first: " + (c.id == "vm-7" ? c.id : sdk::core::quote(c.id)) + ", vm-1)"),
        std::string::npos)
        << text;
    if (!c.command) {
      EXPECT_EQ(cmd, "import it by hand with the identifier " + sdk::core::quote("c1/cs1/" + c.id));
      continue;
    }
#ifndef _WIN32
    EXPECT_EQ(runInShell(cmd),
              "<import>\n<try-ostwyn-cloud_machine.<name>>\n<c1/cs1/" + c.id + ">\n");
    // As the user pastes it, with the resource's address in place of the placeholder.
    std::string pasted = cmd;
    pasted.replace(pasted.find("'try-ostwyn-cloud_machine.<name>'"),
                   std::string("'try-ostwyn-cloud_machine.<name>'").size(),
                   "try-ostwyn-cloud_machine.web");
    EXPECT_EQ(runInShell(pasted),
              "<import>\n<try-ostwyn-cloud_machine.web>\n<c1/cs1/" + c.id + ">\n");
#endif
  }
}

// However long the identifiers, the candidates, their commands and the create's own error fit
// one diagnostic: ten namesakes with identifiers of 1,700 characters keep the error whole, the
// newest named first.
TEST(CreateOutcome, LongIdentifiersLeaveTheCreatesErrorWhole) {
  const Error createErr(
      "Post \"https://api.test/api/1/x\": transfer closed with 10 bytes remaining to read");
  struct Case {
    const char* what;
    std::vector<drelm::Candidate> found;
    size_t commands;  // whole commands in the text
  };
  std::vector<drelm::Candidate> ten, huge;
  for (int i = 0; i < 10; ++i) ten.push_back({std::to_string(i) + std::string(1699, 'x')});
  huge.push_back({std::string(40000, 'y')});
  huge.push_back({std::string(40000, 'z')});
  const std::vector<Case> cases = {
      {"ten of 1,700 characters", ten, 3},
      {"two of 40,000", huge, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Looker looker;
    Error err = looker.run([&] {
      return drelm::settleCreate(looker.ctx(), "machine \"web\"", kHint, createErr,
                                 [&]() -> Found { return c.found; });
    });
    const std::string& text = err.text();
    EXPECT_LE(text.size(), sdk::core::kDiagnosticTextBound);
    const std::string tail = "; the create failed with: " + createErr.text();
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
    size_t commands = 0;
    for (size_t at = 0; (at = text.find("terraform import", at)) != std::string::npos; ++at) {
      ++commands;
    }
    EXPECT_EQ(commands, c.commands) << text;
    const size_t more = c.found.size() - std::max<size_t>(c.commands, 1);
    EXPECT_NE(text.find(fmt::format("; and {} more", more)), std::string::npos) << text;
    // The newest is the one listed and imported first.
    const std::string newest = c.found.back().id.substr(0, 64);
    EXPECT_LT(text.find(newest), text.find(c.found.front().id.substr(0, 64))) << text;
  }
}

// A look that fails is tried again after a pause. When the platform may still be making the
// object (the request timed out, a gateway gave up waiting), so is one that succeeds, until one
// shows an identifier the first did not: a namesake that was there before matches from the
// first look on. The pauses grow, the looks are bounded, and the error says how long it looked
// and, where the outcome is still open, that the platform may still be making the object.
TEST(CreateOutcome, LooksAgainAfterPauses) {
  using sdk::core::Duration;
  // Namesake: 3, there before the create; Matches: 9, the one the create made; Both: the two.
  enum Step { Fails, Nothing, Namesake, Matches, Both };
  struct Case {
    const char* what;
    Error createErr;
    std::vector<Step> steps;  // what each look gives; the last repeats
    std::vector<Duration> looks;
    std::string errorHas;
  };
  const std::vector<Case> cases = {
      {"timed out, made meanwhile",
       kTimedOut,
       {Nothing, Nothing, Matches},
       {0s, 2s, 6s},
       "import it: " + kCmd + "9;"},
      {"gateway timeout, made meanwhile",
       Error::wrap("cannot create", apiError(504)),
       {Nothing, Matches},
       {0s, 2s},
       "import it: " + kCmd + "9;"},
      {"timed out, never shows",
       kTimedOut,
       {Nothing},
       {0s, 2s, 6s, 14s},
       "nothing that matches it was found when looked for 4 times over 14s after the create "
       "failed, and the platform may still be making it; before applying again"},
      {"cut off, nothing there: no later look, nothing said of making it",
       kCutOff,
       {Nothing},
       {0s},
       "when looked for once, right after the create failed; before applying again"},
      {"cut off, a namesake: no later look",
       kCutOff,
       {Namesake},
       {0s},
       "so none is kept; to manage one, import it: " + kCmd + "3; the create failed with"},
      {"timed out beside a namesake, made after the first look: named first",
       kTimedOut,
       {Namesake, Namesake, Both},
       {0s, 2s, 6s},
       "2 objects that match it (newest first: 9, 3), and nothing it reports tells whether this "
       "create made one of them or they were there before, so none is kept; to manage one, "
       "import it: " +
           kCmd + "9; " + kCmd + "3; the create failed with"},
      {"gateway timeout beside a namesake, nothing new: every pause, still open",
       Error::wrap("cannot create", apiError(504)),
       {Namesake},
       {0s, 2s, 6s, 14s},
       "(newest first: 3), and nothing it reports tells whether this create made one of them or "
       "they were there before, so none is kept, and the platform may still be making it; to "
       "manage one, import it: " +
           kCmd +
           "3; before applying again, check whether the platform holds it and import it if it "
           "does, or the apply may make another; the create failed with"},
      {"timed out, found at once: the looks go on, and nothing new shows",
       kTimedOut,
       {Matches},
       {0s, 2s, 6s, 14s},
       "so none is kept, and the platform may still be making it; to manage one"},
      {"timed out, a namesake, then every look fails: the namesake is named",
       kTimedOut,
       {Namesake, Fails},
       {0s, 2s, 6s, 14s},
       "(newest first: 3), and nothing it reports tells whether this create made one of them or "
       "they were there before, so none is kept, and the platform may still be making it"},
      {"a failed look, then found",
       kCutOff,
       {Fails, Fails, Matches},
       {0s, 2s, 6s},
       "import it: " + kCmd + "9;"},
      {"a failed look, then nothing",
       kCutOff,
       {Fails, Nothing},
       {0s, 2s},
       "when looked for 2 times over 2s after the create failed"},
      {"every look fails",
       kTimedOut,
       {Fails},
       {0s, 2s, 6s, 14s},
       "cannot tell whether machine \"web\" was created: looking for it failed (4 times over 14s "
       "after the create failed): list: 503; the platform may still be making it; before "
       "applying again"},
      {"cut off, every look fails: nothing said of making it",
       kCutOff,
       {Fails},
       {0s, 2s, 6s, 14s},
       "looking for it failed (4 times over 14s after the create failed): list: 503; before "
       "applying again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Looker looker;
    Error err = looker.run([&] {
      return drelm::settleCreate(looker.ctx(), "machine \"web\"", kHint, c.createErr,
                                 [&]() -> Found {
                                   size_t n = looker.looks().size();
                                   looker.looked();
                                   switch (c.steps[std::min(n, c.steps.size() - 1)]) {
                                     case Fails:
                                       return sdk::core::fail("list: 503");
                                     case Nothing:
                                       return std::vector<drelm::Candidate>{};
                                     case Namesake:
                                       return ids({"3"});
                                     case Matches:
                                       return ids({"9"});
                                     case Both:
                                       break;
                                   }
                                   return ids({"3", "9"});
                                 });
    });
    EXPECT_EQ(looker.looks(), c.looks);
    EXPECT_NE(err.text().find(c.errorHas), std::string::npos) << err.text();
  }
}

// A Stop ends the wait between looks at once, also while the looks find only a namesake: the
// error says what was looked for and found and that the wait stopped, and the look that was due
// never runs.
TEST(CreateOutcome, StopEndsTheWaitBetweenLooks) {
  struct Case {
    const char* what;
    std::vector<drelm::Candidate> found;  // what each look finds
    std::string errorHas;
  };
  const std::vector<Case> cases = {
      {"nothing found",
       {},
       "nothing that matches it was found when looked for 2 times over 2s after the create "
       "failed, and the platform may still be making it, and waiting to look for machine \"web\" "
       "again stopped: Terraform asked the provider to stop; before applying again"},
      {"only a namesake found: named, the outcome still open", ids({"3"}),
       "(newest first: 3), and nothing it reports tells whether this create made one of them or "
       "they were there before, so none is kept, and the platform may still be making it, and "
       "waiting to look for machine \"web\" again stopped: Terraform asked the provider to stop; "
       "to manage one, import it: " +
           kCmd + "3; before applying again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Looker looker;
    Error err = looker.run(
        [&] {
          return drelm::settleCreate(looker.ctx(), "machine \"web\"", kHint, kTimedOut,
                                     [&]() -> Found {
                                       looker.looked();
                                       return c.found;
                                     });
        },
        2);
    EXPECT_EQ(looker.looks(), (std::vector<sdk::core::Duration>{0s, 2s}));
    EXPECT_NE(err.text().find(c.errorHas), std::string::npos) << err.text();
  }
}

// A look that a Stop itself ends (a walk of pages checks it between them) is the last: its
// error says so once, with no wait for a look that could only fail the same way.
TEST(CreateOutcome, ALookThatStopEndsIsTheLast) {
  Looker looker;
  Error err = looker.run([&] {
    return drelm::settleCreate(looker.ctx(), "machine \"web\"", kHint, kTimedOut, [&]() -> Found {
      looker.looked();
      looker.stop.cancel();
      return sdk::core::fail(
          "looking for machine \"web\" stopped: Terraform asked the "
          "provider to stop");
    });
  });
  EXPECT_EQ(looker.looks(), (std::vector<sdk::core::Duration>{0s}));
  EXPECT_NE(err.text().find("looking for it failed (once, right after the create failed): "
                            "looking for machine \"web\" stopped: Terraform asked the provider "
                            "to stop; the platform may still be making it; before applying again"),
            std::string::npos)
      << err.text();
  EXPECT_EQ(err.text().find("waiting to look"), std::string::npos) << err.text();
}

// A create whose object the configuration names: one that existed before is never taken and is
// named first; one that was not there before is taken as soon as a look finds it, also after a
// pause; one no look finds is reported as not found by then; a read that fails keeps the
// identifier, so that Terraform keeps the object tainted.
TEST(CreateOutcome, NamedCreateLooksAgainAndKeepsWhatItCannotRuleOut) {
  auto resource = std::make_shared<const sdk::schema::SchemaMap>(sdk::schema::SchemaMap{
      {"name", sdk::schema::Schema{.Type = sdk::schema::TypeString, .Optional = true}}});
  enum Step { Fails, Gone, Present };
  const Error longGateway = Error::typed(
      sdk::openapi::APIError("unexpected response: 502 Bad Gateway: " + std::string(20000, 'c'),
                             sdk::openapi::ClientResponse{.code = 502}, 502));
  struct Case {
    const char* what;
    Error createErr;
    bool before;
    std::vector<Step> steps;  // what each read gives; the last repeats
    size_t looks;
    bool ok;
    std::string id;  // d's id afterwards
    std::string errorHas;
  };
  const std::string cmd = "terraform import 'try-ostwyn-cloud_antiaffinity.<name>' c1/cs1/g1";
  const std::vector<Case> cases = {
      {"existed before: named, its command first",
       longGateway,
       true,
       {Present},
       0,
       false,
       "",
       "group g1 was not made: it existed before its create and is never taken for it; to manage "
       "it, import it: " +
           cmd + "; the create failed with: unexpected response: 502"},
      {"present at once", kCutOff, false, {Present}, 1, true, "g1", ""},
      {"timed out, present at the third look",
       kTimedOut,
       false,
       {Gone, Gone, Present},
       3,
       true,
       "g1",
       ""},
      {"timed out, never there",
       kTimedOut,
       false,
       {Gone},
       4,
       false,
       "",
       "cannot tell whether group g1 was created: it was not found when looked for 4 times over "
       "14s after the create failed, and the platform may still be making it; before applying "
       "again"},
      {"cut off, gone: one look",
       kCutOff,
       false,
       {Gone},
       1,
       false,
       "",
       "it was not found when looked for once, right after the create failed"},
      {"every read fails: the identifier stays",
       kCutOff,
       false,
       {Fails},
       4,
       false,
       "g1",
       "cannot tell whether group g1 was created: looking for it failed (4 times over 14s after "
       "the create failed): read: 500"},
  };
  const drelm::ImportFormat groupImport{"antiaffinity",
                                        {{drelm::componentAttribute, "customer_id"},
                                         {drelm::componentAttribute, "cloudspace_id"},
                                         {drelm::componentID, "group_id"}}};
  drelm::ImportHint hint{groupImport, {"c1", "cs1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Looker looker;
    sdk::schema::ResourceData d(resource, sdk::schema::Value());
    auto r = looker.run([&] {
      return drelm::settleNamedCreate(looker.ctx(), "group g1", hint, c.createErr, c.before, d,
                                      "g1", [&]() -> Result<void> {
                                        size_t n = looker.looks().size();
                                        looker.looked();
                                        switch (c.steps[std::min(n, c.steps.size() - 1)]) {
                                          case Fails:
                                            return sdk::core::fail("read: 500");
                                          case Gone:
                                            d.SetId("");
                                            break;
                                          case Present:
                                            break;
                                        }
                                        return {};
                                      });
    });
    EXPECT_EQ(looker.looks().size(), c.looks);
    EXPECT_EQ(bool(r), c.ok);
    EXPECT_EQ(d.Id(), c.id);
    if (!r) {
      EXPECT_NE(r.error().text().find(c.errorHas), std::string::npos) << r.error().text();
      EXPECT_LT(r.error().text().size(), size_t{12} << 10);
    }
  }
}

}  // namespace
