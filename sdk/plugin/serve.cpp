#include "sdk/plugin/serve.h"

#include <absl/synchronization/mutex.h>
#include <fmt/format.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/security/auth_metadata_processor.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "sdk/core/log.h"
#include "sdk/plugin/call_threads.h"
#include "sdk/plugin/event_engine.h"
#include "sdk/plugin/handshake.h"
#include "sdk/plugin/log_record.h"
#include "sdk/plugin/os.h"
#include "sdk/plugin/services.h"
#include "sdk/plugin/stdio.h"
#include "sdk/plugin/stdio_buffer.h"
#include "sdk/plugin/stdio_internal.h"
#include "sdk/plugin/tls.h"

namespace sdk::plugin {

namespace {

using sdk::core::fail;
using sdk::core::Result;

constexpr int kMaxMessageBytes = 256 << 20;
// Threads of the sync server kept waiting for its next call. It serves only the plugin
// library's services (a few long-lived streams and the one Shutdown call), so one waits: a
// thread that takes a call starts the next waiter itself, and each thread more would only join
// the turns at polling the connection and hold a malloc arena.
constexpr int kIdleSyncThreads = 1;
// Threads kept waiting for the provider's next call once theirs ended. More calls at once start
// more threads, as many as run together; fewer idle ones means fewer malloc arenas holding freed
// memory. With four, an apply at Terraform's parallelism starts a thread for about one call in
// ten.
constexpr int kIdleCallThreads = 4;
// Shutdown must finish within 2 s of the request: in-flight calls get this long from it, the
// rest of the budget covers the teardown.
constexpr auto kGracePeriod = std::chrono::milliseconds(1000);
constexpr auto kHardStop = std::chrono::milliseconds(1700);
// Within the grace period, what was written before the shutdown is sent to the client; a client
// that reads too slowly, or not at all, holds the Shutdown call's answer no longer than this.
constexpr auto kShutdownAnswerBound = std::chrono::milliseconds(1500);
// However long the flush took, the answers already given (Shutdown's among them) get this long
// to go out before the server cancels every call still open.
constexpr auto kAnswersOut = std::chrono::milliseconds(300);

int failStart(std::string_view message) {
  writeOriginalStderr(message.ends_with('\n') ? std::string(message)
                                              : fmt::format("{}\n", message));
  return 1;
}

// Accepts a call only from the exact certificate Terraform handed over. The TLS layer already
// requires a client certificate that verifies against it as the only root; this also refuses
// any other certificate that root could have signed.
class PinnedClientCertificate final : public grpc::AuthMetadataProcessor {
 public:
  explicit PinnedClientCertificate(Certificate pinned) : pinned_(std::move(pinned)) {}
  bool IsBlocking() const override { return false; }
  grpc::Status Process(const InputMetadata&, grpc::AuthContext* ctx, OutputMetadata*,
                       OutputMetadata*) override {
    for (const auto& pem : ctx->FindPropertyValues("x509_pem_cert")) {
      std::string_view text(pem.data(), pem.size());
      if (text == pinned_.pem) return grpc::Status::OK;
      auto cert = parseCertificatePem(text);
      if (cert && cert->der == pinned_.der) return grpc::Status::OK;
    }
    return grpc::Status(grpc::StatusCode::UNAUTHENTICATED,
                        "client certificate is not the one this plugin was given");
  }

