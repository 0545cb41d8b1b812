// The schema framework's msgpack codec on a 1 MB state: a list data source with 10 000 rows of
// 10 attributes, decoded and re-encoded. bench/schema_codec.sh runs Terraform's value codec
// (go-cty) on the same bytes and prints the ratio.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "sdk/schema/codec.h"
#include "sdk/schema/grpc_provider.h"
#include "sdk/schema/internal.h"
#include "sdk/schema/resource.h"

namespace {

using namespace sdk::schema;

SchemaMap rowsSchema() {
  SchemaMap row = {
      {"name", {.Type = TypeString, .Computed = true}},
      {"desc", {.Type = TypeString, .Computed = true}},
      {"status", {.Type = TypeString, .Computed = true}},
      {"vm_id", {.Type = TypeInt, .Computed = true}},
      {"memory", {.Type = TypeInt, .Computed = true}},
      {"vcpus", {.Type = TypeInt, .Computed = true}},
      {"disk", {.Type = TypeInt, .Computed = true}},
      {"ctime", {.Type = TypeFloat, .Computed = true}},
      {"locked", {.Type = TypeBool, .Computed = true}},
      {"host", {.Type = TypeString, .Computed = true}},
  };
  return withImplicitId({
      {"customer_id", {.Type = TypeString, .Required = true}},
      {"entities", {.Type = TypeList, .Computed = true, .Elem = Resource{.Schema = row}}},
  });
}

struct Payload {
  Type type;
  std::string msgpack;
};

const Payload& payload() {
  static const Payload p = [] {
    SchemaMap m = rowsSchema();
    Type t = coreTypeOf(m);
    Type rowType = t.attributes().at("entities").element();
    ValueList rows;
    for (int i = 0; i < 10000; ++i) {
      rows.push_back(Value::object(rowType, {{"name", fmt::format("vm-{}", i)},
                                             {"desc", "row"},
                                             {"status", i % 3 ? "RUNNING" : "HALTED"},
                                             {"vm_id", 100000 + i},
                                             {"memory", 4096},
                                             {"vcpus", 1 + i % 8},
                                             {"disk", 20 + i % 100},
                                             {"ctime", 1700000000.25 + i},
                                             {"locked", i % 2 == 0},
                                             {"host", fmt::format("h{}", i)}}));
    }
    Value state = Value::object(t, {{"id", "customer-1"},
                                    {"customer_id", "customer-1"},
                                    {"entities", Value::list(rowType, std::move(rows))}});
    return Payload{t, *encodeMsgpack(state, t)};
  }();
  return p;
}

void BM_MsgpackDecodeEncode1MB(benchmark::State& state) {
  const Payload& p = payload();
  for (auto _ : state) {
    auto v = decodeMsgpack(p.msgpack, p.type);
    auto e = encodeMsgpack(*v, p.type);
    benchmark::DoNotOptimize(e);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * p.msgpack.size()));
  state.counters["payload_bytes"] = static_cast<double>(p.msgpack.size());
}
BENCHMARK(BM_MsgpackDecodeEncode1MB)->Unit(benchmark::kMillisecond);

// One create plan of a small resource, in process: the framework's share of a plan RPC.
void BM_PlanCreate(benchmark::State& state) {
  auto p = std::make_shared<Provider>();
  SchemaMap block = {{"size", {.Type = TypeInt, .Required = true}},
                     {"kind", {.Type = TypeString, .Optional = true, .Computed = true}}};
  p->ResourcesMap["thing"] = Resource{
      .Schema = {
          {"name", {.Type = TypeString, .Required = true}},
          {"size", {.Type = TypeInt, .Optional = true}},
          {"zone", {.Type = TypeString, .Required = true, .ForceNew = true}},
          {"tags", {.Type = TypeMap, .Optional = true, .Elem = Schema{.Type = TypeString}}},
          {"serial", {.Type = TypeInt, .Computed = true}},
          {"label", {.Type = TypeString, .Optional = true, .Computed = true}},
          {"disk",
           {.Type = TypeList, .Optional = true, .Elem = Resource{.Schema = block}, .MaxItems = 2}},
      }};
  auto server = newProviderServer(p);
  Type t = coreTypeOf(withImplicitId(p->ResourcesMap["thing"].Schema));
  Type dt = t.attributes().at("disk").element();
  Value cfg = Value::object(
      t, {{"id", Value::null(Type::string())},
          {"name", "a"},
          {"size", 1},
          {"zone", "z"},
          {"tags", Value::map(Type::string(), {{"n", "1"}})},
          {"serial", Value::null(Type::number())},
          {"label", Value::null(Type::string())},
          {"disk", Value::list(dt, {Value::object(dt, {{"size", 10},
                                                       {"kind", Value::null(Type::string())}})})}});
  sdk::protocol::PlanResourceChangeRequest req;
  req.typeName = "thing";
  req.priorState.msgpack = *encodeMsgpack(Value::null(t), t);
  req.proposedNewState.msgpack = *encodeMsgpack(cfg, t);
  req.config = req.proposedNewState;
  for (auto _ : state) {
    auto r = server->planResourceChange(req);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PlanCreate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // SCHEMA_BENCH_WRITE=DIR writes the payload and its type for the go-cty side.
  if (const char* dir = std::getenv("SCHEMA_BENCH_WRITE")) {
    std::ofstream(std::string(dir) + "/state.msgpack", std::ios::binary) << payload().msgpack;
    std::ofstream(std::string(dir) + "/state.type.json") << payload().type.json();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
