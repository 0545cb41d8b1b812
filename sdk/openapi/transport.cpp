#include "sdk/openapi/transport.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#ifndef _WIN32
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "sdk/openapi/trust_store.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "sdk/core/format.h"
#include "sdk/core/memory_budget.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/json_codec.h"
#include "sdk/openapi/media.h"
#include "sdk/openapi/plain_get.h"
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
  bool configured = false;  // holds the options every exchange shares
  Lane() : multi(curl_multi_init()), easy(curl_easy_init()) {
    // One open connection a slot: a new one (the old one dropped or too long idle for a POST)
    // replaces it instead of idling beside it (libcurl keeps four a handle by default, each
    // with its TLS state).
    if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
  }
  ~Lane() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
};

constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy",
                                           "HTTP_PROXY",  "all_proxy",   "ALL_PROXY"};

// The proxy libcurl would take from the environment for a URL of this scheme, as it looks
// them up: "<scheme>_proxy", its upper-case form (not for http, which a CGI's request header
// can set), then "all_proxy" and "ALL_PROXY".
std::string environmentProxy(std::string_view scheme) {
  std::string lowerName = std::string(scheme) + "_proxy";
  std::string proxy = envOr(lowerName.c_str());
  if (proxy.empty() && scheme != "http") {
    std::string upperName = lowerName;
    for (char& c : upperName) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    proxy = envOr(upperName.c_str());
  }
  if (proxy.empty()) proxy = envOr("all_proxy");
  if (proxy.empty()) proxy = envOr("ALL_PROXY");
  return proxy;
}

// The proxy's address with its user information percent-encoded, when that holds a character
// that ends an authority or starts the host ("/", "?", "#", "@"): people write proxy passwords
// unencoded, and libcurl would read the part before such a character as the host, connect
// there and name it in its errors. Empty when the address needs no change.
std::string encodedProxy(std::string_view proxy) {
  std::string_view info = urlUserinfo(proxy);
  if (info.empty() || info.find_first_of("/?#@") == std::string_view::npos) return {};
  size_t at = static_cast<size_t>(info.data() - proxy.data());
  std::string out(proxy.substr(0, at));
  size_t colon = info.find(':');
  for (size_t i = 0; i < info.size(); ++i) {
    char c = info[i];
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos ||
                (c == ':' && i == colon);
    // An escape already written stays one: libcurl decodes it as the user meant.
    bool escape = c == '%' && i + 2 < info.size() && std::isxdigit(uint8_t(info[i + 1])) &&
                  std::isxdigit(uint8_t(info[i + 2]));
    if (keep || escape) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned>(static_cast<uint8_t>(c)));
    }
  }
  out.append(proxy.substr(at + info.size()));
  return out;
}

// The user information of every proxy the environment names, for the masks of error texts:
// libcurl quotes a proxy's address as it was given when it cannot use it ("Unsupported proxy
// scheme for 'htp://user:password@host'"), and a password holding a blank defeats any
// pattern.
std::vector<std::string> proxySecrets() {
  std::vector<std::string> out;
  for (const char* name : kProxyVariables) {
    std::string proxy = envOr(name);
    for (const std::string& address : {proxy, encodedProxy(proxy)}) {
      auto secrets = userinfoSecrets(address);
      out.insert(out.end(), secrets.begin(), secrets.end());
    }
  }
  return out;
}

// Each proxy's address as the environment gives it, and its text with the user information
// masked: where libcurl quotes the address whole, it is replaced whole, however short or
// strange its password.
std::vector<std::pair<std::string, std::string>> proxyTexts() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* name : kProxyVariables) {
    std::string proxy = envOr(name);
    if (urlUserinfo(proxy).empty()) continue;
    out.emplace_back(proxy, maskURL(proxy));
    if (std::string encoded = encodedProxy(proxy); !encoded.empty())
      out.emplace_back(encoded, maskURL(proxy));
  }
  return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

constexpr size_t kMaxIdleLanes = 16;
constexpr long kPostMaxIdleSeconds = 2;
constexpr long kMaxIdleSeconds = 118;  // libcurl's own default, for every other method
constexpr long kPollCapMs = 250;

}  // namespace