 private:
  const Certificate pinned_;
};

struct Transport {
  std::shared_ptr<grpc::ServerCredentials> credentials;
  std::string certDer;  // empty without TLS
};

bool wantsTls(const std::optional<std::string>& clientCertPem) {
  return clientCertPem && !clientCertPem->empty();
}

// The server's key and certificate, made on a thread of their own: OpenSSL's first key
// generation and signing take about as long as building the provider and reading the client's
// certificate, which the calling thread does meanwhile, and all of it stands between exec and
// the handshake line.
std::future<Result<ServerIdentity>> startServerIdentity(
    const std::optional<std::string>& clientCertPem) {
  if (!wantsTls(clientCertPem)) return {};
  try {
    return std::async(std::launch::async, generateServerIdentity);
  } catch (const std::system_error&) {
    return {};  // no thread to spare: made in line by makeTransport
  }
}

Result<Transport> makeTransport(const std::optional<std::string>& clientCertPem,
                                std::future<Result<ServerIdentity>> pendingIdentity) {
  if (!wantsTls(clientCertPem)) return Transport{grpc::InsecureServerCredentials(), {}};
  auto client = parseCertificatePem(*clientCertPem);
  auto identity = pendingIdentity.valid() ? pendingIdentity.get() : generateServerIdentity();
  if (!client) return fail(sdk::core::Error::wrap("Invalid PLUGIN_CLIENT_CERT", client.error()));
  if (!identity) return fail(identity.error());
  grpc::SslServerCredentialsOptions opts(
      GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  opts.pem_root_certs = client->pem;
  opts.pem_key_cert_pairs.push_back({identity->keyPem, identity->certPem});
  auto creds = grpc::SslServerCredentials(opts);
  // opts holds a copy of the key; wipe it now that the credentials own theirs.
  ServerIdentity keyCopy;
  keyCopy.keyPem = std::move(opts.pem_key_cert_pairs.front().private_key);
  creds->SetAuthMetadataProcessor(std::make_shared<PinnedClientCertificate>(std::move(*client)));
  return Transport{std::move(creds), std::move(identity->certDer)};
}

struct Services {
  ProviderServer& provider;
  BrokerService broker;
  ControllerService controller;
  HealthService health;
  StdioService stdio;
};

struct Serving {
  // A service served from a queue belongs to one server: each attempt at a port has its own.
  std::unique_ptr<::tfplugin5::Provider::Service> provider;
  std::unique_ptr<CallThreads> calls;  // outlives the server, which holds its queue
  std::unique_ptr<grpc::Server> server;
};

// Starts the server on 127.0.0.1:port (0: any free port); null when the port cannot be bound.
Serving startServer(const Transport& t, Services& s, int port, int* selected) {
  grpc::ServerBuilder b;
  b.SetMaxReceiveMessageSize(kMaxMessageBytes);
  b.SetMaxSendMessageSize(kMaxMessageBytes);
  // Another process's listener must never share our port.
  b.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  b.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MIN_POLLERS, kIdleSyncThreads);
  b.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, kIdleSyncThreads);
  b.AddListeningPort(fmt::format("127.0.0.1:{}", port), t.credentials, selected);
  // The provider's unary calls are served by CallThreads; the plugin library's services, each a
  // long-lived stream or a single call, by the sync server.
  Serving server{makeProviderService(s.provider), nullptr, nullptr};
  server.calls = std::make_unique<CallThreads>(b, *server.provider, kIdleCallThreads);
  b.RegisterService(server.provider.get());
  b.RegisterService(&s.broker);
  b.RegisterService(&s.controller);
  b.RegisterService(&s.health);
  b.RegisterService(&s.stdio);
  server.server = b.BuildAndStart();
  if (server.server && *selected <= 0) server.server.reset();
  return server;
}

Result<std::pair<Serving, int>> listen(const Transport& t, Services& s,
                                       const std::optional<PortRange>& range) {
  int selected = 0;
  if (!range) {
    if (auto server = startServer(t, s, 0, &selected); server.server)
      return std::make_pair(std::move(server), selected);
    return fail("Couldn't bind plugin TCP listener on 127.0.0.1");
  }
  for (int from = range->min; from <= range->max;) {
    auto port = os::findFreeLoopbackPort(from, range->max);
    if (!port) break;
    if (auto server = startServer(t, s, *port, &selected); server.server)
      return std::make_pair(std::move(server), selected);
    from = *port + 1;  // taken between the probe and the bind
  }
  return fail(fmt::format("Couldn't bind plugin TCP listener: no free port on 127.0.0.1 in {}..{}",
                          range->min, range->max));
}

// Ends the process should the teardown outlast kHardStop, so that Terraform never waits on a
// stuck plugin. Armed once a shutdown begins; stopped once the teardown is over.
class HardStop {
 public:
  HardStop() = default;
  HardStop(const HardStop&) = delete;
  HardStop& operator=(const HardStop&) = delete;
  ~HardStop() { disarm(); }

