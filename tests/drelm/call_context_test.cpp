// Every platform call of every resource and data source is bounded by the callback's context
// (Terraform's Stop ends it) and by the request timeout: each callback runs against a transport
// that answers every operation plausibly and records the context each call carried. A create
// call is the one exception: Stop never cuts it short, and only its timeout bounds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/provider.h"
#include "sdk/core/context.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/media.h"
#include "sdk/schema/resource_data.h"
#include "swagger/generated/client/customers/disks.h"

namespace {

using namespace std::chrono_literals;
using sdk::core::Context;
using sdk::core::FakeClock;
using sdk::schema::Resource;
using sdk::schema::ResourceData;
using sdk::schema::SchemaMap;
using sdk::schema::Value;
using sdk::schema::ValueList;
using sdk::schema::ValueMap;

// This file's own lists, kept by hand: a failure that names them is theirs to fix, not the
// provider's.
const char* const kFile = "tests/drelm/call_context_test.cpp";

// The calls that create an object, and the reads that find a named object once its create ran.
const std::set<std::string> kCreates = {"createVirtualMachine",
                                        "createDisk",
                                        "createCloudspace",
                                        "createPortforward",
                                        "createObjectspace",
                                        "addCloudspaceAntiAffinityGroup",
                                        "addVirtualMachineAntiAffinityGroups",
                                        "addRemoteCloudspace",
                                        "createBucket",
                                        "addCustomerDnsRecord"};
const std::map<std::string, std::string> kMadeBy = {
    {"getCloudspaceAntiAffinityGroup", "addCloudspaceAntiAffinityGroup"},
    {"getVirtualMachineAntiAffinityGroups", "addVirtualMachineAntiAffinityGroups"},
    {"getRemoteCloudspaceConnectionStatus", "addRemoteCloudspace"},
    {"getBucket", "createBucket"},
    {"getCustomerDnsRecords", "addCustomerDnsRecord"}};

std::set<std::string> madeByReads() {
  std::set<std::string> out;
  for (const auto& [read, create] : kMadeBy) out.insert(read);
  return out;
}

// What the transport saw of one call.
struct Seen {
  std::string op;
  std::optional<Context> ctx;
  bool doneAlready = false;  // the context had ended when the call was made
  sdk::core::Duration timeout{};
  sdk::core::TimePoint at;
};

// Answers each operation with a body that lets the callbacks go all the way; records each call.
class RecordingTransport : public sdk::openapi::ClientTransport {
 public:
  explicit RecordingTransport(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

  sdk::core::Result<std::unique_ptr<sdk::openapi::TypedResponse>> Submit(
      sdk::openapi::ClientOperation& op) override {
    sdk::openapi::ClientRequest req;
    if (auto w = op.Params->WriteToRequest(req, sdk::openapi::defaultFormats()); !w)
      return sdk::core::fail(w.error());
    std::string body;
    bool absent = false;
    {
      std::lock_guard l(mu_);
      seen_.push_back(
          {op.ID, op.Ctx, op.Ctx && op.Ctx->done(), req.timeout().value_or(0s), clock_->now()});
      body = answer(op.ID);
      called_.insert(op.ID);
      // A named object is there only once its create ran: the check before the create finds
      // none.
      auto creator = kMadeBy.find(op.ID);
      absent = creator != kMadeBy.end() && called_.count(creator->second) == 0;
      // The create is carried out, but its answer never arrives.
      if (loseCreates_ && kCreates.count(op.ID) > 0) return sdk::core::fail("connection reset");
    }
    if (absent && op.ID == "getVirtualMachineAntiAffinityGroups") body = R"({"vms":[]})";
    if (absent && op.ID == "getCustomerDnsRecords") body = R"({"data":[]})";
    if (absent && body == "{}") return op.Reader->ReadResponse(response(404, body), json());
    // The first success status the operation documents.
    for (int code : {200, 201, 204}) {
      auto result = op.Reader->ReadResponse(response(code, body), json());
      if (result || !sdk::openapi::isAPIErrorCode(result.error(), code) || code == 204)
        return result;
    }
    return sdk::core::fail("unreachable");
  }

  std::vector<Seen> take() {
    std::lock_guard l(mu_);
    return std::exchange(seen_, {});
  }
  void setCloudspaceStatus(std::string s) {
    std::lock_guard l(mu_);
    cloudspaceStatus_ = std::move(s);
  }
  // The next machine list finds one machine; the lists after it find none.
  void loseCreates(bool lose) {
    std::lock_guard l(mu_);
    loseCreates_ = lose;
  }
  void listOneMachine() {
    std::lock_guard l(mu_);
    machineListed_ = true;
  }

 private:
  static sdk::openapi::ClientResponse response(int code, const std::string& body) {
    return {code,
            std::to_string(code),
            {{"Content-Type", "application/json"}},
            sdk::openapi::memoryBody(body)};
  }
  static const sdk::openapi::Consumer& json() {
    return *sdk::openapi::consumerFor("application/json");
  }

  std::string answer(const std::string& op) {
    if (op == "createVirtualMachine") return R"({"vm_id":7})";
    if (op == "getVirtualMachineInfo") {
      return R"({"vm_id":7,"name":"m","cloudspace_id":"cs1","disks":[{"disk_id":3,"disk_type":"BOOT","disk_size":10}],)"
             R"("network_interfaces":[{"network_id":1,"ip_address":"10.0.0.5","nic_type":"PRIVATE"}]})";
    }
    if (op == "listExternalNetworksVirtualMachine")
      return R"({"result":[{"network_id":2,"ip_address":"185.0.0.3/24"}]})";
    // A machine is gone at the first poll of a wait for it.
    if (op == "listCloudspaceVirtualMachines") {
      return std::exchange(machineListed_, false) ? R"({"result":[{"vm_id":7,"name":"m"}]})"
                                                  : R"({"result":[]})";
    }
    if (op == "listPortforwards")
      return R"({"result":[{"portforward_id":"pf1","vm_id":7,"local_port":22}]})";
    if (op == "createCloudspace") return R"({"cloudspace_id":"cs1"})";
    if (op == "getCloudspaceInfo") {
      return R"({"status":")" + cloudspaceStatus_ +
             R"(","private_network":"10.0.0.0/24","external_network_ip":"185.0.0.1","location":"loc1","resource_limits":{}})";
    }
    // Another cloudspace of the location, for an import to look for a parent among.
    if (op == "listCloudspaces") return R"({"result":[{"cloudspace_id":"cs0","location":"loc1"}]})";
    if (op == "createDisk") return R"({"disk_id":5})";
    if (op == "getDiskInfo") return R"({"disk_id":5,"status":"CREATED"})";
    if (op == "createPortforward") return R"({"portforward_id":"pf1"})";
    if (op == "getPortforward")
      return R"({"portforward_id":"pf1","protocol":"tcp","local_port":22,"public_port":2222})";
    if (op == "getVirtualMachineAntiAffinityGroups") return R"({"vms":[{"vm_id":7}]})";
    if (op == "createObjectspace") return R"({"objectspace_id":"os1"})";
    if (op == "getObjectspace") return R"({"cloudspaces":[{"cloudspace_id":"cs2"}]})";
    if (op == "getCustomerDnsRecords")
      return R"({"data":[{"domain_name":"www.example.com","type":"A"}]})";
    return "{}";
  }

  std::shared_ptr<FakeClock> clock_;
  std::mutex mu_;  // guards everything below
  std::vector<Seen> seen_;
  std::set<std::string> called_;
  bool loseCreates_ = false;
  std::string cloudspaceStatus_ = "DEPLOYED";
  bool machineListed_ = false;
};

