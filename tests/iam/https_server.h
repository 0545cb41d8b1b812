#pragma once
// A loopback HTTPS server for tests: a fresh self-signed certificate for 127.0.0.1 and
// localhost, one thread per connection, answers chosen by a handler. Requests are recorded.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order received
  std::string header(std::string_view name) const;           // case-insensitive; first or empty
};

struct Response {
  int status = 200;
  std::string body;
  bool hang = false;  // never answer; hold the connection until the client leaves
};

class HttpsServer {
 public:
  using Handler = std::function<Response(const Request&)>;
  explicit HttpsServer(Handler handler);
  ~HttpsServer();

  int port() const { return port_; }
  std::string url(std::string_view path) const;
  // The PEM file of the server's certificate, to trust through SSL_CERT_FILE.
  const std::string& caFile() const { return caFile_; }

  std::vector<Request> requests() const;
  size_t requestCount() const;
  // Waits in real time until at least n requests have arrived.
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void acceptLoop();
  void serve(int fd);

  Handler handler_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  std::string caFile_;
  std::thread acceptThread_;

  mutable std::mutex mu_;  // guards requests_, workers_, stopping_
  mutable std::condition_variable cv_;
  std::vector<Request> requests_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

// Sets an environment variable for the life of the object, restoring the previous value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// An HTTPS endpoint whose answer the test sets, trusted through SSL_CERT_FILE and reached
// without a proxy while the object lives.
class Endpoint {
 public:
  Endpoint();
  void set(std::function<Response()> answer);
  void set(Response constant);

 private:
  std::mutex mu_;  // guards answer_
  std::function<Response()> answer_;

 public:
  HttpsServer server;

 private:
  ScopedEnv trust_;
  ScopedEnv proxy_{"HTTPS_PROXY", nullptr};
  ScopedEnv proxyLower_{"https_proxy", nullptr};
};

}  // namespace testsupport
