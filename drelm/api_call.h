#pragma once
// How a resource or data-source callback calls the platform. Every call carries the callback's
// context, which ends when Terraform asks the provider to stop (its Stop call, which Ctrl-C
// sends), and the request timeout, client_api_timeout unless the caller names another:
// whichever ends first ends the request, also one in flight. A failure that the stop caused says
// which call or wait it ended and why, instead of the bare text of a cancelled context.
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "drelm/answers.h"
#include "drelm/client.h"
#include "drelm/operations.h"
#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// The error of the platform call `call` (its operation ID) that failed with err: when ctx's stop
// ended it, "<call> stopped: Terraform asked the provider to stop", err kept as the cause;
// otherwise err.
sdk::core::Error callError(const sdk::core::Context& ctx, std::string_view call,
                           const sdk::core::Error& err);

// The one way to call the platform: sends the operation that params is the record of (its
// descriptor names it), bounded by ctx and by timeout (client_api_timeout when none is given),
// with the client's current token. Hands back the answer's payload as an Answer (nothing for an
// operation that answers none); a failure is worded by callError.
template <class P>
auto call(const sdk::core::Context& ctx, const drelmClient& client, P params,
          std::optional<sdk::core::Duration> timeout = std::nullopt) {
  using Op = api::client::Operation<P>;
  (void)CalledOperation<P>::noted;
  const sdk::core::Duration bound = timeout.value_or(client.getAPITimeout());
  params.SetTimeout(bound);
  // The record's own timeout does not bound a call that carries a context, so the context
  // carries it too: a child that ends with ctx or at the timeout, whichever comes first.
  params.SetContext(sdk::core::Context::withTimeout(ctx, bound).ctx);
  auto answer = Op::send(client.c, params, client.getAuthInfo());
  using Out = decltype(answerOf(Op::ID, std::move(*answer)));
  if (!answer) return Out(sdk::core::fail(callError(ctx, Op::ID, answer.error())));
  return answerOf(Op::ID, std::move(*answer));
}

// What the calls of one callback share: its context, which every call ends with, and the
// client. A resource's handle on one object derives from it and adds the object's identity.
struct Calls {
  const sdk::core::Context& ctx;
  const drelmClient& client;

  template <class P>
  auto call(P params, std::optional<sdk::core::Duration> timeout = std::nullopt) const {
    return drelm::call(ctx, client, std::move(params), timeout);
  }
};

// A resource or data-source callback written against its Calls, which every callback needs:
// the framework's form of it, failing as requireClient does when the provider is unconfigured.
using CallsFunc =
    std::function<sdk::core::Result<void>(const Calls& calls, sdk::schema::ResourceData& d)>;
sdk::schema::CrudFunc withCalls(CallsFunc f);

// A resource type's callbacks, each over its Calls; a type whose every change replaces it has
// no update.
struct ResourceCalls {
  CallsFunc create;
  CallsFunc read;
  CallsFunc update;
  CallsFunc remove;
};
// The resource type of definition (schema, importer, plan checks) with calls as its callbacks.
sdk::schema::Resource withCalls(const ResourceCalls& calls, sdk::schema::Resource definition);

// The context of a create request and of the looks that settle its outcome, made from the
// callback's ctx: Stop does not end it, since a create cut short may leave an object on the
// platform that no state names (the pauses between the looks sleep on ctx, which Stop ends).
// Each call on it is still bounded by its timeout.
inline sdk::core::Context createContext(const sdk::core::Context& ctx) {
  return sdk::core::Context::withoutCancel(ctx);
}

// True when ctx ended because Terraform asked the provider to stop (not by a deadline).
bool stopRequested(const sdk::core::Context& ctx);

// For a create that has stored its object's identifier: when Terraform asked the provider to
// stop meanwhile, fails with "creating <what> stopped: Terraform asked the provider to stop", so
// that the object stays in the state (tainted when steps of its create did not run) and nothing
// more is done to it.
sdk::core::Result<void> stopAfterCreate(const sdk::core::Context& ctx, std::string_view what);

// True when err says the object is definitely gone: an answer with status 404, whether the
// operation documents it (its typed answer) or not (the API error). Any other failure says
// nothing about the object, and callers keep it.
bool isNotFound(const sdk::core::Error& err);

// The outcome of a delete: done, also when the platform answers that the object is already
// gone.
template <class R>
sdk::core::Result<void> deleted(const R& result) {
  if (!result && !isNotFound(result.error())) return sdk::core::fail(result.error());
  return {};
}

// The error of a wait (`what`: "waiting for machine 42 to be deleted") that ended with ctx.
sdk::core::Error waitError(const sdk::core::Context& ctx, std::string_view what);

// Up to `tries` times: sleeps `pause` on ctx, then asks done. True as soon as done says so,
// false once the tries are used up; fails with waitError(ctx, what) when ctx ends in a pause.
sdk::core::Result<bool> poll(const sdk::core::Context& ctx, sdk::core::Duration pause, int tries,
                             std::string_view what, const std::function<bool()>& done);

}  // namespace drelm
