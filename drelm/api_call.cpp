#include "drelm/api_call.h"

#include <fmt/format.h>

#include "sdk/openapi/api_error.h"

namespace drelm {

using sdk::core::Result;

namespace {

constexpr const char* kStopped = "{} stopped: Terraform asked the provider to stop";

}  // namespace

sdk::schema::CrudFunc withCalls(CallsFunc f) {
  return [f = std::move(f)](const sdk::core::Context& ctx, sdk::schema::ResourceData& d,
                            const std::any& meta) -> Result<void> {
    auto client = requireClient(meta);
    if (!client) return sdk::core::fail(client.error());
    return f(Calls{ctx, **client}, d);
  };
}

sdk::schema::Resource withCalls(const ResourceCalls& calls, sdk::schema::Resource definition) {
  definition.Create = withCalls(calls.create);
  definition.Read = withCalls(calls.read);
  if (calls.update != nullptr) definition.Update = withCalls(calls.update);
  definition.Delete = withCalls(calls.remove);
  return definition;
}

bool stopRequested(const sdk::core::Context& ctx) {
  auto err = ctx.err();
  return err && sdk::core::isCanceled(*err);
}

sdk::core::Error callError(const sdk::core::Context& ctx, std::string_view call,
                           const sdk::core::Error& err) {
  if (!stopRequested(ctx)) return err;
  return sdk::core::Error(fmt::format(kStopped, call), err);
}

Result<void> stopAfterCreate(const sdk::core::Context& ctx, std::string_view what) {
  if (!stopRequested(ctx)) return {};
  return sdk::core::fail(callError(ctx, fmt::format("creating {}", what),
                                   ctx.err().value_or(sdk::core::canceledError())));
}

bool isNotFound(const sdk::core::Error& err) { return sdk::openapi::isAnswerStatus(err, 404); }

sdk::core::Error waitError(const sdk::core::Context& ctx, std::string_view what) {
  auto err = ctx.err().value_or(sdk::core::canceledError());
  if (!stopRequested(ctx)) return err;
  return sdk::core::Error(fmt::format(kStopped, what), err);
}

Result<bool> poll(const sdk::core::Context& ctx, sdk::core::Duration pause, int tries,
                  std::string_view what, const std::function<bool()>& done) {
  for (int i = 0; i < tries; ++i) {
    if (!ctx.sleepFor(pause)) return sdk::core::fail(waitError(ctx, what));
    if (done()) return true;
  }
  return false;
}

}  // namespace drelm
