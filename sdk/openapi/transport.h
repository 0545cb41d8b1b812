#pragma once
// The transport: turns an operation descriptor into an HTTPS exchange over libcurl and hands
// the answer to the operation's reader.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"
#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

// The connection pool: requests made through one HttpClient reuse its TLS connections, TLS
// sessions and DNS answers. Safe for concurrent use; a call takes one idle connection slot (or
// makes one) for its duration and returns it afterwards. A POST goes out once only: when its
// connection closes before any answer, the call fails (the platform may have carried it out)
// rather than sending it again, as other methods are.
//
// Trust comes from SSL_CERT_FILE and SSL_CERT_DIR when set (named when the client is made, read
// within bounds at its first call, which fails with every later one when they cannot be read;
// a call that ends first leaves the read to the next), else from the system store; peers and
// host names are always verified. Proxies come from HTTPS_PROXY / https_proxy and NO_PROXY /
// no_proxy; their passwords are masked in error texts.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A client of its own (connections, proxies as the environment names them now) that trusts
  // what this one trusts, read once for both.
  std::shared_ptr<HttpClient> sharingTrust() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The request timeout used when no parameter record sets one.
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(30);

// How a call is bounded. A parameter record without a Context is bounded by its timeout; one
// with a Context by that context alone (its cancellation and its deadline), the timeout unused.
// To bound a call by a context and a timeout together, whichever ends first (a provider's stop
// context and its API timeout), give the record a child of the context that carries the
// timeout as its deadline:
//
//   params.Context = Context::withTimeout(stopCtx, apiTimeout).ctx;
//
// The child needs no cancel of its own: it lets go of its parent when the record does. A
// cancelled context ends the call at once wherever it is (connecting, waiting for the answer,
// reading its body); the error then holds core::kContextCanceled, a passed deadline
// core::kDeadlineExceeded, and a zero or negative timeout fails the call before anything is
// sent, as a record's own timeout does. A deadline is on its context's clock: on a test's clock
// it ends the call once the test moves that clock past it, however long the call takes.

// Where debug dumps go; standard error unless a test replaces it.
using DumpSink = std::function<void(std::string_view)>;

// The payload of a call's failure when nothing of the request reached the server: it could not
// be built, its context had ended or its timeout was not positive, or the connection never got
// as far as writing it (the name did not resolve, the proxy refused the tunnel, the connection
// or its TLS handshake failed, the call ended while it connected). The server cannot have acted
// on it. Any other failure may follow a request that the server received.
class RequestNotSent : public core::ErrorPayload {
 public:
  std::string message() const override { return "the request was not sent"; }
};

// err, its text unchanged, marked as the failure of a request that never went out.
core::Error notSent(const core::Error& err);
// True when err says the request never went out.
bool requestNotSent(const core::Error& err);

// The transport for one (host, base path, schemes). Debug dumps of every request and answer
// (secrets masked) are on when DEBUG or SWAGGER_DEBUG is non-empty at construction.
class Runtime : public ClientTransport {
 public:
  Runtime(std::string host, std::string basePath, std::vector<std::string> schemes);
  ~Runtime() override;

  Result<std::unique_ptr<TypedResponse>> Submit(ClientOperation& op) override;

  const std::string& host() const { return host_; }
  const std::string& basePath() const { return basePath_; }
  const std::vector<std::string>& schemes() const { return schemes_; }

  bool debug() const { return debug_; }
  // Not safe against concurrent Submit calls: set before use.
  void setDebug(bool on) { debug_ = on; }
  void setDumpSink(DumpSink sink) { dump_ = std::move(sink); }
  // What a reader holds of one answer at most (ClientResponse::maxBody), kMaxAnswerBytes unless
  // a test sets a lower one to show the limit without moving tens of MiB. Set before use.
  void setMaxAnswer(size_t bytes) { maxAnswer_ = bytes; }
  size_t maxAnswer() const { return maxAnswer_; }

  // The shared client, made at the first call that needs it.
  std::shared_ptr<HttpClient> sharedClient();

 private:
  std::string host_;
  std::string basePath_;
  std::vector<std::string> schemes_;
  bool debug_ = false;
  DumpSink dump_;
  size_t maxAnswer_ = kMaxAnswerBytes;
  std::once_flag clientOnce_;
  std::shared_ptr<HttpClient> client_;  // set once under clientOnce_, then only read
};

// The transport constructor the API client root calls.
std::shared_ptr<Runtime> newRuntime(std::string host, std::string basePath,
                                    std::vector<std::string> schemes);

}  // namespace sdk::openapi