// An object of the resource's type with these attributes (the others null).
Value object(const std::shared_ptr<const SchemaMap>& schema, const ValueMap& attrs,
             const std::string& id = "") {
  ResourceData d(schema, Value());
  for (const auto& [k, v] : attrs) EXPECT_TRUE(d.Set(k, v)) << k;
  d.SetId(id);
  return d.state();
}

// A callback reads and writes only attributes its schema declares: a misspelt key reads as
// null, which the framework refuses.
void expectDeclared(const std::string& what, const std::vector<std::string>& refused) {
  std::string uses;
  for (const auto& u : refused) uses += u + " ";
  EXPECT_TRUE(refused.empty()) << what << " used keys its schema lacks: " << uses;
}

ValueMap with(ValueMap m, const ValueMap& changes) {
  for (const auto& [k, v] : changes) m.insert_or_assign(k, v);
  return m;
}

class CallContexts : public ::testing::Test {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>(clock);
  std::shared_ptr<drelm::drelmClient> client = std::make_shared<drelm::drelmClient>();
  std::set<std::string> ops;                     // every operation the callbacks made
  std::set<std::string> resources, dataSources;  // the types the cases ran
  std::vector<std::string> lastRun;              // the operations of the last callback run
  bool losingCreates = false;                    // the transport loses the creates' answers

