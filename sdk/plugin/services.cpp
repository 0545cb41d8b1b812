#include "sdk/plugin/services.h"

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

template <auto Method>
struct Raw;
template <class Req, class Resp,
          Status (pb::Provider::Service::*Method)(ServerContext*, const Req*, Resp*)>
struct Raw<Method> {
  static Status call(pb::Provider::Service& service, ServerContext* ctx, grpc::ByteBuffer* in,
                     grpc::ByteBuffer* out) {
    Req req;
    if (Status parsed = grpc::SerializationTraits<Req>::Deserialize(in, &req); !parsed.ok())
      return parsed;
    Resp resp;
    if (Status answered = (service.*Method)(ctx, &req, &resp); !answered.ok()) return answered;
    bool ownBuffer = false;
    return grpc::SerializationTraits<Resp>::Serialize(resp, out, &ownBuffer);
  }
};

struct RawUnaryMethod {
  std::string_view name;
  RawUnaryCall call;
};

#define DRELM_RAW_UNARY(name) \
  RawUnaryMethod { #name, &Raw < &pb::Provider::Service::name> ::call }
// Every unary RPC of the service, the ones this provider does not offer included: their
// generated answer is the one Terraform expects.
constexpr RawUnaryMethod kProviderUnary[] = {
    DRELM_RAW_UNARY(GetMetadata),
    DRELM_RAW_UNARY(GetSchema),
    DRELM_RAW_UNARY(PrepareProviderConfig),
    DRELM_RAW_UNARY(ValidateResourceTypeConfig),
    DRELM_RAW_UNARY(ValidateDataSourceConfig),
    DRELM_RAW_UNARY(UpgradeResourceState),
    DRELM_RAW_UNARY(GetResourceIdentitySchemas),
    DRELM_RAW_UNARY(UpgradeResourceIdentity),
    DRELM_RAW_UNARY(Configure),
    DRELM_RAW_UNARY(ReadResource),
    DRELM_RAW_UNARY(PlanResourceChange),
    DRELM_RAW_UNARY(ApplyResourceChange),
    DRELM_RAW_UNARY(ImportResourceState),
    DRELM_RAW_UNARY(MoveResourceState),
    DRELM_RAW_UNARY(ReadDataSource),
    DRELM_RAW_UNARY(GenerateResourceConfig),
    DRELM_RAW_UNARY(ValidateEphemeralResourceConfig),
    DRELM_RAW_UNARY(OpenEphemeralResource),
    DRELM_RAW_UNARY(RenewEphemeralResource),
    DRELM_RAW_UNARY(CloseEphemeralResource),
    DRELM_RAW_UNARY(ValidateListResourceConfig),
    DRELM_RAW_UNARY(GetFunctions),
    DRELM_RAW_UNARY(CallFunction),
    DRELM_RAW_UNARY(PlanAction),
    DRELM_RAW_UNARY(ValidateActionConfig),
    DRELM_RAW_UNARY(Stop),
};
#undef DRELM_RAW_UNARY

}  // namespace

RawUnaryCall findProviderUnary(std::string_view method) {
  constexpr std::string_view kService = "/tfplugin5.Provider/";
  if (!method.starts_with(kService)) return nullptr;
  method.remove_prefix(kService.size());
  for (const auto& m : kProviderUnary)
    if (m.name == method) return m.call;
  return nullptr;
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