struct HttpClient::Impl {
  CURLSH* share = nullptr;
  std::string caFile;  // SSL_CERT_FILE
  std::string caPath;  // SSL_CERT_DIR
  std::vector<std::string> proxySecrets;
  std::vector<std::pair<std::string, std::string>> proxyTexts;  // address, its masked text
  // The proxies libcurl is handed for https and http URLs where the environment's address
  // would be misread (encodedProxy); empty: libcurl reads the environment itself.
  std::string httpsProxy, httpProxy;
  // Their addresses as the environment gives them, masked, and their hosts: a failure libcurl
  // names that host in is told as the proxy's, which the user knows by the address they wrote.
  std::string httpsProxyShown, httpProxyShown, httpsProxyHost, httpProxyHost;
#ifndef _WIN32
  // The trust of every connection, read once. libcurl reads its CA file again for every new
  // connection (Debian's build also names a CA folder, which turns libcurl's own cache off):
  // reading the file was a tenth of the provider's CPU in an apply when every POST opened one.
  // It is read within bounds (SharedTrust) and within the bound of the call that reads it:
  // libcurl would read a FIFO or a huge file with no end, ahead of any deadline. No store with
  // no file or folder at all: libcurl then does as it would. Shared with the clients made from
  // this one (sharingTrust): a token renewal's client reads nothing again.
  std::shared_ptr<SharedTrust> trust = std::make_shared<SharedTrust>();

  Result<X509_STORE*> sharedTrust(CURL* e, const Context& ctx) {
    return trust->get(ctx, [&] {
      // What libcurl would use: the environment's file and folder, else its built-in ones.
      TrustSource file{caFile, "SSL_CERT_FILE"}, dir{caPath, "SSL_CERT_DIR"};
      char* builtin = nullptr;
      if (file.path.empty() && curl_easy_getinfo(e, CURLINFO_CAINFO, &builtin) == CURLE_OK &&
          builtin)
        file = {builtin, nullptr};
      builtin = nullptr;
      if (dir.path.empty() && curl_easy_getinfo(e, CURLINFO_CAPATH, &builtin) == CURLE_OK &&
          builtin)
        dir = {builtin, nullptr};
      return std::pair{file, dir};
    });
  }

  static CURLcode useTrust(CURL*, void* sslCtx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
  }
#endif
  // One mutex per kind of shared data, as libcurl's lock callbacks ask for.
  std::mutex shareLocks[CURL_LOCK_DATA_LAST];
  std::mutex lanesMu;                       // guards idle
  std::vector<std::unique_ptr<Lane>> idle;  // guarded by lanesMu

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
  impl_->proxySecrets = proxySecrets();
  impl_->proxyTexts = proxyTexts();
  for (auto [scheme, sent, shown, host] :
       {std::tuple{"https", &impl_->httpsProxy, &impl_->httpsProxyShown, &impl_->httpsProxyHost},
        std::tuple{"http", &impl_->httpProxy, &impl_->httpProxyShown, &impl_->httpProxyHost}}) {
    std::string proxy = environmentProxy(scheme);
    *sent = encodedProxy(proxy);
    if (sent->empty()) continue;
    *shown = maskURL(proxy);
    std::string_view rest = std::string_view(proxy).substr(
        static_cast<size_t>(urlUserinfo(proxy).data() - proxy.data()) + urlUserinfo(proxy).size() +
        1);
    *host = std::string(rest.substr(0, std::min(rest.find_first_of(":/?#"), rest.size())));
  }
  impl_->share = curl_share_init();
  if (impl_->share != nullptr) {
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
}

std::shared_ptr<HttpClient> HttpClient::sharingTrust() const {
  auto other = std::make_shared<HttpClient>();
#ifndef _WIN32
  other->impl_->caFile = impl_->caFile;
  other->impl_->caPath = impl_->caPath;
  other->impl_->trust = impl_->trust;
#endif
  return other;
}

HttpClient::~HttpClient() {
  impl_->idle.clear();  // easy handles go before the share they use
  if (impl_->share != nullptr) curl_share_cleanup(impl_->share);
}

namespace {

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

bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers,
               std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return std::equal(h.first.begin(), h.first.end(), name.begin(), name.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
  });
}

