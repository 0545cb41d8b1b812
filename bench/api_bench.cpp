// Decoding a 10 MB Cloudspaces answer (100 000 rows) with the model codec. bench/api_decode.sh
// runs this and the Go reference on the same document and prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sdk/core/memory_budget.h"
#include "sdk/openapi/decode_buffers.h"
#include "sdk/openapi/json_codec.h"
#include "sdk/plugin/serve.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"
#include "swagger/generated/models/cloudspaces_model_external_networks.h"

namespace {

// The document of bench/cloudspaces_go (same rows), unless CLOUDSPACES_JSON names a file.
std::string document() {
  if (const char* path = std::getenv("CLOUDSPACES_JSON")) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string s = R"({"locations":[{"location":"loc-1","status":"OK"}],"result":[)";
  for (int i = 0; i < 100000; ++i) {
    if (i) s += ',';
    s += R"({"cloudspace_id":"cs-)" + std::to_string(i) + R"(","name":"name-)" + std::to_string(i) +
         R"(","location":"loc-1","status":"DEPLOYED","creation_time":)" +
         std::to_string(1700000000 + i) + R"(,"external_networks":[[{"id":)" +
         std::to_string(i % 7) + R"(}]]})";
  }
  return s + "]}";
}

using drelm::api::models::Cloudspaces;

// Times decode (a document into a fresh record, which the loop then frees), as the provider
// reads one answer after another.
template <class Decode>
void decodeEach(benchmark::State& state, size_t bytes, Decode decode) {
  for (auto _ : state) {
    // Each answer counted on the memory budget of a call of its own, as the provider reads it.
    sdk::core::MemoryAccount account(sdk::core::MemoryBudget::process(),
                                     sdk::core::Context::background());
    sdk::core::MemoryAccount::Scope scope(account);
    Cloudspaces cs;
    auto r = decode(cs);
    if (!r || !cs.Result || cs.Result->size() != 100000) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(cs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// As an answer's reader decodes: in place, in the buffer the body was read into.
void BM_DecodeCloudspaces(benchmark::State& state) {
  const std::string doc = document();
  std::string storage = '\0' + doc + std::string(sdk::openapi::kDecodeRoom, '\0');
  const auto in = sdk::openapi::JsonInput::inPlace(storage.data() + 1, doc.size());
  decodeEach(state, doc.size(), [&in](Cloudspaces& cs) {
    return sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<Cloudspaces>::info, &cs, in);
  });
}
BENCHMARK(BM_DecodeCloudspaces)->Unit(benchmark::kMillisecond);

// Each answer after the buffers were let go of, as the first after a pause is: they are mapped
// anew for each.
void BM_DecodeCloudspacesMappedAnew(benchmark::State& state) {
  sdk::openapi::setDecodeBuffersIdle(std::chrono::milliseconds(0));
  BM_DecodeCloudspaces(state);
  sdk::openapi::setDecodeBuffersIdle(sdk::openapi::kDecodeBuffersIdle);
}
BENCHMARK(BM_DecodeCloudspacesMappedAnew)->Unit(benchmark::kMillisecond);

// From text held elsewhere, which the decoder copies first.
void BM_DecodeCloudspacesCopied(benchmark::State& state) {
  const std::string doc = document();
  decodeEach(state, doc.size(), [&doc](Cloudspaces& cs) {
    return sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<Cloudspaces>::info, &cs,
                                    std::string_view(doc));
  });
}
BENCHMARK(BM_DecodeCloudspacesCopied)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  sdk::plugin::keepFreedHeap();  // as in the provider process
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
