// The cloudspace's long waits (deployment, final deletion wait) and the machine deletion's wait,
// which the cloudspace's deletion shares, run on a fake clock against a scripted transport:
// their poll counts, pauses, request timeouts, give-up messages and what they leave in the
// record, without minutes of real time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "background.h"
#include "drelm/client.h"
#include "drelm/provider.h"
#include "sdk/core/context.h"
#include "sdk/core/log.h"
#include "sdk/openapi/media.h"
#include "sdk/schema/resource_data.h"

namespace {

using namespace std::chrono_literals;
using sdk::core::Context;
using sdk::core::FakeClock;
using sdk::schema::ResourceData;
using sdk::schema::Value;

// Answers each operation with the JSON its answer function gives and records what was asked.
class ScriptedTransport : public sdk::openapi::ClientTransport {
 public:
  using Answer = std::function<sdk::openapi::ClientResponse(const std::string& op)>;
  explicit ScriptedTransport(Answer a) : answer_(std::move(a)) {}

  sdk::core::Result<std::unique_ptr<sdk::openapi::TypedResponse>> Submit(
      sdk::openapi::ClientOperation& op) override {
    sdk::openapi::ClientRequest req;
    if (auto w = op.Params->WriteToRequest(req, sdk::openapi::defaultFormats()); !w)
      return sdk::core::fail(w.error());
    {
      std::lock_guard l(mu_);
      calls_.push_back({op.ID, req.timeout().value_or(0s)});
    }
    return op.Reader->ReadResponse(answer_(op.ID), *sdk::openapi::consumerFor("application/json"));
  }

  struct Call {
    std::string op;
    sdk::core::Duration timeout;
  };
  std::vector<Call> calls() {
    std::lock_guard l(mu_);
    return calls_;
  }
  size_t count(const std::string& op) {
    size_t n = 0;
    for (const auto& c : calls()) n += c.op == op;
    return n;
  }

 private:
  Answer answer_;
  std::mutex mu_;  // guards calls_
  std::vector<Call> calls_;
};

sdk::openapi::ClientResponse json(int code, std::string body) {
  return {code,
          code == 200 ? "200 OK" : std::to_string(code),
          {{"Content-Type", "application/json"}},
          sdk::openapi::memoryBody(std::move(body))};
}

struct Fixture {
  std::shared_ptr<ScriptedTransport> transport;
  std::shared_ptr<drelm::drelmClient> client = std::make_shared<drelm::drelmClient>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  sdk::schema::Resource cloudspace = drelm::resourceDrelmCloudSpace();
  ResourceData d{std::make_shared<const sdk::schema::SchemaMap>(cloudspace.Schema), Value()};

  explicit Fixture(ScriptedTransport::Answer a)
      : transport(std::make_shared<ScriptedTransport>(std::move(a))) {
    client->c = drelm::api::client::New(transport);
    client->staticJWT = "t";
    client->APITimeout = 30;
    EXPECT_TRUE(d.Set("customer_id", "c1"));
    EXPECT_TRUE(d.Set("location", "loc1"));
    EXPECT_TRUE(d.Set("name", "web"));
    EXPECT_TRUE(d.Set("private", false));
    EXPECT_TRUE(d.Set("external_network_id", 7));
  }

  // Moves the clock on by one pause (every pause here is 2 s) and waits for the request that the
  // woken task makes, so that the task is never taken for still sleeping.
  void step() {
    size_t before = transport->calls().size();
    clock->advance(2s);
    for (int i = 0; i < 200 && transport->calls().size() == before; ++i)
      std::this_thread::sleep_for(1ms);
  }

