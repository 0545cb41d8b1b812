#pragma once
// Shared by every generated operation: the parameter-record argument, the typed-response
// readers and the submission with its contract check. Copied into the generated client.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iosfwd>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "sdk/core/result.h"
#include "sdk/openapi/model.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"

namespace drelm::api::client {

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
::sdk::core::Result<std::unique_ptr<::sdk::openapi::TypedResponse>> readSuccess(
    const ::sdk::openapi::ClientResponse& response, const ::sdk::openapi::Consumer& consumer,
    const ::sdk::openapi::Registry& formats, std::ostream* writer = nullptr) {
  auto r = std::make_unique<R>();
  if constexpr (R::kHasPayload) {
    if constexpr (std::is_same_v<decltype(r->Payload), std::ostream*>) r->Payload = writer;
    if (auto e = r->readResponse(response, consumer, formats); !e)
      return ::sdk::core::fail(e.error());
  }
  return std::unique_ptr<::sdk::openapi::TypedResponse>(std::move(r));
}

// A documented error status: the typed response itself is the error.
template <class R>
::sdk::core::Result<std::unique_ptr<::sdk::openapi::TypedResponse>> readFailure(
    const ::sdk::openapi::ClientResponse& response, const ::sdk::openapi::Consumer& consumer,
    const ::sdk::openapi::Registry& formats) {
  R r;
  if constexpr (R::kHasPayload) {
    if (auto e = r.readResponse(response, consumer, formats); !e)
      return ::sdk::core::fail(e.error());
  }
  return ::sdk::core::fail(::sdk::core::Error::typed(std::move(r)));
}

// Applies the options, submits, and hands back the success type. A reader that yields any
// other type breaks the contract between reader and method: that is a programming error.
template <class OK>
::sdk::core::Result<std::unique_ptr<OK>> submit(
    ::sdk::openapi::ClientTransport& transport, ::sdk::openapi::ClientOperation& op,
    const std::vector<std::function<void(::sdk::openapi::ClientOperation&)>>& opts) {
  for (const auto& opt : opts) opt(op);
  auto result = transport.Submit(op);
  if (!result) return ::sdk::core::fail(result.error());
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

}  // namespace drelm::api::client
