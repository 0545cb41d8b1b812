/*
 * Runs an HTTPS server on loopback for tests, together with a CONNECT proxy and a guard that sets
 * an environment variable for a scope. Both servers sit on Acceptor, which gives each connection
 * its own thread. In the HTTPS server that thread does the TLS handshake, parses requests through
 * Conn, records each one, asks the handler for an Answer and sends it whole, late, cut short or
 * not at all. Test threads read the records under the same mutex and can wait for a request to
 * arrive. An Acceptor must be stopped, which joins its threads, before anything those threads use
 * is destroyed.
 */
#include "test_server.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "loopback.h"

namespace openapi_test {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return out;
}

// A code outside the table gets the word Status, so the status line still has a reason.
std::string reasonFor(int status) {
  static const std::map<int, std::string> kReasons = {
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {400, "Bad Request"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {409, "Conflict"},
      {500, "Internal Server Error"},
      {503, "Service Unavailable"},
  };
  auto it = kReasons.find(status);
  return it == kReasons.end() ? "Status" : it->second;
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test server: ") + what);
}

// The context names issuer and subject so that values such as hash and keyid can be computed from
// the certificates' keys. X509_add_ext stores a copy, hence the free here.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate that the caller owns. The caller adds its remaining extensions
// and then signs, since the signature covers them. A null issuer makes the certificate its own
// issuer, as the CA needs.
X509* makeCert(EVP_PKEY* key, const char* cn, X509* issuer, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, which tolerates a clock that is slightly behind, until seven days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  // The hash is taken from the public key, so the key has to be set by now. The CA's identifier is
  // also what the server certificate's authority key identifier refers to.
  addExt(cert, issuer ? issuer : cert, NID_subject_key_identifier, "hash");
  return cert;
}

// Reads from a TLS stream with a carry-over buffer.
class Conn {
 public:
  Conn(SSL* ssl) : ssl_(ssl) {}
  // Waits for more data and appends it to the buffer. A closed connection and a TLS error both
  // give false.
  bool fill() {
    char buf[16384];
    int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) return false;
    buf_.append(buf, size_t(n));
    return true;
  }
  // Returns the next line without its CRLF. Bytes after it stay buffered, since one TLS read may
  // hold the rest of the head, the body and the start of another request; one Conn must therefore
  // serve the whole connection.
  std::optional<std::string> line() {
    for (;;) {
      auto p = buf_.find("\r\n");
      if (p != std::string::npos) {
        std::string l = buf_.substr(0, p);
        buf_.erase(0, p + 2);
        return l;
      }
      if (!fill()) return std::nullopt;
    }
  }
  std::optional<std::string> bytes(size_t n) {
    while (buf_.size() < n) {
      if (!fill()) return std::nullopt;
    }
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
  }
  bool write(const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      int n = SSL_write(ssl_, s.data() + off, int(s.size() - off));
      if (n <= 0) return false;
      off += size_t(n);
    }
    return true;
  }

 private:
  SSL* ssl_;
  std::string buf_;
};

// Reads one request, leaving the buffer at the start of the next. Gives nullopt when the client
// closes, the request line has fewer than two spaces, or the stream ends inside the headers or a
// body.
std::optional<Recorded> readRequest(Conn& c) {
  Recorded r;
  auto first = c.line();
  if (!first) return std::nullopt;
  auto sp1 = first->find(' ');
  auto sp2 = first->rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return std::nullopt;
  r.method = first->substr(0, sp1);
  // The target lies between the first and last space: in "GET /a?b=1 HTTP/1.1" these are at 3 and
  // 10, which gives the six characters /a?b=1.
  r.target = first->substr(sp1 + 1, sp2 - sp1 - 1);
  for (;;) {
    auto l = c.line();
    if (!l) return std::nullopt;
    if (l->empty()) break;
    auto colon = l->find(':');
    if (colon == std::string::npos) continue;
    std::string v = l->substr(colon + 1);
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    r.headers.emplace_back(l->substr(0, colon), v);
  }
  if (auto te = r.header("Transfer-Encoding"); te && lower(*te) == "chunked") {
    for (;;) {
      auto sizeLine = c.line();
      if (!sizeLine) return std::nullopt;
      // The size is hexadecimal, and parsing stops at the first other character, so "1a;x" means
      // 26 bytes.
      size_t n = std::stoul(*sizeLine, nullptr, 16);
      if (n == 0) {
        // Trailers are read and dropped up to the blank line, or they would be taken for the next
        // request.
        while (auto trailer = c.line()) {
          if (trailer->empty()) break;
        }
        break;
      }
      // Each chunk's data is followed by a CRLF, which is read along with it but not kept.
      auto chunk = c.bytes(n + 2);
      if (!chunk) return std::nullopt;
      r.body += chunk->substr(0, n);
    }
  } else if (auto cl = r.header("Content-Length")) {
    auto body = c.bytes(std::stoul(*cl));
    if (!body) return std::nullopt;
    r.body = *body;
  }
  return r;
}