  // Waits (in real time) until op has been called n times; the bound only ends a hang.
  bool waitForCalls(const std::string& op, size_t n) {
    auto until = std::chrono::steady_clock::now() + 30s;
    while (transport->count(op) < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // Runs f on its own thread, moving the fake clock on whenever it sleeps; returns f's result
  // and the fake time that passed.
  template <class F>
  auto drive(F f) {
    auto started = clock->now();
    auto done = std::async(std::launch::async, std::move(f));
    while (done.wait_for(0s) != std::future_status::ready) {
      if (clock->waitForSleepers(1, 20ms)) step();
    }
    return std::make_pair(done.get(), clock->now() - started);
  }
};

// Log lines, captured while in scope.
struct CapturedLog {
  std::mutex mu;  // guards lines
  std::vector<std::string> lines;
  sdk::core::LogSink previous = sdk::core::setLogSink([this](std::string_view l) {
    std::lock_guard g(mu);
    lines.emplace_back(l);
  });
  ~CapturedLog() { sdk::core::setLogSink(previous); }
  bool has(const std::string& line) {
    std::lock_guard g(mu);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST(CloudspaceDeployWait, GivesUpAfterNinetyPollsAndStillReads) {
  Fixture f([](const std::string& op) {
    if (op == "createCloudspace") return json(200, R"({"cloudspace_id":"cs1"})");
    return json(200,
                R"({"status":"DEPLOYING","name":"web"})");  // never deployed, no resource_limits
  });
  CapturedLog log;
  Context ctx = Context::withClock(Context::background(), f.clock);
  auto [result, elapsed] =
      f.drive([&] { return f.cloudspace.Create(ctx, f.d, std::any(f.client)); });
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(f.transport->count("getCloudspaceInfo"), 91u);  // 90 polls, then the read
  EXPECT_EQ(elapsed, 180s);
  EXPECT_TRUE(log.has("[WARN] cloudspace cs1 did not reach DEPLOYED status within timeout"));
  EXPECT_EQ(f.d.Id(), "cs1");
  // An answer without the quota block reads as a block of zeros.
  auto limits = f.d.Get("resource_limits").asList();
  ASSERT_EQ(limits.size(), 1u);
  for (const char* key : {"memory_quota", "vdisk_space_quota", "public_ip_quota", "vcpu_quota",
                          "external_network_quota"}) {
    EXPECT_EQ(limits[0][key].asFloat(), 0) << key;
  }
  for (const auto& c : f.transport->calls()) EXPECT_EQ(c.timeout, 30s) << c.op;
}

// The deletion's final wait: 300 polls 2 s apart, each with a 10 s request timeout, then the
// error; the cloudspace stays in the state.
TEST(CloudspaceFinalWait, GivesUpAfterThreeHundredPolls) {
  Fixture f([](const std::string& op) {
    if (op == "listCloudspaceVirtualMachines") return json(200, R"({"result":[]})");
    if (op == "deleteCloudspace") return json(200, "{}");
    return json(200, R"({"status":"DELETING"})");
  });
  f.d.SetId("cs1");
  Context ctx = Context::withClock(Context::background(), f.clock);
  auto [result, elapsed] =
      f.drive([&] { return f.cloudspace.Delete(ctx, f.d, std::any(f.client)); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "cloudspace cs1 did not delete within timeout");
  EXPECT_EQ(f.d.Id(), "cs1");
  EXPECT_EQ(elapsed, 600s);
  EXPECT_EQ(f.transport->count("getCloudspaceInfo"), 300u);
  for (const auto& c : f.transport->calls())
    EXPECT_EQ(c.timeout, c.op == "getCloudspaceInfo" ? 10s : 30s) << c.op;
}

// A stop of the provider ends the waits at once, saying which wait it ended; nothing is dropped.
TEST(CloudspaceWaits, EndWhenTheContextEnds) {
  for (bool deleting : {false, true}) {
    Fixture f([](const std::string& op) {
      if (op == "createCloudspace") return json(200, R"({"cloudspace_id":"cs1"})");
      if (op == "listCloudspaceVirtualMachines")
        return json(200, R"({"result":[null]})");  // null rows skipped
      if (op == "deleteCloudspace") return json(200, "{}");
      return json(200, R"({"status":"BUSY"})");
    });
    if (deleting) f.d.SetId("cs1");
    auto [ctx, cancel] = Context::withCancel(Context::withClock(Context::background(), f.clock));
    testsupport::Background done(
        [&, ctx = ctx] {
          return deleting ? f.cloudspace.Delete(ctx, f.d, std::any(f.client))
                          : f.cloudspace.Create(ctx, f.d, std::any(f.client));
        },
        cancel);
    for (size_t i = 1; i <= 3; ++i) {
      ASSERT_TRUE(f.clock->waitForSleepers(1));
      f.clock->advance(2s);
      ASSERT_TRUE(f.waitForCalls("getCloudspaceInfo", i));
    }
    ASSERT_TRUE(f.clock->waitForSleepers(1));
    cancel();
    auto result = done.get();
    ASSERT_FALSE(result) << deleting;
    EXPECT_EQ(result.error().text(), deleting ? "waiting for cloudspace cs1 to be deleted stopped: "
                                                "Terraform asked the provider to stop"
                                              : "waiting for cloudspace cs1 to be deployed "
                                                "stopped: Terraform asked the provider to stop");
    EXPECT_EQ(f.d.Id(), "cs1") << deleting;
    EXPECT_EQ(f.transport->count("getCloudspaceInfo"), 3u) << deleting;
    EXPECT_EQ(f.transport->count("deleteVirtualMachine"), 0u);
  }
}

// A machine's deletion waits until the cloudspace's list no longer holds it, each list bounded
// by its own 10 s request timeout: a failed list does not say it is gone, one that lists it
// neither; the first list without it ends the wait.
TEST(MachineDeletionWait, EndsWithTheFirstListWithoutTheMachine) {
  int lists = 0;
  Fixture f([&lists](const std::string& op) {
    if (op != "listCloudspaceVirtualMachines") return json(200, "{}");
    switch (++lists) {
      case 1:
        return json(503, "{}");
      case 2:
        return json(200, R"({"result":[{"vm_id":8},{"vm_id":7}]})");
      default:
        return json(200, R"({"result":[{"vm_id":8}]})");
    }
  });
  sdk::schema::Resource machine = drelm::resourceDrelmMachine();
  ResourceData d{std::make_shared<const sdk::schema::SchemaMap>(machine.Schema), Value()};
  ASSERT_TRUE(d.Set("customer_id", "c1"));
  ASSERT_TRUE(d.Set("cloudspace_id", "cs1"));
  d.SetId("7");
  Context ctx = Context::withClock(Context::background(), f.clock);
  auto [result, elapsed] = f.drive([&] { return machine.Delete(ctx, d, std::any(f.client)); });
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(d.Id(), "");
  EXPECT_EQ(elapsed, 6s);
  EXPECT_EQ(f.transport->count("listCloudspaceVirtualMachines"), 3u);
  for (const auto& c : f.transport->calls())
    EXPECT_EQ(c.timeout, c.op == "listCloudspaceVirtualMachines" ? 10s : 30s) << c.op;
}

}  // namespace
