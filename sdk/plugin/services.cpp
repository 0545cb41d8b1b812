#include "sdk/plugin/services.h"

#include <iterator>

#include "sdk/core/log.h"
#include "sdk/plugin/convert.h"

namespace sdk::plugin {

namespace {

namespace pb = ::tfplugin5;
using grpc::ServerContext;
using grpc::Status;

// One unary RPC of the seam: request struct in, response struct out.
template <class Req, class Resp, class Call>
Status unary(const Req* req, Resp* resp, Call call) {
  convert::toProto(call(convert::fromProto(*req)), resp);
  return Status::OK;
}

class ProviderService final : public pb::Provider::Service {
 public:
  explicit ProviderService(ProviderServer& p) : p_(p) {}

  Status GetMetadata(ServerContext*, const pb::ProviderMetadata::Request*,
                     pb::ProviderMetadata::Response* out) override {
    convert::toProto(p_.getMetadata(), out);
    return Status::OK;
  }
  Status GetSchema(ServerContext*, const pb::GetProviderSchema::Request*,
                   pb::GetProviderSchema::Response* out) override {
    convert::toProto(p_.getProviderSchema(), out);
    return Status::OK;
  }
  Status PrepareProviderConfig(ServerContext*, const pb::PrepareProviderConfig::Request* in,
                               pb::PrepareProviderConfig::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.prepareProviderConfig(r); });
  }
  Status ValidateResourceTypeConfig(ServerContext*,
                                    const pb::ValidateResourceTypeConfig::Request* in,
                                    pb::ValidateResourceTypeConfig::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.validateResourceTypeConfig(r); });
  }
  Status ValidateDataSourceConfig(ServerContext*, const pb::ValidateDataSourceConfig::Request* in,
                                  pb::ValidateDataSourceConfig::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.validateDataSourceConfig(r); });
  }
  Status UpgradeResourceState(ServerContext*, const pb::UpgradeResourceState::Request* in,
                              pb::UpgradeResourceState::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.upgradeResourceState(r); });
  }
  Status Configure(ServerContext*, const pb::Configure::Request* in,
                   pb::Configure::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.configure(r); });
  }
  Status ReadResource(ServerContext*, const pb::ReadResource::Request* in,
                      pb::ReadResource::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.readResource(r); });
  }
  Status PlanResourceChange(ServerContext*, const pb::PlanResourceChange::Request* in,
                            pb::PlanResourceChange::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.planResourceChange(r); });
  }
  Status ApplyResourceChange(ServerContext*, const pb::ApplyResourceChange::Request* in,
                             pb::ApplyResourceChange::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.applyResourceChange(r); });
  }
  Status ImportResourceState(ServerContext*, const pb::ImportResourceState::Request* in,
                             pb::ImportResourceState::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.importResourceState(r); });
  }
  Status ReadDataSource(ServerContext*, const pb::ReadDataSource::Request* in,
                        pb::ReadDataSource::Response* out) override {
    return unary(in, out, [&](const auto& r) { return p_.readDataSource(r); });
  }
  Status Stop(ServerContext*, const pb::Stop::Request*, pb::Stop::Response* out) override {
    convert::toProto(p_.stop(), out);
    return Status::OK;
  }

  // Features this provider does not have: Terraform reads an empty answer as "none".
  Status GetFunctions(ServerContext*, const pb::GetFunctions::Request*,
                      pb::GetFunctions::Response*) override {
    return Status::OK;
  }
  Status GetResourceIdentitySchemas(ServerContext*, const pb::GetResourceIdentitySchemas::Request*,
                                    pb::GetResourceIdentitySchemas::Response*) override {
    return Status::OK;
  }
  // The server capabilities never announce generate_resource_config, so Terraform writes the
  // configuration of an import from the state itself and does not ask; a client that asks
  // anyway is told the call is not offered.
  Status GenerateResourceConfig(ServerContext*, const pb::GenerateResourceConfig::Request*,
                                pb::GenerateResourceConfig::Response*) override {
    return Status(
        grpc::StatusCode::UNIMPLEMENTED,
        "GenerateResourceConfig is not offered: the server capabilities do not announce it");
  }
  // Every other RPC (moves, identities, ephemeral and list resources, function calls, actions)
  // keeps the generated Unimplemented answer: Terraform asks for them only when the schema or
  // the server capabilities announce the feature, which this provider never does.

 private:
  ProviderServer& p_;
};

}  // namespace