// libcurl takes a long, 32 bits on Windows: a longer wait is as good as the longest it takes.
long ceilMillis(Duration d) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<long>(std::clamp<int64_t>(ms, 1, std::numeric_limits<long>::max()));
}

// Go's url.Error wording, after the operation's ID: `getCloudspaceInfo: Get
// "https://host/path": cause`. The path names the object; the query is left out (textURL).
std::string transportPrefix(const BuiltRequest& b) {
  std::string op = b.method;
  std::transform(op.begin() + (op.empty() ? 0 : 1), op.end(), op.begin() + (op.empty() ? 0 : 1),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  std::string call = fmt::format("{} {}", op, core::quote(b.textURL()));
  return b.operation.empty() ? call : fmt::format("{}: {}", b.operation, call);
}

core::Error transportError(const BuiltRequest& b, const core::Error& cause) {
  return core::Error::wrap(transportPrefix(b), cause);
}

void setMethodAndBody(CURL* e, const BuiltRequest& b, MultipartSource* multipart) {
  // Back to a GET without a body, whatever the lane's last exchange sent. The fields go first:
  // setting them makes the request a POST again.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(e, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
  curl_easy_setopt(e, CURLOPT_READDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  if (multipart != nullptr) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(e, CURLOPT_READDATA, multipart);
    if (b.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, b.method.c_str());
    return;
  }
  if (b.method == "GET" && !b.hasBody) return;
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

// Body bytes held between the connection and the reader. Past this the transfer pauses until
// the reader catches up, so a download never sits in memory whole.
constexpr size_t kMaxBuffered = 1 << 20;

// The status code of a status line: "HTTP/1.1 404 Not Found", "HTTP/2 200".
int statusCode(std::string_view line) {
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) return 0;
  int code = 0;
  for (size_t i = sp + 1; i < line.size() && i < sp + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

}  // namespace

// One exchange on one lane, bounded by its context: started, driven until the answer's head is
// in, then driven further only while the reader pulls the body. Not shared between threads.
class Exchange final : public ResponseBody, public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(std::shared_ptr<HttpClient> client, const BuiltRequest& b, Context ctx, bool tee,
           size_t maxBody)
      : client_(std::move(client)),
        pool_(client_->impl()),
        b_(b),
        ctx_(std::move(ctx)),
        tee_(tee),
        maxBody_(maxBody) {}
  ~Exchange() override { close(); }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Sends the request and waits for the final status line and headers.
  Result<void> start();
  // Whether libcurl set out to write the request on a connection to the server: false, nothing
  // of it reached the server.
  bool sent() const { return sends_ > 0; }
  ClientResponse head() {
    ClientResponse r;
    r.code = statusCode(statusLine_);
    r.message = statusMessage(statusLine_, r.code);
    r.headers = headers_;
    r.sentSecrets = secrets();
    r.sentValues = b_.sentValues;
    r.markedKeys = b_.secrets.requestKeys;
    r.markedKeys.insert(r.markedKeys.end(), b_.secrets.answerKeys.begin(),
                        b_.secrets.answerKeys.end());
    r.maxBody = maxBody_;
    r.body = shared_from_this();
    return r;
  }
  Result<size_t> read(char* buf, size_t n) override;
  // Ends the transfer (a body not read to its end costs the connection) and returns the lane.
  void close();
  // Every body byte that arrived, for the debug dump.
  const std::string& teed() const { return teed_; }

 private:
  enum class Step { kMoved, kEnded, kCancelled, kBroken };
  Step step();
  void configureLane(CURL* e);
  core::Error cause() const;  // why the transfer ended without completing
  core::Error failure() const { return transportError(b_, cause()); }
  // What error texts and the dump mask: the request's secrets and the proxies'.
  std::vector<std::string> secrets() const {
    std::vector<std::string> out = b_.sentSecrets;
    out.insert(out.end(), pool_.proxySecrets.begin(), pool_.proxySecrets.end());
    return out;
  }
  core::Error readError() const {
    return transportError(b_, core::Error::wrap("reading the body of the answer", cause()));
  }

  static size_t onHeader(char* data, size_t size, size_t n, void* p);
  static size_t onBody(char* data, size_t size, size_t n, void* p);
  static int onSend(void* p, char* remoteIP, char* localIP, int remotePort, int localPort);

  std::shared_ptr<HttpClient> client_;
  HttpClient::Impl& pool_;
  const BuiltRequest& b_;  // only while open: the exchange is closed before the request goes
  Context ctx_;
  bool tee_;
  size_t maxBody_;  // what a reader holds of the body, and the dump's copy, at most
  std::unique_ptr<Lane> lane_;
  HeaderList headerList_;
  std::unique_ptr<MultipartSource> multipart_;
  std::unique_ptr<Context::Subscription> wake_;
  char errbuf_[CURL_ERROR_SIZE] = {0};

  std::string statusLine_;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool headDone_ = false;
  std::string buf_;  // body bytes not yet read
  size_t bufOff_ = 0;
  bool paused_ = false;
  bool draining_ = false;  // closing: body bytes are dropped
  std::string teed_;

  bool added_ = false;
  bool ended_ = false;      // the transfer is over; code_ says how
  bool cancelled_ = false;  // the context ended it
  bool broken_ = false;     // the multi handle failed: the lane is not reused
  bool closed_ = false;
  int sends_ = 0;          // times libcurl set out to send the request
  bool sendOnce_ = false;  // a request that may go out once only
  bool resendRefused_ = false;
  CURLcode code_ = CURLE_OK;
};

int Exchange::onSend(void* p, char*, char*, int, int) {
  auto* x = static_cast<Exchange*>(p);
  if (++x->sends_ > 1 && x->sendOnce_) {
    x->resendRefused_ = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

size_t Exchange::onHeader(char* data, size_t size, size_t n, void* p) {
  auto* x = static_cast<Exchange*>(p);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line (an interim 1xx answer came first): start over.
    x->statusLine_ = std::string(line);
    x->headers_.clear();
  } else if (line.empty()) {
    int code = statusCode(x->statusLine_);
    if (code >= 200) x->headDone_ = true;
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    x->headers_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * n;
}

size_t Exchange::onBody(char* data, size_t size, size_t n, void* p) {
  auto* x = static_cast<Exchange*>(p);
  if (!x->draining_ && x->buf_.size() - x->bufOff_ >= kMaxBuffered) {
    x->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl hands this chunk again once unpaused
  }
  // The dump's copy is bounded like a reader's: beyond the limit no reader is reading anyway.
  if (x->tee_ && x->teed_.size() < x->maxBody_) {
    x->teed_.append(data, std::min(size * n, x->maxBody_ - x->teed_.size()));
  }
  if (x->draining_) return size * n;
  if (x->bufOff_ > 0 && x->bufOff_ == x->buf_.size()) {
    x->buf_.clear();
    x->bufOff_ = 0;
  }
  x->buf_.append(data, size * n);
  return size * n;
}

// What every exchange on a lane shares, set once when the lane is first used: resetting the
// handle and setting all of it again cost every call more than the call's own options.
void Exchange::configureLane(CURL* e) {
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SHARE, pool_.share);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (!pool_.caFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, pool_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, pool_.caFile.c_str());
  }
  if (!pool_.caPath.empty()) {
    curl_easy_setopt(e, CURLOPT_CAPATH, pool_.caPath.c_str());
    curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, pool_.caPath.c_str());
  }
#ifdef _WIN32
  // Windows keeps its trust anchors in the system's certificate store, not in a file OpenSSL
  // knows: without SSL_CERT_FILE or SSL_CERT_DIR, that store is what verifies the platform.
  if (pool_.caFile.empty() && pool_.caPath.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
#endif
#ifndef _WIN32
  if (X509_STORE* trust = pool_.trust->store()) {
    // The same certificates and folder, handed to the connection's TLS context ready-read.
    curl_easy_setopt(e, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &HttpClient::Impl::useTrust);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, trust);
  }
#endif
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
}