  void SetUp() override {
    client->c = drelm::api::client::New(transport);
    client->staticJWT = "t";
    client->APITimeout = 30;
  }

  static std::shared_ptr<const SchemaMap> schemaOf(const Resource& r) {
    SchemaMap m = r.Schema;
    m.emplace("id", sdk::schema::Schema{.Type = sdk::schema::TypeString, .Computed = true});
    return std::make_shared<const SchemaMap>(std::move(m));
  }

  // Runs one callback on its own context, moving the fake clock on whenever it sleeps, then
  // stops that context: every call the callback made must have ended with it, and must have
  // carried a deadline no later than its request timeout. lastRun is then what it called, in
  // order.
  template <class F>
  void run(const std::string& what, F callback, bool calls = true) {
    SCOPED_TRACE(what);
    auto [ctx, stop] = Context::withCancel(Context::withClock(Context::background(), clock));
    auto done = std::async(std::launch::async, [&, ctx = ctx] { return callback(ctx); });
    while (done.wait_for(0s) != std::future_status::ready) {
      if (clock->waitForSleepers(1, 5ms)) clock->advance(2s);
    }
    auto result = done.get();
    EXPECT_TRUE(result) << result.error().text();
    auto seen = transport->take();
    if (calls) {
      EXPECT_FALSE(seen.empty());
    }
    lastRun.clear();
    for (const auto& c : seen) {
      ASSERT_TRUE(c.ctx.has_value()) << c.op << " carried no context";
      EXPECT_FALSE(c.doneAlready) << c.op;
      auto deadline = c.ctx->deadline();
      ASSERT_TRUE(deadline.has_value()) << c.op << " has no deadline";
      EXPECT_GT(*deadline - c.at, 0s) << c.op;
      EXPECT_LE(*deadline - c.at, c.timeout) << c.op;
    }
    stop();
    bool created = false;
    for (const auto& c : seen) {
      created = created || kCreates.count(c.op) > 0;
      // What settles a create whose answer is lost runs on the create's context as well.
      if (kCreates.count(c.op) > 0 || (created && losingCreates)) {
        // Only its deadline ends it (the fake clock may have run past it meanwhile).
        EXPECT_FALSE(drelm::stopRequested(*c.ctx)) << c.op << " ends with the callback's context";
      } else {
        EXPECT_TRUE(c.ctx->done())
            << c.op << " does not end with the callback's context (if " << c.op
            << " makes an object, it belongs in kCreates in " << kFile << ")";
      }
      ops.insert(c.op);
      lastRun.push_back(c.op);
    }
  }

  // The plan of a change from prior to planned; only the keys it uses matter here, and no
  // plan calls the platform.
  void plan(const std::string& what, const Resource& r,
            const std::shared_ptr<const SchemaMap>& schema, const Value& prior,
            const Value& planned) {
    if (!r.CustomizeDiff) return;
    ResourceData view(schema, planned, prior);
    view.SetId(prior.isNull() ? std::string() : prior["id"].asString());
    sdk::schema::ResourceDiff diff(std::move(view), planned);
    (void)r.CustomizeDiff(Context::background(), diff, std::any(client));
    expectDeclared(what, diff.refusedKeys());
    EXPECT_TRUE(transport->take().empty()) << what;
  }