using loopback::Socket;

// Accepts connections on a loopback port and runs serve(fd) on a thread for each, until stop().
class Acceptor {
 public:
  explicit Acceptor(std::function<void(Socket)> serve) : serve_(std::move(serve)) {
    fd_ = loopback::listenOn(port_);
    // Started last, since loop() uses the listener at once. If listenOn throws, there is no thread
    // to join.
    thread_ = std::thread([this] { loop(); });
  }
  ~Acceptor() { stop(); }
  int port() const { return port_; }
  // Later calls return at once, so the destructor may follow an explicit stop. It must not run on
  // a worker thread, which would then join itself.
  void stop() {
    if (stopped_.exchange(true)) return;
    loopback::shutdownSocket(fd_);
    // Once the accepting thread has ended, no connection or worker can be added, so the steps
    // below see the full sets.
    thread_.join();
    {
      std::lock_guard l(mu_);
      for (Socket c : open_) loopback::shutdownSocket(c);
      // Notified under mu_, the mutex handlers hold while they test stopping(), so the wake-up
      // cannot fall between their test and their wait.
      stopCv.notify_all();
    }
    // Joined without mu_, because each worker takes it to remove its socket before it ends.
    for (auto& t : workers_) t.join();
    loopback::closeSocket(fd_);
  }
  // Wakes sleeping handlers when the server stops.
  std::condition_variable stopCv;
  std::mutex mu_;  // guards open_ and workers_
  bool stopping() const { return stopped_; }

 private:
  void loop() {
    for (;;) {
      Socket c = loopback::acceptFrom(fd_);
      if (c == loopback::kNoSocket) return;
      std::lock_guard l(mu_);
      // A connection that arrived while the stop was beginning is closed unserved.
      if (stopped_) {
        loopback::closeSocket(c);
        return;
      }
      open_.insert(c);
      workers_.emplace_back([this, c] {
        serve_(c);
        {
          std::lock_guard l2(mu_);
          // Removed before the close: once closed, the number may be given to another socket,
          // which stop() would then shut down by mistake.
          open_.erase(c);
        }
        loopback::closeSocket(c);
      });
    }
  }
  std::function<void(Socket)> serve_;
  Socket fd_ = loopback::kNoSocket;
  int port_ = 0;
  std::atomic<bool> stopped_{false};
  std::thread thread_;
  std::set<Socket> open_;
  std::vector<std::thread> workers_;
};

// Tells apart the CA files of several servers in one process; the process id in the name does so
// between processes.
int counter() {
  static std::atomic<int> n{0};
  return ++n;
}

}  // namespace

std::string Recorded::path() const { return target.substr(0, target.find('?')); }

// "/a?b=1" gives b=1. A target without a question mark and one that ends in it both give an empty
// string.
std::string Recorded::query() const {
  auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// Names compare without regard to ASCII case, and the first match wins when a header is repeated.
std::optional<std::string> Recorded::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (lower(k) == lower(name)) return v;
  }
  return std::nullopt;
}

// An empty body gets no Content-Type. Content-Length is left out because serve() adds it to every
// answer it sends.
Answer json(int status, std::string body) {
  Answer a;
  a.status = status;
  if (!body.empty()) a.headers.emplace_back("Content-Type", "application/json");
  a.body = std::move(body);
  return a;
}

struct TestServer::Impl {
  std::string caFile;
  SSL_CTX* ctx = nullptr;
  mutable std::mutex mu;                    // guards handler, recorded, conns, resumed
  mutable std::condition_variable arrived;  // a request was recorded
  Handler handler;
  std::vector<Recorded> recorded;
  int conns = 0;
  int resumed = 0;
  std::unique_ptr<Acceptor> acceptor;

