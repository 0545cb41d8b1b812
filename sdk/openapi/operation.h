#pragma once
// Shared by every generated operation: the parameter-record argument, the typed-response
// readers and the submission with its contract check.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "sdk/core/result.h"
#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

// The parameter record of a call, or none: a record, a pointer to one, or a shared one.
template <class P>
class ParamsArg {
 public:
  ParamsArg(std::nullptr_t = nullptr) {}
  ParamsArg(const P& p) : p_(&p) {}
  ParamsArg(const P* p) : p_(p) {}
  ParamsArg(const std::shared_ptr<P>& p) : p_(p.get()) {}
  explicit operator bool() const { return p_ != nullptr; }
  const P& operator*() const { return *p_; }

 private:
  const P* p_ = nullptr;
};

// A documented success; a download's goes into writer, the caller's stream.
template <class R>
core::Result<std::unique_ptr<TypedResponse>> readSuccess(const ClientResponse& response,
                                                         const Consumer& consumer,
                                                         const Registry& formats,
                                                         std::ostream* writer = nullptr) {
  auto r = std::make_unique<R>();
  if constexpr (R::kHasPayload) {
    if constexpr (std::is_same_v<decltype(r->Payload), std::ostream*>) r->Payload = writer;
    if (auto e = r->readResponse(response, consumer, formats); !e) return core::fail(e.error());
  }
  return std::unique_ptr<TypedResponse>(std::move(r));
}

// A documented error status: the typed response itself is the error.
template <class R>
core::Result<std::unique_ptr<TypedResponse>> readFailure(const ClientResponse& response,
                                                         const Consumer& consumer,
                                                         const Registry& formats) {
  R r;
  if constexpr (R::kHasPayload) {
    if (auto e = r.readResponse(response, consumer, formats); !e) return core::fail(e.error());
  }
  return core::fail(core::Error::typed(std::move(r)));
}

// Applies the options, submits, and hands back the success type. A reader that yields any
// other type breaks the contract between reader and method: that is a programming error.
template <class OK>
core::Result<std::unique_ptr<OK>> submit(
    ClientTransport& transport, ClientOperation& op,
    const std::vector<std::function<void(ClientOperation&)>>& opts) {
  for (const auto& opt : opts) opt(op);
  auto result = transport.Submit(op);
  if (!result) return core::fail(result.error());
  if (auto* ok = dynamic_cast<OK*>(result->get())) {
    result->release();
    return std::unique_ptr<OK>(ok);
  }
  const auto* got = result->get();
  std::fprintf(stderr,
               "unexpected success response for %s: API contract not enforced by server. Client "
               "expected to get an error, but got: %s\n",
               op.ID.c_str(), got ? typeid(*got).name() : "nullptr");
  std::abort();
}

}  // namespace sdk::openapi