  void arm() {
    thread_ = std::thread([f = finished_.get_future()]() mutable {
      if (f.wait_for(kHardStop) == std::future_status::timeout) os::exitNow(0);
    });
  }
  bool armed() const { return thread_.joinable(); }
  void disarm() {
    if (!armed()) return;
    finished_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> finished_;
  std::thread thread_;
};

// A sanitized build checks for leaks as the process ends normally; the exit at once would skip
// that, so it runs here, once every object of the host is gone.
void checkLeaks() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  __lsan_do_leak_check();
#endif
#endif
}

// Serves until a shutdown and tears down; the teardown, up to the destruction of everything the
// host made, runs under hardStop. hardStop stays unarmed when the process cannot serve.
int serveUntilShutdown(const ServeOptions& options, HardStop& hardStop) {
  keepFreedHeap();
  // The distribution builds Abseil with its debugging checks: every lock gRPC takes is checked
  // against a graph of the order of all locks ever held, which costs every call (and its
  // memory grows with every mutex). Release builds of Abseil run without it.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  if (!options.factory) return failStart("plugin: no provider factory");
#if !defined(_WIN32)
  // Before the server is built, which would make gRPC's own engine. Windows keeps that one: its
  // start there was never measured, and its tests run only under Wine.
  grpc_event_engine::experimental::SetEventEngineFactory([] { return makeSmallEventEngine(); });
#endif
  const auto clientCertPem = os::getEnv("PLUGIN_CLIENT_CERT");
  auto pendingIdentity = startServerIdentity(clientCertPem);
  std::unique_ptr<ProviderServer> provider = options.factory();
  if (!provider) return failStart("plugin: the provider factory built no provider");

  if (!magicCookieMatches(os::getEnv(kMagicCookieKey))) return failStart(kNotExecutableNotice);
  auto version = negotiateProtocolVersion(os::getEnv("PLUGIN_PROTOCOL_VERSIONS"));
  if (!version) return failStart(version.error().text());
  auto range = parsePortRange(os::getEnv("PLUGIN_MIN_PORT"), os::getEnv("PLUGIN_MAX_PORT"));
  if (!range) return failStart(range.error().text());
  auto transport = makeTransport(clientCertPem, std::move(pendingIdentity));
  if (!transport) return failStart(transport.error().text());

  int originalStderr = keepOriginalStderr();
  // Terraform keeps a record only at the level it hands down: a line past it is not even
  // formatted.
  sdk::core::setLogLevel(readerLogLevel(os::getEnv("TF_LOG_PROVIDER").value_or(""),
                                        os::getEnv("TF_LOG").value_or(""),
                                        os::getEnv("TF_TEMP_LOG_PATH").value_or("")));
  sdk::core::LogSink previousSink = sdk::core::setLogSink([](std::string_view line) {
    writeOriginalStderr(formatLogRecord(line, std::chrono::system_clock::now()));
  });
  auto watch = os::ShutdownWatch::install(originalStderr);
  if (!watch) return failStart(watch.error().text());

  StdioBuffer stdioBuffer;
  // Set once the output written before the shutdown has been sent: the client closes the
  // connection as soon as Shutdown answers, and what was not sent by then is lost.
  std::promise<void> flushed;
  Services services{*provider, BrokerService(),
                    ControllerService([w = watch->get(), f = flushed.get_future().share()] {
                      w->request();
                      f.wait_for(kShutdownAnswerBound);
                    }),
                    HealthService(), StdioService(stdioBuffer)};
  auto listening = listen(*transport, services, *range);
  if (!listening) return failStart(listening.error().text());
  auto& [server, port] = *listening;
  if (auto started = server.calls->start(); !started) return failStart(started.error().text());

  os::writeAll(1, handshakeLine(port, transport->certDer));
  auto capture = os::StdioCapture::start(
      [&stdioBuffer](os::StdioCapture::Channel c, std::string_view data) {
        stdioBuffer.push(static_cast<StdioBuffer::Channel>(c), data);
      },
      originalStderr);
  if (!capture)
    sdk::core::logf("[WARN] plugin: standard streams not captured: {}", capture.error().text());

  (*watch)->wait();

  // Teardown. Work still in flight is asked to stop; should a call refuse to return, the
  // process ends anyway.
  hardStop.arm();
  const auto graceEnd = std::chrono::steady_clock::now() + kGracePeriod;
  auto graceLeft = [graceEnd] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
        graceEnd - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
  };
  provider->stop();
  // Output from here on goes to the original standard error, which the client reads to the end.
  if (capture) (*capture)->stop(graceLeft());
  services.stdio.finish(graceEnd);
  flushed.set_value();
  services.broker.closeAll();
  services.health.closeAll();
  server.server->Shutdown(std::chrono::system_clock::now() + std::max(graceLeft(), kAnswersOut));
  server.calls->stop();
  server.server->Wait();
  if (capture) capture->reset();
  sdk::core::setLogSink(std::move(previousSink));
  sdk::core::setLogLevel(sdk::core::Level::Trace);
  return 0;
}

}  // namespace

int serve(const ServeOptions& options) {
  HardStop hardStop;
  int status = serveUntilShutdown(options, hardStop);
  if (!hardStop.armed()) return status;
  hardStop.disarm();
  // Served and torn down: the process ends here. Returning would run main's return, the static
  // destructors and, on Windows, every library's detach code while gRPC's threads still run,
  // none of it bounded by the hard stop.
  checkLeaks();
  os::exitNow(status);
}

}  // namespace sdk::plugin
