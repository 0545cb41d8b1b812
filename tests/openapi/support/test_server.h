#pragma once
// A local HTTPS server for client tests: its own CA (written to a temp file, to be trusted
// through SSL_CERT_FILE), raw request capture, scripted answers, and a count of TLS
// connections and of resumed ones. Also a CONNECT proxy and a scoped environment variable.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace openapi_test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Recorded {
  std::string method;
  std::string target;  // raw request target: path and query as sent
  Headers headers;     // as sent, in order
  std::string body;    // de-chunked

  std::string path() const;   // target up to "?"
  std::string query() const;  // after "?", raw
  // Case-insensitive; the first value, or none.
  std::optional<std::string> header(std::string_view name) const;
};

struct Answer {
  int status = 200;
  std::string reason;  // empty: the standard phrase for the status
  Headers headers;     // Content-Length is added
  std::string body;
  std::chrono::milliseconds delay{0};  // before the answer is written
  // How the body ends. kCut and kStall write the head (Content-Length still that of the whole
  // body) and the first `sent` bytes of the body; then kCut closes the connection and kStall
  // holds it open, sending nothing more, until the server stops. kHang writes nothing at all and
  // holds the connection until the client leaves or the server stops; kDrop writes nothing and
  // closes it.
  enum class End { kWhole, kCut, kStall, kHang, kDrop };
  End end = End::kWhole;
  size_t sent = 0;
};

using Handler = std::function<Answer(const Recorded&)>;

// An answer of status with a JSON body (Content-Type application/json unless body is empty).
Answer json(int status, std::string body);

class TestServer {
 public:
  struct Options {
    // Names the server certificate is valid for, besides 127.0.0.1.
    std::vector<std::string> dnsNames = {"localhost"};
  };
  TestServer();
  explicit TestServer(Options opts);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const;
  std::string host() const;                      // "localhost:<port>"
  std::string url(std::string_view path) const;  // "https://127.0.0.1:<port><path>"
  const std::string& caFile() const;

  void setHandler(Handler h);
  std::vector<Recorded> requests() const;
  Recorded last() const;
  size_t requestCount() const;
  // Waits in real time until at least n requests have arrived. The default bound only ends a
  // hang: it is far above what a request takes to arrive on a loaded machine.
  bool waitForRequests(size_t n,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Waits in real time until a request that match accepts has arrived.
  bool waitForRequest(const std::function<bool(const Recorded&)>& match,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // TLS connections accepted (handshakes completed) so far.
  int connections() const;
  // Of those, the ones whose handshake resumed an earlier session.
  int resumedConnections() const;
  void clearRequests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A plain-TCP CONNECT proxy that sends every tunnel to 127.0.0.1 on the requested port.
class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;
  std::string url() const;  // "http://127.0.0.1:<port>"
  // The authority of every CONNECT seen ("api.example.test:443").
  std::vector<std::string> targets() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Sets (or, with no value, unsets) an environment variable for the scope's life.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  // A null value unsets.
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace openapi_test
