#include "sdk/openapi/transport.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "sdk/core/format.h"
#include "sdk/openapi/redact.h"
#include "sdk/openapi/request_build.h"

namespace sdk::openapi {

namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// One connection slot: a multi handle keeps the connection cache, so a slot reused for the
// next call reuses its open connection; the easy handle is reset between calls.
struct Lane {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  Lane() : multi(curl_multi_init()), easy(curl_easy_init()) {}
  ~Lane() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
};

constexpr size_t kMaxIdleLanes = 16;
constexpr long kPollCapMs = 250;

}  // namespace

struct HttpClient::Impl {
  CURLSH* share = nullptr;
  std::string caFile;  // SSL_CERT_FILE
  std::string caPath;  // SSL_CERT_DIR
  // One mutex per kind of shared data, as libcurl's lock callbacks ask for.
  std::mutex shareLocks[CURL_LOCK_DATA_LAST];
  std::mutex lanesMu;                        // guards idle
  std::vector<std::unique_ptr<Lane>> idle;   // guarded by lanesMu

  std::unique_ptr<Lane> takeLane() {
    {
      std::lock_guard l(lanesMu);
      if (!idle.empty()) {
        auto lane = std::move(idle.back());
        idle.pop_back();
        return lane;
      }
    }
    auto lane = std::make_unique<Lane>();
    if (lane->multi == nullptr || lane->easy == nullptr) return nullptr;
    return lane;
  }

  void giveLane(std::unique_ptr<Lane> lane) {
    std::lock_guard l(lanesMu);
    if (idle.size() < kMaxIdleLanes) idle.push_back(std::move(lane));
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* p) {
    static_cast<Impl*>(p)->shareLocks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* p) {
    static_cast<Impl*>(p)->shareLocks[data].unlock();
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  globalInit();
  impl_->caFile = envOr("SSL_CERT_FILE");
  impl_->caPath = envOr("SSL_CERT_DIR");
  impl_->share = curl_share_init();
  if (impl_->share != nullptr) {
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

HttpClient::~HttpClient() {
  impl_->idle.clear();  // easy handles go before the share they use
  if (impl_->share != nullptr) curl_share_cleanup(impl_->share);
}

namespace {

struct Received {
  std::string statusLine;
  ClientResponse resp;
};

size_t onHeader(char* data, size_t size, size_t n, void* p) {
  auto* r = static_cast<Received*>(p);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line (an interim 100 answer came first): start over.
    r->statusLine = std::string(line);
    r->resp.headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    r->resp.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* p) {
  static_cast<Received*>(p)->resp.body.append(data, size * n);
  return size * n;
}

size_t onRead(char* buf, size_t size, size_t n, void* p) {
  auto* src = static_cast<MultipartSource*>(p);
  auto got = src->read(buf, size * n);
  return got ? *got : CURL_READFUNC_ABORT;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return std::equal(h.first.begin(), h.first.end(), name.begin(), name.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
  });
}

long ceilMillis(Duration d) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return ms < 1 ? 1 : static_cast<long>(ms);
}

// Go's url.Error wording: `Get "https://host/path": cause`.
core::Error transportError(const BuiltRequest& b, const core::Error& cause) {
  std::string op = b.method;
  std::transform(op.begin() + (op.empty() ? 0 : 1), op.end(), op.begin() + (op.empty() ? 0 : 1),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  return core::Error::wrap(fmt::format("{} {}", op, core::quote(b.maskedURL())), cause);
}

void setMethodAndBody(CURL* e, const BuiltRequest& b, MultipartSource* multipart) {
  if (multipart != nullptr) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(e, CURLOPT_READDATA, multipart);
    if (b.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, b.method.c_str());
    return;
  }
  if (b.method == "GET" && !b.hasBody) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (b.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    return;
  }
  bool sendsBody = b.hasBody || b.method == "POST" || b.method == "PUT" || b.method == "PATCH";
  if (sendsBody) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(b.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, b.body.data());
  }
  if (b.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, b.method.c_str());
}

}  // namespace

