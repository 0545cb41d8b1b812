#pragma once
// The gRPC services the host registers: the provider protocol and the plugin library's
// broker, controller and standard-stream services. Internal to sdk/plugin.
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "proto/grpc_broker.grpc.pb.h"
#include "proto/grpc_controller.grpc.pb.h"
#include "proto/grpc_health.grpc.pb.h"
#include "proto/grpc_stdio.grpc.pb.h"
#include "proto/tfplugin5.grpc.pb.h"
#include "sdk/plugin/stdio_buffer.h"
#include "sdk/protocol/provider_server.h"

namespace sdk::plugin {

// The host's own code speaks the seam's types unqualified.
using namespace sdk::protocol;

// tfplugin5.Provider over a ProviderServer. RPCs the seam does not carry answer as Terraform
// expects of a provider without the feature.
std::unique_ptr<::tfplugin5::Provider::Service> makeProviderService(ProviderServer& provider);

// A call of one of tfplugin5.Provider's unary RPCs asked for on a completion queue. It arrives
// there as its own tag twice: taken, with its request read, and once its answer has gone out
// (or the call has ended), when it is deleted.
class QueuedCall {
 public:
  virtual ~QueuedCall() = default;
  // The same RPC asked for again on the same queue, for the next call to take.
  virtual void askAgain() = 0;
  // Runs the handler and starts sending its answer; the call comes back to the queue once the
  // answer is out.
  virtual void answer() = 0;
  virtual bool answered() const = 0;
};

// Hands the service's unary RPCs to the caller's threads, which take them from queue as
// QueuedCall tags; the streaming ones keep the sync server's generated answer. Before the
// service is registered; the function returned asks for one call of each once the server runs.
std::function<void()> queueProviderCalls(::tfplugin5::Provider::Service& service,
                                         grpc::ServerCompletionQueue* queue);
// The names of tfplugin5.Provider's RPCs in the order queueProviderCalls takes for their
// indexes in the service.
std::vector<std::string_view> providerMethodOrder();

// Holds each broker stream open until the client ends it; this host never brokers connections.
class BrokerService final : public ::plugin::GRPCBroker::Service {
 public:
  grpc::Status StartStream(
      grpc::ServerContext* ctx,
      grpc::ServerReaderWriter<::plugin::ConnInfo, ::plugin::ConnInfo>* stream) override;
  // Ends every open stream, and any opened later, so that shutdown need not wait for the client.
  void closeAll();

 private:
  std::mutex mu_;  // guards open_ and closing_
  std::set<grpc::ServerContext*> open_;
  bool closing_ = false;
};

// grpc.health.v1.Health: the plugin's service ("plugin") and the server as a whole ("") serve
// until the host closes. gRPC's built-in health service runs on the callback API, whose
// completion queue starts four polling threads of its own before the handshake.
class HealthService final : public ::grpc::health::v1::Health::Service {
 public:
  using Request = ::grpc::health::v1::HealthCheckRequest;
  using Response = ::grpc::health::v1::HealthCheckResponse;
  grpc::Status Check(grpc::ServerContext* ctx, const Request* req, Response* resp) override;
  // Sends the status, then NOT_SERVING once the host closes; ends when either side does.
  grpc::Status Watch(grpc::ServerContext* ctx, const Request* req,
                     grpc::ServerWriter<Response>* writer) override;
  // From now on every service is NOT_SERVING; open watches get that and end.
  void closeAll();

 private:
  std::mutex mu_;  // guards closing_
  std::condition_variable changed_;
  bool closing_ = false;
};

class ControllerService final : public ::plugin::GRPCController::Service {
 public:
  explicit ControllerService(std::function<void()> onShutdown)
      : onShutdown_(std::move(onShutdown)) {}
  grpc::Status Shutdown(grpc::ServerContext* ctx, const ::plugin::Empty* req,
                        ::plugin::Empty* resp) override;

 private:
  std::function<void()> onShutdown_;
};

// Streams the buffer's output to each client that asks. Terraform logs each message as one
// record and keeps only its first 1024 bytes, so no message is longer; a longer chunk is cut
// after a line where it can be.
class StdioService final : public ::plugin::GRPCStdio::Service {
 public:
  static constexpr size_t kMessageBytes = 1024;

  explicit StdioService(StdioBuffer& buffer) : buffer_(buffer) {}
  grpc::Status StreamStdio(grpc::ServerContext* ctx, const google::protobuf::Empty* req,
                           grpc::ServerWriter<::plugin::StdioData>* writer) override;
  // Closes the buffer and waits until every open stream has sent what it held and ended, or
  // until deadline; false when a stream was still sending then (its client reads too slowly,
  // or is gone). A stream opened later ends at once.
  bool finish(std::chrono::steady_clock::time_point deadline);

 private:
  // Says in the log how much output gave way in the buffer since it last said so.
  void reportDrops();

  StdioBuffer& buffer_;
  std::mutex mu_;  // guards open_
  std::condition_variable ended_;
  int open_ = 0;  // streams being served
};

}  // namespace sdk::plugin