Result<void> Exchange::start() {
  if (auto err = ctx_.err()) return core::fail(transportError(b_, *err));
  auto remaining = ctx_.remaining();
  if (remaining && remaining->count() <= 0) {
    return core::fail(transportError(b_, core::deadlineExceededError()));
  }
  lane_ = pool_.takeLane();
  if (!lane_) return core::fail(transportError(b_, core::Error("cannot create an HTTP handle")));
  // The lane keeps the options every exchange shares; those of the last exchange are all
  // set again below.
  CURL* e = lane_->easy;
#ifndef _WIN32
  if (auto trust = pool_.sharedTrust(e, ctx_); !trust)
    return core::fail(transportError(b_, trust.error()));
#endif
  if (!lane_->configured) {
    configureLane(e);
    lane_->configured = true;
  }

  for (const auto& [name, value] : b_.headers) {
    // "Name;" is libcurl's way to send a header with an empty value.
    if (!headerList_.add(value.empty() ? name + ";" : name + ": " + value)) {
      return core::fail(transportError(b_, core::Error("out of memory")));
    }
  }
  // No headers of libcurl's own beyond Host and those of the body.
  for (std::string_view name : {"Accept", "Expect"}) {
    if (!hasHeader(b_.headers, name) && !headerList_.add(std::string(name) + ":")) {
      return core::fail(transportError(b_, core::Error("out of memory")));
    }
  }
  multipart_ = b_.multipart ? b_.multipart() : nullptr;
  if (multipart_ && !headerList_.add("Transfer-Encoding: chunked")) {
    return core::fail(transportError(b_, core::Error("out of memory")));
  }

  curl_easy_setopt(e, CURLOPT_URL, b_.url.c_str());
  // NO_PROXY still applies: libcurl reads it whoever names the proxy.
  const std::string& proxy = b_.scheme == "http" ? pool_.httpProxy : pool_.httpsProxy;
  if (!pool_.httpsProxy.empty() || !pool_.httpProxy.empty())
    curl_easy_setopt(e, CURLOPT_PROXY,
                     proxy.empty() ? static_cast<const char*>(nullptr) : proxy.c_str());
  // libcurl sends a request again, on a new connection, when a reused one closes before any
  // answer: for a POST (a create) the platform may already have carried out, that makes the
  // object twice. A POST is sent once: libcurl asks before every send, and a second ask is
  // refused, so a lost answer is reported and never repeated. Opening a connection of its own
  // for every POST instead cost a TLS handshake per create, most of the provider's CPU in an
  // apply.
  // The same ask, for every method, tells a request that never went out (the name did not
  // resolve, the connection, the proxy's tunnel or the TLS handshake failed) from one the
  // server may have received: libcurl asks once the connection is ready, before it writes.
  const bool post = b_.method == "POST";
  sendOnce_ = post;
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Exchange::onSend);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
  // An idle connection the server is closing at that very moment loses the POST too; a server
  // keeps an idle connection open for some seconds at least, so one idle for longer than this
  // is not used for a POST.
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, post ? kPostMaxIdleSeconds : kMaxIdleSeconds);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_.list);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  // libcurl's own timer bounds the exchange and the body alike; the context's deadline is
  // checked between steps as well, and its cancellation wakes the wait at once. libcurl counts
  // real time: a context on a clock of its own (a test's, which moves only when told) is
  // bounded by that clock alone, or a second left on it would end the call after a real second.
  const bool realTime = ctx_.clock() == core::Clock::real();
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, remaining && realTime ? ceilMillis(*remaining) : 0L);
  setMethodAndBody(e, b_, multipart_.get());

  CURLM* m = lane_->multi;
  if (curl_multi_add_handle(m, e) != CURLM_OK) {
    return core::fail(transportError(b_, core::Error("cannot start the HTTP transfer")));
  }
  added_ = true;
  wake_ = ctx_.onDone([m] { curl_multi_wakeup(m); });

  while (!headDone_) {
    Step s = step();
    if (s == Step::kMoved) continue;
    if (headDone_) break;  // the head came with the end of the transfer
    if (s == Step::kEnded && code_ == CURLE_OK) {
      return core::fail(transportError(b_, core::Error("the server sent no answer")));
    }
    return core::fail(failure());
  }
  return {};
}