  // Create, update to `changed`, read, exists, import (of what the read found) and delete of one
  // resource type, and the plans of the create, of the update and of no change.
  void lifecycle(const std::string& key, const ValueMap& config, const ValueMap& changed,
                 const std::function<void()>& beforeDelete = {}) {
    resources.insert(key);
    Resource r = drelm::SupportedResources().at(key);
    auto schema = schemaOf(r);
    std::any meta(client);
    Value state;
    plan(key + " create plan", r, schema, Value(), object(schema, config));
    // The way a lost create settles, which the type's page explains: a read takes the object,
    // now there, that was not before; a look takes none. Before the create, so that
    // no object of the type is there yet.
    transport->loseCreates(losingCreates = true);
    bool took = false;
    run(key + " lost create", [&](const Context& ctx) -> sdk::core::Result<void> {
      ResourceData d(schema, object(schema, config), Value());
      took = r.Create(ctx, d, meta) && !d.Id().empty();
      return {};
    });
    transport->loseCreates(losingCreates = false);
    if (auto declared = drelm::lostCreateOf(key); !declared) {
      ADD_FAILURE() << key
                    << " declares no way its lost create settles: declare it with "
                       "declareLostCreate in its file";
    } else {
      EXPECT_EQ(took, *declared == drelm::LostCreate::read)
          << key << " declares that a lost create settles by a " << drelm::lostCreateName(*declared)
          << ", which " << (took ? "takes" : "does not take") << " the object";
    }
    run(key + " create", [&](const Context& ctx) {
      ResourceData d(schema, object(schema, config), Value());
      auto res = r.Create(ctx, d, meta);
      expectDeclared(key + " create", d.refusedKeys());
      state = d.state();
      return res;
    });
    expectCreateListed(key);
    plan(key + " plan without a change", r, schema, state, state);
    if (r.Update && !changed.empty()) {
      ValueMap changes = state.asMap();
      for (const auto& [k, v] : changed) changes.insert_or_assign(k, object(schema, {{k, v}})[k]);
      const Value planned = Value::object(state.type(), changes);
      plan(key + " update plan", r, schema, state, planned);
      run(key + " update", [&](const Context& ctx) {
        ResourceData d(schema, planned, state);
        auto res = r.Update(ctx, d, meta);
        expectDeclared(key + " update", d.refusedKeys());
        state = d.state();
        return res;
      });
    }
    run(key + " read", [&](const Context& ctx) {
      ResourceData d(schema, state, state);
      auto res = r.Read(ctx, d, meta);
      expectDeclared(key + " read", d.refusedKeys());
      return res;
    });
    // What the end-to-end tests expect a refresh of the type to send.
    const drelm::ReadOperation* declared = drelm::readOperationOf(key);
    if (declared == nullptr) {
      ADD_FAILURE() << key << " declares no read: declare it with declareRead in its file";
    } else if (!lastRun.empty()) {
      EXPECT_EQ(lastRun.front(), declared->id)
          << key << ": the read declared is not the one it sends";
    }
    if (r.Exists) {
      run(key + " exists", [&](const Context& ctx) -> sdk::core::Result<void> {
        ResourceData d(schema, state, state);
        auto exists = r.Exists(ctx, d, meta);
        expectDeclared(key + " exists", d.refusedKeys());
        if (!exists) return sdk::core::fail(exists.error());
        return {};
      });
    }
    if (r.Importer) {
      const drelm::ImportFormat* f = drelm::importFormatOf(key);
      ASSERT_NE(f, nullptr) << key;
      std::string id;
      std::vector<std::string> others;
      for (const auto& c : f->components) {
        Value v = state.asMap().at(c.key);
        std::string text = v.isNull()                      ? ""
                           : c.typ == sdk::schema::TypeInt ? std::to_string(v.asInt())
                                                           : v.asString();
        (c.kind == drelm::componentID ? id : others.emplace_back()) = text;
      }
      // Most importers only take the identifier apart.
      run(
          key + " import",
          [&](const Context& ctx) -> sdk::core::Result<void> {
            ResourceData d(schema, Value::null(state.type()));
            d.SetId(drelm::importIdentifier(*f, id, others));
            auto imported = r.Importer->StateContext(ctx, d, meta);
            if (!imported) return sdk::core::fail(imported.error());
            return {};
          },
          false);
    }
    if (beforeDelete) beforeDelete();
    run(key + " delete", [&](const Context& ctx) {
      ResourceData d(schema, state, state);
      auto res = r.Delete(ctx, d, meta);
      expectDeclared(key + " delete", d.refusedKeys());
      return res;
    });
  }