std::unique_ptr<pb::Provider::Service> makeProviderService(ProviderServer& provider) {
  return std::make_unique<ProviderService>(provider);
}

namespace {

// What a service offers only to the code generated for it: the marks and requests of the RPCs
// served from a completion queue.
struct ServiceAccess : grpc::Service {
  static void markAsync(grpc::Service& service, int index) {
    (service.*(&ServiceAccess::MarkMethodAsync))(index);
  }
  template <class Req>
  static void requestUnary(grpc::Service& service, int index, ServerContext* ctx, Req* req,
                           grpc::internal::ServerAsyncStreamingInterface* stream,
                           grpc::CompletionQueue* callQueue,
                           grpc::ServerCompletionQueue* notificationQueue, void* tag) {
    using Request = void (grpc::Service::*)(
        int, ServerContext*, Req*, grpc::internal::ServerAsyncStreamingInterface*,
        grpc::CompletionQueue*, grpc::ServerCompletionQueue*, void*);
    Request request = &ServiceAccess::RequestAsyncUnary<Req>;
    (service.*request)(index, ctx, req, stream, callQueue, notificationQueue, tag);
  }
};

struct CallQueue {
  pb::Provider::Service& service;
  grpc::ServerCompletionQueue* queue;
};

template <auto Method>
class Unary;
template <class Req, class Resp,
          Status (pb::Provider::Service::*Method)(ServerContext*, const Req*, Resp*)>
class Unary<Method> final : public QueuedCall {
 public:
  Unary(const CallQueue& to, int index) : to_(to), index_(index) {}

  static void ask(const CallQueue& to, int index) {
    auto* call = new Unary(to, index);
    ServiceAccess::requestUnary(to.service, index, &call->ctx_, &call->bytes_, &call->writer_,
                                to.queue, to.queue, static_cast<QueuedCall*>(call));
  }
  void askAgain() override { ask(to_, index_); }
  bool answered() const override { return answered_; }
  void answer() override {
    Resp resp;
    // Read here rather than by gRPC, whose queue would answer a request that does not parse
    // with a text of its own; this is the sync server's answer.
    Status status = grpc::SerializationTraits<Req>::Deserialize(&bytes_, &req_);
    if (status.ok()) status = handle(&resp);
    answered_ = true;
    if (status.ok()) {
      writer_.Finish(resp, status, static_cast<QueuedCall*>(this));
    } else {
      writer_.FinishWithError(status, static_cast<QueuedCall*>(this));
    }
  }

 private:
  // A handler's exception fails its call only, with the sync server's answer to one.
  Status handle(Resp* resp) {
    try {
      return (to_.service.*Method)(&ctx_, &req_, resp);
    } catch (...) {
      return Status(grpc::StatusCode::UNKNOWN, "Unexpected error in RPC handling");
    }
  }