Exchange::Step Exchange::step() {
  if (ended_) return Step::kEnded;
  if (cancelled_) return Step::kCancelled;
  if (broken_) return Step::kBroken;
  CURLM* m = lane_->multi;
  int running = 0;
  if (curl_multi_perform(m, &running) != CURLM_OK) {
    broken_ = true;
    return Step::kBroken;
  }
  if (running == 0) {
    int left = 0;
    code_ = CURLE_GOT_NOTHING;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == lane_->easy) code_ = msg->data.result;
    }
    ended_ = true;
    return Step::kEnded;
  }
  if (ctx_.done()) {
    cancelled_ = true;
    return Step::kCancelled;
  }
  // A paused transfer has a full buffer for the reader, and its socket is not watched: a poll
  // would only sit out its whole wait, a quarter of a second for every megabyte of a body.
  if (paused_) return Step::kMoved;
  long waitMs = kPollCapMs;
  if (auto left = ctx_.remaining()) waitMs = std::clamp(ceilMillis(*left), 1L, kPollCapMs);
  if (curl_multi_poll(m, nullptr, 0, static_cast<int>(waitMs), nullptr) != CURLM_OK) {
    broken_ = true;
    return Step::kBroken;
  }
  return Step::kMoved;
}

core::Error Exchange::cause() const {
  if (broken_) return core::Error("HTTP transfer failed");
  if (cancelled_) return ctx_.err().value_or(core::canceledError());
  if (code_ == CURLE_OPERATION_TIMEDOUT) return core::deadlineExceededError();
  if (code_ == CURLE_ABORTED_BY_CALLBACK && resendRefused_) {
    return core::Error(
        "the connection closed before any answer came; the request is not sent again");
  }
  if (code_ == CURLE_ABORTED_BY_CALLBACK && multipart_ && multipart_->error())
    return *multipart_->error();
  if (errbuf_[0] == 0) return core::Error(std::string(curl_easy_strerror(code_)));
  // libcurl's own words may quote a proxy's address whole, its password included, or the
  // request's URL, its query included.
  std::string text = errbuf_;
  for (const auto& [proxy, masked] : pool_.proxyTexts) replaceAll(text, proxy, masked);
  replaceAll(text, b_.url, b_.textURL());
  if (b_.query.size() >= 2) replaceAll(text, b_.query, kMask);
  bool http = b_.scheme == "http";
  const std::string& proxyHost = http ? pool_.httpProxyHost : pool_.httpsProxyHost;
  const std::string& proxyShown = http ? pool_.httpProxyShown : pool_.httpsProxyShown;
  if (!proxyHost.empty() && text.find(proxyHost) != std::string::npos &&
      text.find(proxyShown) == std::string::npos)
    text += fmt::format(" (proxy {})", core::quote(proxyShown));
  return core::Error(maskTokens(text, secrets()));
}

