#include "iam/jwt_provider.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "sdk/core/format.h"

namespace iam {

using sdk::core::Context;
using sdk::core::Error;
using sdk::core::fail;
using sdk::core::Result;
using namespace std::chrono_literals;

namespace {

// How often a transfer that waits looks at its context's deadline (cancellation wakes it at once).
constexpr auto kPollInterval = 50ms;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* envValue(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// The same environment the API transport honours: libcurl reads the proxy variables itself;
// the trust anchors come from the variables that OpenSSL-based clients read.
void configureFromEnvironment(CURL* h) {
  if (const char* file = envValue("SSL_CERT_FILE")) {
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
    curl_easy_setopt(h, CURLOPT_PROXY_CAINFO, file);
  }
  if (const char* dir = envValue("SSL_CERT_DIR")) {
    curl_easy_setopt(h, CURLOPT_CAPATH, dir);
    curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, dir);
  }
#ifdef _WIN32
  // Windows keeps its trust anchors in the system's certificate store: the default there.
  if (envValue("SSL_CERT_FILE") == nullptr && envValue("SSL_CERT_DIR") == nullptr) {
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
#endif
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

struct BodySink {
  CURL* easy = nullptr;
  std::string body;
  bool refused = false;  // a status other than 200: its body is not read
};

size_t writeBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  long code = 0;
  curl_easy_getinfo(sink->easy, CURLINFO_RESPONSE_CODE, &code);
  if (code != 200) {
    sink->refused = true;
    return 0;
  }
  sink->body.append(data, size * n);
  return size * n;
}

// Runs the transfer until it completes or ctx ends; the transfer's own result, or ctx's error.
Result<CURLcode> perform(const Context& ctx, CURL* easy) {
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi) return fail("cannot allocate a transfer");
  curl_multi_add_handle(multi.get(), easy);
  Result<CURLcode> out = fail("transfer did not complete");
  {
    CURLM* m = multi.get();
    auto wake = ctx.onDone([m] { curl_multi_wakeup(m); });
    for (;;) {
      int running = 0;
      if (CURLMcode mc = curl_multi_perform(m, &running); mc != CURLM_OK) {
        out = fail(curl_multi_strerror(mc));
        break;
      }
      if (running == 0) {
        int left = 0;
        CURLMsg* msg = curl_multi_info_read(m, &left);
        out = msg != nullptr && msg->msg == CURLMSG_DONE ? Result<CURLcode>(msg->data.result)
                                                         : Result<CURLcode>(fail("transfer did not complete"));
        break;
      }
      if (auto err = ctx.err()) {
        out = fail(*err);
        break;
      }
      auto wait = kPollInterval;
      if (auto left = ctx.remaining()) {
        wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(*left), 0ms, kPollInterval);
      }
      curl_multi_poll(m, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
  }
  curl_multi_remove_handle(multi.get(), easy);
  return out;
}

Error curlError(CURLcode code, const char* detail) {
  return Error(*detail != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code)));
}

}  // namespace

std::shared_ptr<JWTProvider> NewJWTProvider(const URL& url) { return std::make_shared<JWTProvider>(url); }

Result<JWT> JWTProvider::RefreshJWT(const Context& ctx, const JWT& current) const {
  const std::string& target = url.String();
  auto noResponse = [&](const Error& cause) {
    return fail(Error::wrap("failed to get JWT refresh response",
                            Error::wrap(fmt::format("Get {}", sdk::core::quote(target)), cause)));
  };

  globalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail(Error::wrap("failed to create JWT refresh request", Error("cannot allocate a request")));
  if (url.Scheme != "https" && url.Scheme != "http") {
    return noResponse(Error(fmt::format("unsupported protocol scheme {}", sdk::core::quote(url.Scheme))));
  }
  if (url.Host.empty()) return noResponse(Error("http: no Host in request URL"));
  const std::string& token = current.String();
  // A line break in the token would end the header early and start another one.
  if (token.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return noResponse(Error("net/http: invalid header field value for \"Authorization\""));
  }
  if (auto err = ctx.err()) return noResponse(*err);

  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str()));
  BodySink sink;
  sink.easy = easy.get();
  char detail[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  configureFromEnvironment(h);
  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);

  auto done = perform(ctx, h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 0 && status != 200) return fail(fmt::format("failed to refresh JWT, got status {}", status));
  Error cause = done ? curlError(*done, detail) : done.error();
  if (done && *done == CURLE_OK) return ParseJWTUnverified(sink.body);
  if (status == 200) return fail(Error::wrap("failed to read body of JWT refresh response", cause));
  return noResponse(cause);
}

}  // namespace iam