  const CallQueue to_;
  const int index_;
  bool answered_ = false;
  ServerContext ctx_;
  grpc::ByteBuffer bytes_;
  Req req_;
  grpc::ServerAsyncResponseWriter<Resp> writer_{&ctx_};
};

struct MethodAsk {
  std::string_view name;
  void (*ask)(const CallQueue&, int index);  // null for a streaming RPC
};

#define DRELM_UNARY(name) \
  MethodAsk { #name, &Unary < &pb::Provider::Service::name> ::ask }
#define DRELM_STREAM(name) \
  MethodAsk { #name, nullptr }
// The service's RPCs in the order of its definition, which gives each its index in the
// service. Every unary one is served from the queue, the ones this provider does not offer
// included: their generated answer is the one Terraform expects.
constexpr MethodAsk kProviderMethods[] = {
    DRELM_UNARY(GetMetadata),
    DRELM_UNARY(GetSchema),
    DRELM_UNARY(PrepareProviderConfig),
    DRELM_UNARY(ValidateResourceTypeConfig),
    DRELM_UNARY(ValidateDataSourceConfig),
    DRELM_UNARY(UpgradeResourceState),
    DRELM_UNARY(GetResourceIdentitySchemas),
    DRELM_UNARY(UpgradeResourceIdentity),
    DRELM_UNARY(Configure),
    DRELM_UNARY(ReadResource),
    DRELM_UNARY(PlanResourceChange),
    DRELM_UNARY(ApplyResourceChange),
    DRELM_UNARY(ImportResourceState),
    DRELM_UNARY(MoveResourceState),
    DRELM_UNARY(ReadDataSource),
    DRELM_UNARY(GenerateResourceConfig),
    DRELM_UNARY(ValidateEphemeralResourceConfig),
    DRELM_UNARY(OpenEphemeralResource),
    DRELM_UNARY(RenewEphemeralResource),
    DRELM_UNARY(CloseEphemeralResource),
    DRELM_STREAM(ListResource),
    DRELM_UNARY(ValidateListResourceConfig),
    DRELM_UNARY(GetFunctions),
    DRELM_UNARY(CallFunction),
    DRELM_UNARY(PlanAction),
    DRELM_STREAM(InvokeAction),
    DRELM_UNARY(ValidateActionConfig),
    DRELM_UNARY(Stop),
};
#undef DRELM_UNARY
#undef DRELM_STREAM

}  // namespace

std::vector<std::string_view> providerMethodOrder() {
  std::vector<std::string_view> names;
  for (const auto& m : kProviderMethods) names.push_back(m.name);
  return names;
}

std::function<void()> queueProviderCalls(pb::Provider::Service& service,
                                         grpc::ServerCompletionQueue* queue) {
  for (int i = 0; i < static_cast<int>(std::size(kProviderMethods)); ++i)
    if (kProviderMethods[i].ask) ServiceAccess::markAsync(service, i);
  return [to = CallQueue{service, queue}] {
    for (int i = 0; i < static_cast<int>(std::size(kProviderMethods)); ++i)
      if (kProviderMethods[i].ask) kProviderMethods[i].ask(to, i);
  };
}

Status BrokerService::StartStream(
    ServerContext* ctx, grpc::ServerReaderWriter<::plugin::ConnInfo, ::plugin::ConnInfo>* stream) {
  {
    std::lock_guard l(mu_);
    if (closing_) return Status::OK;
    open_.insert(ctx);
  }
  ::plugin::ConnInfo info;
  while (stream->Read(&info)) {
  }
  std::lock_guard l(mu_);
  open_.erase(ctx);
  return Status::OK;
}

void BrokerService::closeAll() {
  std::lock_guard l(mu_);
  closing_ = true;
  for (ServerContext* ctx : open_) ctx->TryCancel();
}

namespace {
constexpr std::string_view kPluginServiceName = "plugin";
}  // namespace

Status HealthService::Check(ServerContext*, const Request* req, Response* resp) {
  if (!req->service().empty() && req->service() != kPluginServiceName) {
    return Status(grpc::StatusCode::NOT_FOUND, "unknown service");
  }
  std::lock_guard l(mu_);
  resp->set_status(closing_ ? Response::NOT_SERVING : Response::SERVING);
  return Status::OK;
}

Status HealthService::Watch(ServerContext* ctx, const Request* req,
                            grpc::ServerWriter<Response>* writer) {
  const bool known = req->service().empty() || req->service() == kPluginServiceName;
  std::unique_lock l(mu_);
  Response resp;
  resp.set_status(!known     ? Response::SERVICE_UNKNOWN
                  : closing_ ? Response::NOT_SERVING
                             : Response::SERVING);
  l.unlock();
  if (!writer->Write(resp)) return Status::OK;
  l.lock();
  // A client that goes away is only seen by asking its context.
  constexpr std::chrono::milliseconds kPoll(100);
  while (!closing_ && !ctx->IsCancelled()) changed_.wait_for(l, kPoll);
  if (!closing_ || !known) return Status::OK;
  l.unlock();
  resp.set_status(Response::NOT_SERVING);
  writer->Write(resp);
  return Status::OK;
}

void HealthService::closeAll() {
  {
    std::lock_guard l(mu_);
    closing_ = true;
  }
  changed_.notify_all();
}

Status ControllerService::Shutdown(ServerContext*, const ::plugin::Empty*, ::plugin::Empty*) {
  if (onShutdown_) onShutdown_();
  return Status::OK;
}

Status StdioService::StreamStdio(ServerContext* ctx, const google::protobuf::Empty*,
                                 grpc::ServerWriter<::plugin::StdioData>* writer) {
  {
    std::lock_guard l(mu_);
    ++open_;
  }
  struct Ended {
    StdioService& s;
    ~Ended() {
      {
        std::lock_guard l(s.mu_);
        --s.open_;
      }
      s.ended_.notify_all();
    }
  } ended{*this};

  constexpr std::chrono::milliseconds kPoll(100);
  // How long the end of a line that has not ended is held for the rest of it: a C library
  // flushing a full buffer writes the rest within microseconds, a prompt never does.
  constexpr std::chrono::milliseconds kHoldLine(1000);
  using Clock = std::chrono::steady_clock;
  struct Channel {
    StdioBuffer::Channel id;
    MessageCutter cutter{kMessageBytes};
    Clock::time_point heldSince{};
  } channels[] = {{StdioBuffer::Channel::Stdout}, {StdioBuffer::Channel::Stderr}};
  auto send = [&](const Channel& c, std::vector<std::string> messages) {
    for (auto& m : messages) {
      ::plugin::StdioData data;
      data.set_channel(static_cast<::plugin::StdioData::Channel>(c.id));
      data.set_data(std::move(m));
      if (!writer->Write(data)) return false;
    }
    return true;
  };
  while (!ctx->IsCancelled()) {
    auto chunks = buffer_.take(kPoll);
    reportDrops();
    const bool finished = chunks.empty() && buffer_.finished();
    for (auto& chunk : chunks) {
      Channel& c = channels[chunk.channel == StdioBuffer::Channel::Stdout ? 0 : 1];
      const bool was = c.cutter.holding();
      auto messages = c.cutter.add(chunk.data);
      // A new end held, or the old one sent with what completed it, waits from now.
      if (c.cutter.holding() && (!was || !messages.empty())) c.heldSince = Clock::now();
      if (!send(c, std::move(messages))) return Status::OK;
    }
    for (Channel& c : channels) {
      if (!c.cutter.holding() || (!finished && Clock::now() - c.heldSince < kHoldLine)) continue;
      if (!send(c, c.cutter.flush(finished))) return Status::OK;
      c.heldSince = Clock::now();  // what is still held waits for what follows it
    }
    if (finished) break;
  }
  return Status::OK;
}

bool StdioService::finish(std::chrono::steady_clock::time_point deadline) {
  buffer_.close();
  std::unique_lock l(mu_);
  bool sent = ended_.wait_until(l, deadline, [this] { return open_ == 0; });
  l.unlock();
  reportDrops();  // a stream that never took again has not said so
  return sent;
}

void StdioService::reportDrops() {
  if (size_t n = buffer_.takeUnreportedDrops())
    sdk::core::logf(
        "[WARN] plugin: {} bytes of the standard output and error were dropped, the oldest "
        "first: the client did not read them in time",
        n);
}

}  // namespace sdk::plugin
