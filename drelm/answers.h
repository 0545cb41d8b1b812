#pragma once
// Reading what the platform answered: the decoder leaves a model absent where the answer had an
// empty body, and a list absent or with null entries where the answer held null.
#include <memory>
#include <optional>
#include <vector>

namespace drelm {

// An answer's payload, or an empty model when the answer carried none. Borrowed: it lives as
// long as the answer.
template <class T>
const T& payloadOrEmpty(const std::shared_ptr<T>& p) {
  static const T kEmpty{};
  return p ? *p : kEmpty;
}

// The same, owned: for a payload handed on beyond the answer.
template <class T>
std::shared_ptr<const T> ownedPayloadOrEmpty(const std::shared_ptr<T>& p) {
  if (p) return p;
  return std::make_shared<const T>();
}

// The elements of an answer's list of models, in the answer's order, an absent list and null
// elements left out.
template <class T>
std::vector<const T*> presentElements(const std::optional<std::vector<std::shared_ptr<T>>>& list) {
  std::vector<const T*> out;
  if (!list) return out;
  for (const auto& e : *list) {
    if (e) out.push_back(e.get());
  }
  return out;
}

}  // namespace drelm