  // The create run just made (lastRun) called the operation that makes key's object, which
  // kCreates lists; a read of the object before it finds none only through kMadeBy.
  void expectCreateListed(const std::string& key) {
    if (HasFatalFailure()) return;  // the run stopped before it knew what was called
    auto create = std::find_if(lastRun.begin(), lastRun.end(),
                               [](const std::string& op) { return kCreates.count(op) > 0; });
    if (create == lastRun.end()) {
      ADD_FAILURE() << key << " create calls none of kCreates in " << kFile
                    << ": add the call that makes its object there (and, should a read before it "
                       "have found the object already made, that read to kMadeBy)";
      return;
    }
    const drelm::ReadOperation* read = drelm::readOperationOf(key);
    if (read == nullptr || std::find(lastRun.begin(), create, read->id) == create) return;
    auto madeBy = kMadeBy.find(read->id);
    EXPECT_TRUE(madeBy != kMadeBy.end() && madeBy->second == *create)
        << key << " create reads " << read->id << " before " << *create << " makes the object: "
        << "kMadeBy in " << kFile << " must map " << read->id << " to " << *create;
  }

  void dataSource(const std::string& key, const ValueMap& config) {
    dataSources.insert(key);
    Resource r = drelm::SupportedDataSources().at(key);
    auto schema = schemaOf(r);
    run("data source " + key, [&](const Context& ctx) -> sdk::core::Result<void> {
      ResourceData d(schema, object(schema, config));
      d.markDataSource();
      auto res = r.Read(ctx, d, std::any(client));
      expectDeclared("data source " + key, d.refusedKeys());
      // A lookup by name over an empty list finds nothing; only the calls matter here.
      if (!res && res.error().text().find("no ") == 0) return {};
      return res;
    });
  }
};

