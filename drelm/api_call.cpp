#include "drelm/api_call.h"

#include <fmt/format.h>

namespace drelm {

namespace {

constexpr const char* kStopped = "{} stopped: Terraform asked the provider to stop";

}  // namespace

bool stopRequested(const sdk::core::Context& ctx) {
  auto err = ctx.err();
  return err && err->text() == sdk::core::kContextCanceled;
}

sdk::core::Error callError(const sdk::core::Context& ctx, std::string_view call, const sdk::core::Error& err) {
  if (!stopRequested(ctx)) return err;
  return sdk::core::Error(fmt::format(kStopped, call), err);
}

sdk::core::Error waitError(const sdk::core::Context& ctx, std::string_view what) {
  auto err = ctx.err().value_or(sdk::core::Error(sdk::core::kContextCanceled));
  if (!stopRequested(ctx)) return err;
  return sdk::core::Error(fmt::format(kStopped, what), err);
}

}  // namespace drelm