Result<size_t> Exchange::read(char* out, size_t n) {
  if (closed_) return core::fail("http: read on closed response body");
  if (n == 0) return size_t{0};
  while (bufOff_ == buf_.size()) {
    if (paused_ && ended_) {
      // The transfer ended while it waited for this read (its timer ran out, or what came next
      // would not inflate): what libcurl held back for the reader went with it, and the
      // transfer's own end says why the body is incomplete. Unpausing an ended transfer fails.
      paused_ = false;
      return core::fail(readError());
    }
    if (paused_) {
      paused_ = false;
      buf_.clear();
      bufOff_ = 0;
      // Hands back the chunk the pause held at once, through onBody.
      if (curl_easy_pause(lane_->easy, CURLPAUSE_CONT) != CURLE_OK) {
        broken_ = true;
        return core::fail(readError());
      }
      continue;
    }
    Step s = step();
    if (s == Step::kMoved) continue;
    if (bufOff_ < buf_.size()) break;
    if (s == Step::kEnded && code_ == CURLE_OK) return size_t{0};
    return core::fail(readError());
  }
  size_t k = std::min(n, buf_.size() - bufOff_);
  std::copy_n(buf_.data() + bufOff_, k, out);
  bufOff_ += k;
  return k;
}

void Exchange::close() {
  if (closed_) return;
  closed_ = true;
  wake_.reset();
  if (!lane_) return;
  CURL* e = lane_->easy;
  if (added_) {
    // What is already on the socket may finish the transfer and keep the connection; a body
    // still on its way is not waited for (removing the handle mid-transfer drops the connection).
    if (!ended_ && !broken_ && !cancelled_) {
      draining_ = true;
      if (paused_) {
        paused_ = false;
        curl_easy_pause(e, CURLPAUSE_CONT);
      }
      int running = 0;
      if (curl_multi_perform(lane_->multi, &running) != CURLM_OK) broken_ = true;
    }
    curl_multi_remove_handle(lane_->multi, e);
  }
  // Nothing of this exchange stays behind on the lane.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  if (broken_) {
    lane_.reset();
    return;
  }
  pool_.giveLane(std::move(lane_));
}