TEST_F(CallContexts, EveryCallEndsWithTheCallbackAndItsTimeout) {
  const ValueMap cs{{"customer_id", "c1"}, {"cloudspace_id", "cs1"}};
  lifecycle(
      "machine",
      with(cs, {{"name", "m"},
                {"description", "d"},
                {"vcpus", 2},
                {"memory", 512},
                {"image_id", 7},
                {"iops", 500},
                {"external_networks", std::vector<int64_t>{2}},
                {"act_as_default_gateway", true},
                {"disk_id", 9}}),
      {{"name", "m2"},
       {"description", "d2"},
       {"vcpus", 4},
       {"iops", 600},
       {"disk_size", 20},
       {"external_networks", Value::null(sdk::schema::Type::list(sdk::schema::Type::number()))},
       {"act_as_default_gateway", false},
       {"disk_id", 10}});
  lifecycle("disk",
            {{"customer_id", "c1"},
             {"location", "loc1"},
             {"vm_id", 7},
             {"disk_name", "data"},
             {"description", "d"},
             {"size", 10},
             {"type", "DATA"}},
            {{"size", 20}, {"iops", 700}});
  // The cloudspace's deletion deletes its machine, then waits until it is reported destroyed.
  lifecycle("cloudspace",
            {{"customer_id", "c1"},
             {"location", "loc1"},
             {"name", "web"},
             {"private", false},
             {"external_network_id", 1}},
            {{"name", "web2"},
             {"resource_limits", ValueList{ValueMap{{"memory_quota", 2.5},
                                                    {"vdisk_space_quota", 1},
                                                    {"public_ip_quota", 1},
                                                    {"vcpu_quota", 1},
                                                    {"external_network_quota", 1}}}}},
            [&] {
              transport->listOneMachine();
              transport->setCloudspaceStatus("DESTROYED");
            });
  lifecycle(
      "port_forwarding",
      with(cs, {{"protocol", "tcp"}, {"local_port", 22}, {"public_port", 2222}, {"vm_id", 7}}), {});
  lifecycle("connected_cloudspaces",
            with(cs, {{"connected_cloudspace_id", "cs9"},
                      {"local_cloudspace_ip", "10.0.0.1"},
                      {"remote_cloudspace_ip", "10.1.0.1"}}),
            {});
  lifecycle("antiaffinity", with(cs, {{"group_id", "g1"}, {"spread", 1}}), {{"spread", 2}});
  lifecycle("machine_antiaffinity", with(cs, {{"group_id", "g1"}, {"vm_id", 7}}), {});
  lifecycle("objectspace",
            {{"customer_id", "c1"},
             {"location", "loc1"},
             {"objectspace_name", "store"},
             {"cloudspace_connections", std::vector<std::string>{"cs1"}}},
            {{"cloudspace_connections", std::vector<std::string>{"cs2"}}});
  lifecycle("objectspace",
            {{"customer_id", "c1"},
             {"location", "loc1"},
             {"objectspace_name", "store"},
             {"cloudspace_connections", std::vector<std::string>{"cs1"}}},
            {{"cloudspace_connections",
              Value::null(sdk::schema::Type::list(sdk::schema::Type::string()))}});
  lifecycle("objectspace_bucket",
            {{"customer_id", "c1"}, {"objectspace_id", "os1"}, {"name", "b"}, {"limit", 5}},
            {{"limit", 6}});
  lifecycle("dns_record",
            {{"customer_id", "c1"}, {"domain_name", "www.example.com"}, {"type", "A"}}, {});

  const ValueMap customer{{"customer_id", "c1"}};
  const ValueMap at{{"customer_id", "c1"}, {"location", "loc1"}};
  dataSource("machine", with(cs, {{"vm_id", 7}}));
  dataSource("machine", with(cs, {{"name", "m"}}));
  dataSource("machines", cs);
  dataSource("cloudspace", with(customer, {{"cloudspace_id", "cs1"}}));
  dataSource("cloudspace", with(customer, {{"name", "web"}}));
  dataSource("cloudspaces", customer);
  dataSource("disk", with(at, {{"disk_id", 5}}));
  dataSource("port_forwarding", with(cs, {{"vm_id", 7}, {"local_port", 22}}));
  dataSource("dns_record", customer);
  dataSource("external_network", with(at, {{"external_network_id", 1}}));
  dataSource("external_network", with(at, {{"name", "public"}}));
  dataSource("external_networks", at);
  dataSource("image", with(at, {{"name_regex", "ubuntu"}}));
  dataSource("images", at);
  dataSource("location", with(customer, {{"name_regex", "loc"}}));
  dataSource("locations", customer);
  dataSource("objectspace", with(customer, {{"objectspace_id", "os1"}}));
  dataSource("objectspace", with(customer, {{"objectspace_name", "store"}}));
  dataSource("objectspaces", customer);
  dataSource("objectspace_bucket",
             {{"customer_id", "c1"}, {"objectspace_id", "os1"}, {"name", "b"}});
  dataSource("objectspace_buckets", {{"customer_id", "c1"}, {"objectspace_id", "os1"}});

  // Every operation the provider calls was made above, but the disk list: a disk create makes
  // it only once its answer is lost, on the create's own context.
  for (const auto& op : drelm::calledOperations()) {
    if (op != "listDisks") {
      EXPECT_EQ(ops.count(op), 1u) << "no case of " << kFile << " calls " << op;
    }
  }
  const auto called = drelm::calledOperations();
  for (const auto& op : ops) {
    EXPECT_NE(std::find(called.begin(), called.end(), op), called.end())
        << op << " is called but not among the operations the provider notes";
  }
  for (const auto& [key, r] : drelm::SupportedResources()) {
    EXPECT_EQ(resources.count(key), 1u) << "no lifecycle of " << key << " in " << kFile;
  }
  for (const auto& [key, r] : drelm::SupportedDataSources()) {
    EXPECT_EQ(dataSources.count(key), 1u) << "no case of data source " << key << " in " << kFile;
  }
  for (const auto& list : {kCreates, madeByReads()}) {
    for (const auto& op : list) {
      EXPECT_EQ(ops.count(op), 1u)
          << op << " of kCreates or kMadeBy in " << kFile << " is called by no case";
    }
  }
}

