#pragma once
// Result<T>: a value or an Error, and a compile error where a caller drops one unlooked-at
// ([[nodiscard]] with every compiler). std::expected where the compiler offers it; a small
// compatible stand-in elsewhere (clang with libstdc++ 12 hides <expected>), so that the same
// code builds for the fuzzers.
#include <utility>
#include <version>

#include "sdk/core/error.h"

#if defined(__cpp_lib_expected)
#include <expected>
namespace sdk::core {
// std::expected itself is not [[nodiscard]], so an ignored failure would pass silently.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Base = std::expected<T, Error>;
  using Base::Base;
  Result(const Base& b) : Base(b) {}
  Result(Base&& b) : Base(std::move(b)) {}
};
using Unexpected = std::unexpected<Error>;
}  // namespace sdk::core
#else
#include <cassert>
#include <optional>
#include <type_traits>
#include <variant>
namespace sdk::core {
class Unexpected {
 public:
  explicit Unexpected(Error e) : e_(std::move(e)) {}
  const Error& error() const& { return e_; }
  Error&& error() && { return std::move(e_); }

 private:
  Error e_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  Result() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Result> &&
           !std::is_same_v<std::remove_cvref_t<U>, Unexpected> && std::is_constructible_v<T, U>)
      Result(U&& v)
      : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  Result(Unexpected u) : v_(std::in_place_index<1>, std::move(u).error()) {}
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }
  template <class U>
  T value_or(U&& d) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(d));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(Unexpected u) : e_(std::move(u).error()) {}
  bool has_value() const { return !e_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  void operator*() const {}
  const Error& error() const& { return *e_; }
  Error&& error() && { return std::move(*e_); }

 private:
  std::optional<Error> e_;
};
}  // namespace sdk::core
#endif

namespace sdk::core {
// A failed Result: `return fail("text");` or `return fail(err);`.
inline Unexpected fail(Error e) { return Unexpected(std::move(e)); }
inline Unexpected fail(std::string text) { return Unexpected(Error(std::move(text))); }
inline Unexpected fail(const char* text) { return Unexpected(Error(std::string(text))); }
}  // namespace sdk::core