// Runs one exchange on one lane, bounded by ctx.
static Result<ClientResponse> perform(HttpClient::Impl& pool, const BuiltRequest& b,
                                      const Context& ctx) {
  if (auto err = ctx.err()) return core::fail(transportError(b, *err));
  auto remaining = ctx.remaining();
  if (remaining && remaining->count() <= 0) {
    return core::fail(transportError(b, core::Error(core::kDeadlineExceeded)));
  }
  auto lane = pool.takeLane();
  if (!lane) return core::fail(transportError(b, core::Error("cannot create an HTTP handle")));
  CURL* e = lane->easy;
  curl_easy_reset(e);

  HeaderList headers;
  for (const auto& [name, value] : b.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    if (!headers.add(value.empty() ? name + ";" : name + ": " + value)) {
      return core::fail(transportError(b, core::Error("out of memory")));
    }
  }
  // No headers of libcurl's own beyond Host and those of the body.
  for (std::string_view name : {"Accept", "Expect"}) {
    if (!hasHeader(b.headers, name) && !headers.add(std::string(name) + ":")) {
      return core::fail(transportError(b, core::Error("out of memory")));
    }
  }
  std::unique_ptr<MultipartSource> multipart = b.multipart ? b.multipart() : nullptr;
  if (multipart && !headers.add("Transfer-Encoding: chunked")) {
    return core::fail(transportError(b, core::Error("out of memory")));
  }

  Received rcv;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e, CURLOPT_URL, b.url.c_str());
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SHARE, pool.share);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (!pool.caFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, pool.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, pool.caFile.c_str());
  }
  if (!pool.caPath.empty()) {
    curl_easy_setopt(e, CURLOPT_CAPATH, pool.caPath.c_str());
    curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, pool.caPath.c_str());
  }
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &rcv);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &rcv);
  if (remaining) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ceilMillis(*remaining));
  setMethodAndBody(e, b, multipart.get());

  CURLM* m = lane->multi;
  if (curl_multi_add_handle(m, e) != CURLM_OK) {
    return core::fail(transportError(b, core::Error("cannot start the HTTP transfer")));
  }
  bool cancelled = false;
  bool broken = false;
  {
    auto wake = ctx.onDone([m] { curl_multi_wakeup(m); });
    for (;;) {
      int running = 0;
      if (curl_multi_perform(m, &running) != CURLM_OK) {
        broken = true;
        break;
      }
      if (running == 0) break;
      if (ctx.done()) {
        cancelled = true;
        break;
      }
      long waitMs = kPollCapMs;
      if (auto left = ctx.remaining()) waitMs = std::clamp(ceilMillis(*left), 1L, kPollCapMs);
      if (curl_multi_poll(m, nullptr, 0, static_cast<int>(waitMs), nullptr) != CURLM_OK) {
        broken = true;
        break;
      }
    }
  }
  CURLcode code = CURLE_OK;
  if (!cancelled && !broken) {
    int left = 0;
    code = CURLE_GOT_NOTHING;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) code = msg->data.result;
    }
  }
  curl_multi_remove_handle(m, e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  if (broken) return core::fail(transportError(b, core::Error("HTTP transfer failed")));
  pool.giveLane(std::move(lane));

  if (cancelled) {
    return core::fail(transportError(b, ctx.err().value_or(core::Error(core::kContextCanceled))));
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return core::fail(transportError(b, core::Error(core::kDeadlineExceeded)));
  }
  if (code == CURLE_ABORTED_BY_CALLBACK && multipart && multipart->error()) {
    return core::fail(transportError(b, *multipart->error()));
  }
  if (code != CURLE_OK) {
    std::string text = errbuf[0] != 0 ? std::string(errbuf) : std::string(curl_easy_strerror(code));
    return core::fail(transportError(b, core::Error(std::move(text))));
  }
  rcv.resp.code = static_cast<int>(status);
  rcv.resp.message = statusMessage(rcv.statusLine, rcv.resp.code);
  return std::move(rcv.resp);
}

Runtime::Runtime(std::string host, std::string basePath, std::vector<std::string> schemes)
    : host_(std::move(host)), basePath_(std::move(basePath)), schemes_(std::move(schemes)) {
  debug_ = !envOr("DEBUG").empty() || !envOr("SWAGGER_DEBUG").empty();
}

Runtime::~Runtime() = default;

std::shared_ptr<HttpClient> Runtime::sharedClient() {
  std::call_once(clientOnce_, [this] { client_ = std::make_shared<HttpClient>(); });
  return client_;
}

std::shared_ptr<Runtime> newRuntime(std::string host, std::string basePath,
                                    std::vector<std::string> schemes) {
  return std::make_shared<Runtime>(std::move(host), std::move(basePath), std::move(schemes));
}

namespace {

// Hands the consumer's failure to a reader that wants to decode: documented statuses fail with
// the media-type error, undocumented ones still become the API error from the raw body.
class FailingConsumer : public Consumer {
 public:
  explicit FailingConsumer(core::Error e) : e_(std::move(e)) {}
  Result<void> consume(std::string_view, ConsumeTarget&) const override { return core::fail(e_); }

 private:
  core::Error e_;
};

}  // namespace

Result<std::unique_ptr<TypedResponse>> Runtime::Submit(ClientOperation& op) {
  auto built = buildRequest(*this, op);
  if (!built) return core::fail(built.error());
  const BuiltRequest& b = *built;
  if (debug_) writeDump(dump_, dumpRequest(b));

  std::optional<Context> bounded;
  if (op.Ctx) {
    bounded = *op.Ctx;
  } else if (b.timeout.count() <= 0) {
    return core::fail(transportError(b, core::Error(core::kDeadlineExceeded)));
  } else {
    bounded = Context::withTimeout(Context::background(), b.timeout).ctx;
  }
  std::shared_ptr<HttpClient> client = op.Client ? op.Client : sharedClient();
  auto resp = perform(client->impl(), b, *bounded);
  if (!resp) return core::fail(resp.error());
  if (debug_) writeDump(dump_, dumpResponse(*resp));

  if (op.Reader == nullptr) return core::fail(fmt::format("{}: no response reader", op.ID));
  std::string contentType = resp->getHeader("Content-Type");
  if (contentType.empty()) contentType = "application/json";
  auto consumer = selectConsumer(contentType);
  if (consumer) return op.Reader->ReadResponse(*resp, **consumer);
  FailingConsumer failing(consumer.error());
  auto result = op.Reader->ReadResponse(*resp, failing);
  if (!result && asAPIError(result.error()) != nullptr) return result;
  return core::fail(consumer.error());
}

}  // namespace sdk::openapi
