#include "sdk/schema/provider.h"

#include "sdk/schema/stop_context.h"

namespace sdk::schema {

namespace {

// Contexts inherit their parent's clock, so the framework tags the contexts it hands out with
// a clock that keeps time as the wrapped one does and remembers the provider's stop context.
class StopCarrier : public sdk::core::Clock {
 public:
  StopCarrier(std::shared_ptr<sdk::core::Clock> inner, Context stop) : inner_(std::move(inner)), stop_(std::move(stop)) {}
  sdk::core::TimePoint now() const override { return inner_->now(); }
  bool sleepUntil(sdk::core::Sleeper& s, sdk::core::TimePoint until) override { return inner_->sleepUntil(s, until); }
  const Context& stop() const { return stop_; }

 private:
  std::shared_ptr<sdk::core::Clock> inner_;
  Context stop_;
};

}  // namespace

Context withStopContext(const Context& parent, const Context& stop) {
  return Context::withClock(parent, std::make_shared<StopCarrier>(parent.clock(), stop));
}

std::optional<Context> StopContext(const Context& ctx) {
  if (auto* c = dynamic_cast<const StopCarrier*>(ctx.clock().get())) return c->stop();
  return std::nullopt;
}

}  // namespace sdk::schema