core::Error notSent(const core::Error& err) { return core::Error::tagged(err, RequestNotSent{}); }

bool requestNotSent(const core::Error& err) {
  return core::errorAs<RequestNotSent>(err) != nullptr;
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

Result<void> plainGet(std::shared_ptr<HttpClient> client, const Context& ctx,
                      const PlainRequest& req, const PlainReader& read) {
  BuiltRequest b;
  b.method = "GET";
  b.scheme = req.scheme;
  b.host = req.host;
  b.path = req.path;
  b.query = req.query;
  b.url =
      fmt::format("{}://{}{}{}{}", b.scheme, b.host, b.path, b.query.empty() ? "" : "?", b.query);
  b.headers = req.headers;
  b.sentSecrets = secretValues(b.headers);
  b.sentSecrets.insert(b.sentSecrets.end(), req.secrets.begin(), req.secrets.end());
  b.shownURL = req.shownURL;
  auto exchange =
      std::make_shared<Exchange>(std::move(client), b, ctx, /*tee=*/false, req.maxAnswer);
  if (auto r = exchange->start(); !r) return r;
  auto result = read(exchange->head());
  exchange->close();
  return result;
}

void releaseThreadState() { OPENSSL_thread_stop(); }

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
  if (op.Reader == nullptr) return core::fail(fmt::format("{}: no response reader", op.ID));
  auto built = buildRequest(*this, op);
  if (!built) return core::fail(notSent(built.error()));
  const BuiltRequest& b = *built;
  if (debug_) writeDump(dump_, dumpRequest(b));

  std::optional<Context> bounded;
  if (op.Ctx) {
    bounded = *op.Ctx;
  } else if (b.timeout.count() <= 0) {
    return core::fail(notSent(transportError(b, core::deadlineExceededError())));
  } else {
    bounded = Context::withTimeout(Context::background(), b.timeout).ctx;
  }
  auto exchange = std::make_shared<Exchange>(op.Client ? op.Client : sharedClient(), b, *bounded,
                                             debug_, maxAnswer_);
  if (auto r = exchange->start(); !r)
    return core::fail(exchange->sent() ? r.error() : notSent(r.error()));

  // The reader runs as soon as the head is in: the status decides whether the body is read.
  ClientResponse resp = exchange->head();
  size_t decoded = 0;
  resp.decoded = &decoded;
  // The body counts on the call's memory budget while the reader holds it; waiting for room
  // there is bounded by the request's own deadline as well.
  core::MemoryAccount* account = core::MemoryAccount::current();
  size_t bodyCharged = 0;
  resp.bodyCharged = &bodyCharged;
  core::MemoryAccount::Bounded accountBound(account, *bounded);
  auto result = [&]() -> Result<std::unique_ptr<TypedResponse>> {
    std::string contentType = resp.getHeader("Content-Type");
    if (contentType.empty()) contentType = "application/json";
    auto consumer = selectConsumer(contentType);
    if (consumer) return op.Reader->ReadResponse(resp, **consumer);
    FailingConsumer failing(consumer.error());
    auto read = op.Reader->ReadResponse(resp, failing);
    if (!read && core::errorAs<APIError>(read.error()) != nullptr) return read;
    return core::fail(consumer.error());
  }();
  exchange->close();
  if (account != nullptr) account->release(bodyCharged);
  if (debug_) writeDump(dump_, dumpResponse(resp, exchange->teed(), b.secrets));
  // An answer past a bound names the call: nothing else in the text says which one it was.
  if (!result && (core::errorAs<AnswerTooLarge>(result.error()) != nullptr ||
                  core::errorAs<DecodedTooLarge>(result.error()) != nullptr)) {
    return core::fail(core::Error::wrap(op.ID, result.error()));
  }
  if (result && *result) (*result)->setDecodedBytes(decoded);
  return result;
}

}  // namespace sdk::openapi