// A type's read is declared once: a second declaration would be lost behind the first in an
// order the files' order decides.
TEST(ReadDeclarations, ASecondForATypeIsRefusedNamingBoth) {
  drelm::OnePerType<drelm::ReadOperation> reads("reads");
  reads.declare({"disk", "getDiskInfo"}, "getDiskInfo");
  reads.declare({"machine", "getVirtualMachineInfo"}, "getVirtualMachineInfo");
  const drelm::ReadOperation& second = reads.declare({"disk", "listDisks"}, "listDisks");
  EXPECT_EQ(second.id, "getDiskInfo");
  ASSERT_NE(reads.of("disk"), nullptr);
  EXPECT_EQ(reads.of("disk")->id, "getDiskInfo");
  EXPECT_EQ(reads.all().size(), 2u);
  EXPECT_EQ(reads.refused(),
            std::vector<std::string>{"disk declares two reads: getDiskInfo and listDisks"});
}

TEST(ReadDeclarations, NoTypeOfTheProviderDeclaresTwo) {
  for (const auto& refused : drelm::refusedReadDeclarations()) ADD_FAILURE() << refused;
  for (const auto& refused : drelm::refusedLostCreateDeclarations()) ADD_FAILURE() << refused;
}

// Only a stop is worded as one: a passed deadline, or a failure while the context still runs,
// keeps its own text.
TEST(StopErrors, SayWhichCallOrWaitTheStopEnded) {
  auto clock = std::make_shared<FakeClock>();
  Context base = Context::withClock(Context::background(), clock);
  auto stopped = Context::withCancel(base);
  stopped.cancel();
  auto expired = Context::withTimeout(base, 1s);
  clock->advance(2s);
  // As the transport words a call its context ended.
  const auto cause = sdk::core::Error::wrap("Get \"https://api.example/api/1/customers/c1\"",
                                            sdk::core::canceledError());
  struct Case {
    const char* name;
    Context ctx;
    std::string call, wait;  // the texts of callError and waitError
  };
  const std::vector<Case> cases = {
      {"stopped", stopped.ctx, "getDiskInfo stopped: Terraform asked the provider to stop",
       "waiting for disk 5 stopped: Terraform asked the provider to stop"},
      {"past its deadline", expired.ctx, cause.text(), sdk::core::kDeadlineExceeded},
      {"still running", base, cause.text(), sdk::core::kContextCanceled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = drelm::callError(c.ctx, "getDiskInfo", cause);
    EXPECT_EQ(e.text(), c.call);
    EXPECT_TRUE(sdk::core::isCanceled(e));  // the transport's error stays the cause
    EXPECT_EQ(drelm::waitError(c.ctx, "waiting for disk 5").text(), c.wait);
  }
}

// A call names its operation by the parameter record it is given: a stop that ended it says
// which, the transport's error kept as the cause.
TEST(StopErrors, ACallIsNamedByItsRecord) {
  struct Failing : sdk::openapi::ClientTransport {
    sdk::core::Result<std::unique_ptr<sdk::openapi::TypedResponse>> Submit(
        sdk::openapi::ClientOperation&) override {
      return sdk::core::fail("Get \"https://api.example/api/1/customers/c1\": context canceled");
    }
  };
  drelm::drelmClient client;
  client.c = drelm::api::client::New(std::make_shared<Failing>());
  auto stopped = Context::withCancel(Context::background());
  stopped.cancel();
  drelm::api::client::customers::GetDiskInfoParams p;
  p.CustomerID = "c1";
  auto r = drelm::call(stopped.ctx, client, p);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "getDiskInfo stopped: Terraform asked the provider to stop");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_EQ(r.error().cause()->text(),
            "Get \"https://api.example/api/1/customers/c1\": context canceled");
  auto running = drelm::call(Context::background(), client, p);
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().text(),
            "Get \"https://api.example/api/1/customers/c1\": context canceled");
}

}  // namespace
