/*
 * Runs a small HTTPS server on a loopback port, along with helpers that point a client at it
 * through environment variables. The constructor makes a self-signed certificate, writes it to a
 * temporary file and starts an accept thread, which gives each connection a worker thread. A
 * worker reads one request head, asks the handler for the answer, records the request, then
 * replies or holds the connection. The mutex guards the records, the worker list and the stop
 * flag. Threads wait in 20 ms polls so that they notice the flag, and the destructor joins them
 * before it frees what they use.
 */
#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <strings.h>

namespace testsupport {

namespace {

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension is freed here.
void addExt(X509* cert, int nid, const char* value) {
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

}  // namespace

// Lengths are compared first, so strncasecmp neither matches a mere prefix nor reads past the
// name.
std::string Request::header(std::string_view name) const {
  for (auto& [k, v] : headers) {
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
  }
  return "";
}

// Throws when no loopback port can be opened. The accept thread starts last, once the context,
// socket and port it depends on are set.
HttpsServer::HttpsServer(Handler handler) : handler_(std::move(handler)) {
  // A client that hangs up early must not kill the test process.
  ::signal(SIGPIPE, SIG_IGN);
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  addExt(cert, NID_basic_constraints, "critical,CA:TRUE");
  addExt(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // The signature covers the fields set above, so it has to come after them.
  X509_sign(cert, key, EVP_sha256());

  char path[] = "/tmp/https-server-ca-XXXXXX";
  int fd = mkstemp(path);
  // mkstemp replaced the X's in the array, so the name is copied only now.
  caFile_ = path;
  FILE* f = fdopen(fd, "w");
  PEM_write_X509(f, cert);
  fclose(f);

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to both.
  X509_free(cert);
  EVP_PKEY_free(key);
  ctx_ = ctx;

  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listenFd_, 64) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  // The port was left at 0, so the system picked a free one; this reads it back.
  socklen_t len = sizeof addr;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The accept thread is joined before the worker list is taken, so no worker can be added
// afterwards. The context goes last because the workers' connections use it.
HttpsServer::~HttpsServer() {
  {
    std::lock_guard l(mu_);
    stopping_ = true;
  }
  shutdown(listenFd_, SHUT_RDWR);
  close(listenFd_);
  acceptThread_.join();
  // Joined without the lock: workers take mu_ to check the stop flag and to record requests, so
  // holding it here would deadlock.
  std::vector<std::thread> workers;
  {
    std::lock_guard l(mu_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
  std::remove(caFile_.c_str());
}

std::string HttpsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<Request> HttpsServer::requests() const {
  std::lock_guard l(mu_);
  return requests_;
}

size_t HttpsServer::requestCount() const {
  std::lock_guard l(mu_);
  return requests_.size();
}

// Returns at once if enough requests are already recorded, and false if the time runs out first.
bool HttpsServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, timeout, [&] { return requests_.size() >= n; });
}

void HttpsServer::acceptLoop() {
  for (;;) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 20) < 0) return;
    {
      std::lock_guard l(mu_);
      if (stopping_) return;
    }
    if ((p.revents & POLLIN) == 0) continue;
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard l(mu_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void HttpsServer::serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  auto stopping = [this] {
    std::lock_guard l(mu_);
    return stopping_;
  };
  // Waits until fd is readable; false when the server stops first.
  auto readable = [&] {
    for (;;) {
      // Decrypted bytes may already wait inside the SSL object, where poll on the socket cannot
      // see them.
      if (SSL_pending(ssl) > 0) return true;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) return true;
      if (stopping()) return false;
    }
  };
  std::string head;
  // Waiting before the handshake keeps a silent client from blocking the destructor.
  bool ok = readable() && SSL_accept(ssl) == 1;
  while (ok && head.find("\r\n\r\n") == std::string::npos) {
    char buf[4096];
    if (!readable()) break;
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) {
      ok = false;
      break;
    }
    head.append(buf, static_cast<size_t>(n));
  }
  // The loop also ends on a server stop with ok still true, so the blank line is looked for again.
  if (ok && head.find("\r\n\r\n") != std::string::npos) {
    Request req;
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
    // characters from 4: "/a".
    size_t sp1 = first.find(' ');
    size_t sp2 = first.find(' ', sp1 + 1);
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    for (size_t pos = lineEnd + 2; pos < head.size();) {
      size_t end = head.find("\r\n", pos);
      if (end == pos || end == std::string::npos) break;
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers.emplace_back(line.substr(0, colon), value);
      pos = end + 2;
    }
    // The handler runs without mu_. The request is recorded before the answer is written, so a
    // client that has its answer finds its request counted.
    Response resp = handler_(req);
    {
      std::lock_guard l(mu_);
      requests_.push_back(req);
    }
    cv_.notify_all();
    if (resp.hang) {
      // Hold the connection until the client closes it or the server stops.
      char buf[256];
      while (readable() && SSL_read(ssl, buf, sizeof buf) > 0) {
      }
    } else {
      std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n" +
                        "Content-Length: " + std::to_string(resp.body.size()) + "\r\nConnection: close\r\n\r\n" +
                        resp.body;
      SSL_write(ssl, out.data(), static_cast<int>(out.size()));
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  close(fd);
}

// A null value unsets the variable. had_ tells a variable that was unset from one that was set but
// empty.
ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    setenv(name_.c_str(), value, 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// Relies on the declaration order of the members: answer_ and mu_ exist before the server can call
// them, and the server before trust_ asks for its file. Destruction runs backwards, so the
// server's threads end while answer_ is still there.
Endpoint::Endpoint()
    : answer_([] { return Response{500, ""}; }),
      server([this](const Request&) {
        // The answer runs under the lock, so it must not call set() on the same endpoint.
        std::lock_guard l(mu_);
        return answer_();
      }),
      trust_("SSL_CERT_FILE", server.caFile().c_str()) {}

void Endpoint::set(std::function<Response()> answer) {
  std::lock_guard l(mu_);
  answer_ = std::move(answer);
}

void Endpoint::set(Response constant) {
  set([constant] { return constant; });
}

}  // namespace testsupport
