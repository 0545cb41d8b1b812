#pragma once
// Errors are values. An Error carries its full text, an optional cause (the error it wraps,
// as Go's %w does) and an optional typed payload that errorAs<T>() finds anywhere in the chain.
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace sdk::core {

// Base of typed error payloads (API errors, typed responses, validation errors).
class ErrorPayload {
 public:
  virtual ~ErrorPayload() = default;
  virtual std::string message() const = 0;
};

class Error {
 public:
  Error() : Error(std::string("unknown error")) {}
  explicit Error(std::string text) : node_(std::make_shared<Node>(Node{std::move(text), {}, {}})) {}
  explicit Error(const char* text) : Error(std::string(text)) {}
  // An error whose text already embeds the cause's text ("prefix: cause"), keeping the cause.
  Error(std::string text, Error cause)
      : node_(std::make_shared<Node>(Node{std::move(text), cause.node_, {}})) {}

  // "prefix: <cause text>", the cause kept for errorAs.
  static Error wrap(std::string_view prefix, const Error& cause) {
    std::string text(prefix);
    text += ": ";
    text += cause.text();
    return Error(std::move(text), cause);
  }

  // A typed error: its text is the payload's message().
  template <class T>
  static Error typed(T payload) {
    auto p = std::make_shared<T>(std::move(payload));
    std::string text = p->message();
    Error e(std::move(text));
    e.node_->payload = std::move(p);
    return e;
  }

  // err with a typed payload added: the same text, err kept as the cause, so that what is
  // found in err's chain is found in the result's too.
  template <class T>
  static Error tagged(const Error& err, T payload) {
    Error e(err.text(), err);
    e.node_->payload = std::make_shared<T>(std::move(payload));
    return e;
  }

  const std::string& text() const { return node_->text; }
  const char* what() const { return node_->text.c_str(); }
  // The wrapped error, or null.
  std::shared_ptr<const Error> cause() const {
    if (!node_->cause) return nullptr;
    return std::make_shared<const Error>(Error(node_->cause));
  }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Node> cause;
    std::shared_ptr<const ErrorPayload> payload;
  };
  explicit Error(std::shared_ptr<const Node> n)
      : node_(std::const_pointer_cast<Node>(std::move(n))) {}
  std::shared_ptr<Node> node_;

  template <class T>
  friend const T* errorAs(const Error& e);
};

// The first payload of type T in e's chain (e, then its causes), or null.
template <class T>
const T* errorAs(const Error& e) {
  for (const Error::Node* n = e.node_.get(); n != nullptr; n = n->cause.get()) {
    if (auto* p = dynamic_cast<const T*>(n->payload.get())) return p;
  }
  return nullptr;
}

}  // namespace sdk::core