  void serve(Socket fd) {
    SSL* ssl = SSL_new(ctx);
    // OpenSSL takes a Winsock socket as an int as well; its numbers fit.
    SSL_set_fd(ssl, static_cast<int>(fd));
    if (SSL_accept(ssl) == 1) {
      {
        // Counted after a successful handshake, so failed ones do not show. Resumed connections
        // are counted in both numbers.
        std::lock_guard l(mu);
        ++conns;
        if (SSL_session_reused(ssl) == 1) ++resumed;
      }
      Conn c(ssl);
      while (auto req = readRequest(c)) {
        Handler h;
        {
          std::lock_guard l(mu);
          // Recorded before the handler runs, so a test can see a request whose answer is still
          // pending. The handler is copied and called without mu, so it may itself ask the server
          // for its requests, and setHandler applies from the next request.
          recorded.push_back(*req);
          h = handler;
        }
        arrived.notify_all();
        Answer a = h ? h(*req) : Answer{};
        if (a.end == Answer::End::kHang) {
          // The server's stop shuts the connection down, which ends the wait as well.
          while (c.fill()) {
          }
          break;
        }
        if (a.end == Answer::End::kDrop) break;
        if (a.delay.count() > 0) {
          // Waits on the acceptor's mutex and condition, not on mu, because stop() signals there
          // and so cuts a long delay short.
          std::unique_lock l(acceptor->mu_);
          acceptor->stopCv.wait_for(l, a.delay, [&] { return acceptor->stopping(); });
        }
        std::string out = fmt::format("HTTP/1.1 {} {}\r\n", a.status,
                                      a.reason.empty() ? reasonFor(a.status) : a.reason);
        for (const auto& [k, v] : a.headers) out += fmt::format("{}: {}\r\n", k, v);
        // States the full body size even when less is sent: with the body abcdef and sent 2, the
        // client is promised 6 bytes and gets ab.
        out += fmt::format("Content-Length: {}\r\n\r\n", a.body.size());
        if (a.end == Answer::End::kWhole) {
          out += a.body;
          if (!c.write(out)) break;
          // A whole answer keeps the connection open for the client's next request.
          continue;
        }
        out += a.body.substr(0, a.sent);
        if (!c.write(out)) break;
        // A stalled answer holds the connection open after its partial body until the server
        // stops; other cut answers close it right away.
        if (a.end == Answer::End::kStall) {
          std::unique_lock l(acceptor->mu_);
          acceptor->stopCv.wait(l, [&] { return acceptor->stopping(); });
        }
        break;
      }
    }
    SSL_shutdown(ssl);
    // Frees the TLS state but not the socket, which the acceptor's worker closes after serve()
    // returns.
    SSL_free(ssl);
  }
};

TestServer::TestServer() : TestServer(Options{}) {}

TestServer::TestServer(Options opts) : impl_(std::make_unique<Impl>()) {
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(caKey && key, "key");
  X509* ca = makeCert(caKey, "openapi test CA", nullptr, 1);
  addExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  addExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Signed after its extensions are in place; the server certificate below follows the same order.
  X509_sign(ca, caKey, EVP_sha256());

  X509* cert = makeCert(key, "localhost", ca, 2);
  std::string san = "IP:127.0.0.1";
  for (const auto& n : opts.dnsNames) san += ",DNS:" + n;
  addExt(cert, ca, NID_subject_alt_name, san.c_str());
  addExt(cert, ca, NID_basic_constraints, "critical,CA:FALSE");
  addExt(cert, ca, NID_ext_key_usage, "serverAuth");
  addExt(cert, ca, NID_authority_key_identifier, "keyid:always");
  X509_sign(cert, caKey, EVP_sha256());

  impl_->caFile = (std::filesystem::temp_directory_path() /
                   fmt::format("openapi-test-ca-{}-{}.pem", ::getpid(), counter()))
                      .string();
  FILE* f = std::fopen(impl_->caFile.c_str(), "w");
  check(f != nullptr, "CA file");
  // Clients get the CA certificate to trust; neither private key is written to disk.
  PEM_write_X509(f, ca);
  std::fclose(f);

  impl_->ctx = SSL_CTX_new(TLS_server_method());
  check(SSL_CTX_use_certificate(impl_->ctx, cert) == 1, "certificate");
  check(SSL_CTX_use_PrivateKey(impl_->ctx, key) == 1, "private key");
  // The context holds its own references to the certificate and key, so the local ones can go.
  X509_free(cert);
  X509_free(ca);
  EVP_PKEY_free(key);
  EVP_PKEY_free(caKey);
  // Comes last because a connection may be served at once, and that needs the finished context.
  impl_->acceptor = std::make_unique<Acceptor>([this](Socket fd) { impl_->serve(fd); });
}

TestServer::~TestServer() {
  // Stopped before the reset, since running handlers reach the acceptor through this pointer. The
  // context is freed after the workers that use it have been joined.
  impl_->acceptor->stop();
  impl_->acceptor.reset();
  SSL_CTX_free(impl_->ctx);
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove(impl_->caFile, ec);
}

