// Per-call cost of the client runtime against the local HTTPS server, next to a bare libcurl
// handle doing the same GET over a kept-alive connection. CPU time is the calling thread's
// only, so the server's share is left out; the ratio of the two medians is printed last.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fmt/format.h>

#include <map>

#include "sdk/openapi/api_error.h"
#include "sdk/openapi/params.h"
#include "sdk/openapi/transport.h"
#include "test_server.h"

namespace {

using namespace sdk::openapi;

constexpr const char* kBody =
    R"({"cloudspace_id":"cs-1","name":"web","status":"DEPLOYED","location":"nl-rmd-dc01-001",)"
    R"("external_network_ip":"185.0.0.10","private_network":"10.0.0.0/24","creation_time":1700000000})";

openapi_test::TestServer& server() {
  static auto* s = [] {
    auto* srv = new openapi_test::TestServer();
    srv->setHandler([](const openapi_test::Recorded&) { return openapi_test::json(200, kBody); });
    ::setenv("SSL_CERT_FILE", srv->caFile().c_str(), 1);
    return srv;
  }();
  return *s;
}

struct Target : ConsumeTarget {
  size_t n = 0;
  Result<void> fromJSON(std::string_view j) override {
    n = j.size();
    return {};
  }
};

struct OK : TypedResponse {
  Target payload;
  std::string Error() const override { return "ok"; }
  int code() const override { return 200; }
};

struct Reader : ClientResponseReader {
  Result<std::unique_ptr<TypedResponse>> ReadResponse(const ClientResponse& resp,
                                                      const Consumer& c) override {
    if (resp.code != 200) return sdk::core::fail(newAPIError(resp));
    auto ok = std::make_unique<OK>();
    std::string body;
    if (auto r = resp.readAll(body); !r) return sdk::core::fail(r.error());
    if (auto r = c.consume(body, ok->payload); !r) return sdk::core::fail(r.error());
    return ok;
  }
};

struct Params : ClientRequestWriter {
  Result<void> WriteToRequest(ClientRequest& req, const Registry&) const override {
    req.SetTimeout(std::chrono::seconds(30));
    if (auto r = writePath(req, "customer_id", "cust-1"); !r) return r;
    return writePath(req, "cloudspace_id", "cs-1");
  }
};

// The operation every runtime benchmark sends, as the generated client would make it.
ClientOperation cloudspaceInfo(const Params& params, Reader& reader, const AuthInfo& auth) {
  return {"getCloudspaceInfo",
          "GET",
          "/customers/{customer_id}/cloudspaces/{cloudspace_id}",
          {"application/json"},
          {"application/json"},
          {"https"},
          {},
          &params,
          &reader,
          auth,
          std::nullopt,
          nullptr};
}

void BM_RuntimeGetCloudspaceInfo(benchmark::State& state) {
  auto& srv = server();
  auto rt = newRuntime(srv.host(), "/api/1", {"https"});
  auto auth = BearerToken("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE3MDAwMDAwMDB9.c2ln");
  Params params;
  int before = srv.connections();
  for (auto _ : state) {
    Reader reader;
    auto op = cloudspaceInfo(params, reader, auth);
    auto res = rt->Submit(op);
    if (!res) state.SkipWithError(res.error().text().c_str());
    benchmark::DoNotOptimize(res);
  }
  state.counters["tls_connections"] = srv.connections() - before;
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_BareCurlGet(benchmark::State& state) {
  auto& srv = server();
  CURL* e = curl_easy_init();
  std::string url = fmt::format("https://{}/api/1/customers/cust-1/cloudspaces/cs-1", srv.host());
  curl_slist* h = curl_slist_append(nullptr, "Accept: application/json");
  h = curl_slist_append(h,
                        "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE3MDAwMDAwMDB9.c2ln");
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(e, CURLOPT_CAINFO, srv.caFile().c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  int before = srv.connections();
  for (auto _ : state) {
    CURLcode rc = curl_easy_perform(e);
    if (rc != CURLE_OK) state.SkipWithError(curl_easy_strerror(rc));
  }
  state.counters["tls_connections"] = srv.connections() - before;
  curl_slist_free_all(h);
  curl_easy_cleanup(e);
}

void BM_Runtime1000Sequential(benchmark::State& state) {
  auto& srv = server();
  int opened = 0;
  for (auto _ : state) {
    auto rt = newRuntime(srv.host(), "/api/1", {"https"});
    auto auth = BearerToken("t");
    Params params;
    int before = srv.connections();
    for (int i = 0; i < 1000; ++i) {
      Reader reader;
      auto op = cloudspaceInfo(params, reader, auth);
      if (!rt->Submit(op)) state.SkipWithError("call failed");
    }
    opened = std::max(opened, srv.connections() - before);
  }
  state.counters["max_tls_connections_per_1000"] = opened;
}

BENCHMARK(BM_RuntimeGetCloudspaceInfo)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareCurlGet)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Runtime1000Sequential)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps the median CPU time of each benchmark for the closing ratio.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.aggregate_name == "median") medians[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  auto ours = rep.medians.find("BM_RuntimeGetCloudspaceInfo");
  auto peer = rep.medians.find("BM_BareCurlGet");
  if (ours != rep.medians.end() && peer != rep.medians.end() && peer->second > 0) {
    fmt::print(
        "client CPU per call, median: runtime {:.1f} us, bare libcurl {:.1f} us, ratio {:.2f}\n",
        ours->second / 1000, peer->second / 1000, ours->second / peer->second);
  }
  benchmark::Shutdown();
  return 0;
}
