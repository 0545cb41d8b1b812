#pragma once
// A token-refresh endpoint for tests: the local HTTPS server answering what the test sets,
// trusted through SSL_CERT_FILE and reached without a proxy while the object lives.
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "test_server.h"

namespace testsupport {

using openapi_test::ScopedEnv;

struct Response {
  int status = 200;
  std::string body;
  bool hang = false;  // never answer; hold the connection until the client leaves
};

class Endpoint {
 public:
  Endpoint() {
    server.setHandler([this](const openapi_test::Recorded&) {
      std::function<Response()> answer;
      {
        std::lock_guard l(mu_);
        answer = answer_;
      }
      Response r = answer();
      openapi_test::Answer a;
      a.status = r.status;
      a.body = std::move(r.body);
      if (r.hang) a.end = openapi_test::Answer::End::kHang;
      return a;
    });
  }
  void set(std::function<Response()> answer) {
    std::lock_guard l(mu_);
    answer_ = std::move(answer);
  }
  void set(Response constant) {
    set([constant] { return constant; });
  }

 private:
  std::mutex mu_;  // guards answer_
  std::function<Response()> answer_ = [] { return Response{500, ""}; };

 public:
  openapi_test::TestServer server;

 private:
  ScopedEnv trust_{"SSL_CERT_FILE", server.caFile()};
  ScopedEnv proxy_{"HTTPS_PROXY", nullptr};
  ScopedEnv proxyLower_{"https_proxy", nullptr};
};

}  // namespace testsupport