int TestServer::port() const { return impl_->acceptor->port(); }
std::string TestServer::host() const { return fmt::format("localhost:{}", port()); }
const std::string& TestServer::caFile() const { return impl_->caFile; }

void TestServer::setHandler(Handler h) {
  std::lock_guard l(impl_->mu);
  impl_->handler = std::move(h);
}

std::vector<Recorded> TestServer::requests() const {
  std::lock_guard l(impl_->mu);
  return impl_->recorded;
}

// Gives a default Recorded when nothing has arrived yet.
Recorded TestServer::last() const {
  std::lock_guard l(impl_->mu);
  return impl_->recorded.empty() ? Recorded{} : impl_->recorded.back();
}

std::string TestServer::url(std::string_view path) const {
  return fmt::format("https://127.0.0.1:{}{}", port(), path);
}

size_t TestServer::requestCount() const {
  std::lock_guard l(impl_->mu);
  return impl_->recorded.size();
}

// Requests recorded earlier count too, back to the last clearRequests(), so it may return at once.
// False means the timeout passed first.
bool TestServer::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock l(impl_->mu);
  return impl_->arrived.wait_for(l, timeout, [&] { return impl_->recorded.size() >= n; });
}

// match runs with mu held, so it must not call the server's own accessors, which lock mu again.
bool TestServer::waitForRequest(const std::function<bool(const Recorded&)>& match,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock l(impl_->mu);
  return impl_->arrived.wait_for(l, timeout, [&] {
    return std::any_of(impl_->recorded.begin(), impl_->recorded.end(), match);
  });
}

int TestServer::connections() const {
  std::lock_guard l(impl_->mu);
  return impl_->conns;
}

int TestServer::resumedConnections() const {
  std::lock_guard l(impl_->mu);
  return impl_->resumed;
}

// Leaves the connection counters as they are.
void TestServer::clearRequests() {
  std::lock_guard l(impl_->mu);
  impl_->recorded.clear();
}

struct ConnectProxy::Impl {
  mutable std::mutex mu;  // guards targets
  std::vector<std::string> targets;
  std::unique_ptr<Acceptor> acceptor;

  void serve(Socket fd) {
    std::string head;
    char ch;
    // Read byte by byte so that nothing after the blank line is consumed; those bytes belong to
    // the tunnel.
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (loopback::readSome(fd, &ch, 1) != 1) return;
      head += ch;
    }
    auto sp1 = head.find(' ');
    auto sp2 = head.find(' ', sp1 + 1);
    if (head.rfind("CONNECT ", 0) != 0 || sp2 == std::string::npos) return;
    std::string authority = head.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      std::lock_guard l(mu);
      // Noted before connecting, so a target that cannot be reached is listed too.
      targets.push_back(authority);
    }
    Socket up = loopback::connectTo(std::atoi(authority.substr(authority.rfind(':') + 1).c_str()));
    if (up == loopback::kNoSocket) {
      (void)loopback::writeAll(fd, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
      return;
    }
    if (loopback::writeAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n")) {
      // stop() shuts down the client's socket but does not know the upstream one, so the relay
      // also asks whether the server is stopping.
      loopback::relay(fd, up, [this] { return acceptor->stopping(); });
    }
    loopback::closeSocket(up);
  }
};

ConnectProxy::ConnectProxy() : impl_(std::make_unique<Impl>()) {
  impl_->acceptor = std::make_unique<Acceptor>([this](Socket fd) { impl_->serve(fd); });
}

// Stops while the pointer is still set, because a running relay reads it to learn of the stop.
ConnectProxy::~ConnectProxy() { impl_->acceptor->stop(); }

std::string ConnectProxy::url() const {
  return fmt::format("http://127.0.0.1:{}", impl_->acceptor->port());
}

std::vector<std::string> ConnectProxy::targets() const {
  std::lock_guard l(impl_->mu);
  return impl_->targets;
}

namespace {

void setVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // The C runtime's call, which also sets the process's own environment; an empty value removes
  // the variable.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  // Here an empty string sets the variable to empty, which differs from removing it.
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied before the change, which may invalidate the pointer getenv returned.
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
  setVariable(name_, value);
}

// A null pointer means unset; it is turned into nullopt because a std::string cannot be built from
// null.
ScopedEnv::ScopedEnv(std::string name, const char* value)
    : ScopedEnv(std::move(name),
                value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}

// Puts the old value back, or removes the variable if there was none. Nested guards for one name
// unwind correctly in reverse order.
ScopedEnv::~ScopedEnv() { setVariable(name_, old_); }

}  // namespace openapi_test
