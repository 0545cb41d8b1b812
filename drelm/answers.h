#pragma once
// Reading what the platform answered: a call's payload, never null, and the rows of its lists,
// which the decoder leaves absent or with null entries where the answer held null.
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/core/result.h"

namespace drelm {

// The payload of one answer, never null: an empty model where the answer carried none. It
// keeps what the read's budget counts on from: the operation that answered and what the
// answer's decoded form took.
template <class T>
class Answer {
 public:
  Answer(std::string_view operation, std::shared_ptr<const T> payload, size_t decodedBytes)
      : payload_(payload ? std::move(payload) : std::make_shared<const T>()),
        operation_(operation),
        decodedBytes_(decodedBytes) {}

  const T& operator*() const { return *payload_; }
  const T* operator->() const { return payload_.get(); }
  // The payload itself, for a caller that keeps it beyond the answer.
  const std::shared_ptr<const T>& shared() const { return payload_; }
  std::string_view operation() const { return operation_; }
  size_t decodedBytes() const { return decodedBytes_; }

 private:
  std::shared_ptr<const T> payload_;
  std::string_view operation_;
  size_t decodedBytes_;
};

template <class R>
concept HasModelPayload = requires(R r) {
  r.Payload.get();
};

// The Answer of a typed success response, or nothing for one without a payload.
template <class R>
auto answerOf(std::string_view operation, std::unique_ptr<R> response) {
  if constexpr (HasModelPayload<R>) {
    using Model = typename decltype(response->Payload)::element_type;
    return sdk::core::Result<Answer<Model>>(
        Answer<Model>(operation, std::move(response->Payload), response->decodedBytes()));
  } else {
    static_assert(!R::kHasPayload, "a call hands back a model payload or none");
    return sdk::core::Result<void>();
  }
}

// A list of model references as the decoder leaves it: absent, or with null entries where the
// answer held null.
template <class T>
using Rows = std::optional<std::vector<std::shared_ptr<T>>>;

// The rows of an answer's list of models that are not null, in the answer's order, as
// references; an absent list has none. rows() makes one.
template <class T>
class RowView {
 public:
  explicit RowView(const Rows<T>& list) : list_(list ? &*list : nullptr) {}

  class iterator {
   public:
    using Inner = typename std::vector<std::shared_ptr<T>>::const_iterator;
    iterator(Inner at, Inner end) : at_(at), end_(end) { skip(); }
    const T& operator*() const { return **at_; }
    const T* operator->() const { return at_->get(); }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }

   private:
    void skip() {
      while (at_ != end_ && !*at_) ++at_;
    }
    Inner at_, end_;
  };

  iterator begin() const {
    return list_ ? iterator(list_->begin(), list_->end()) : iterator({}, {});
  }
  iterator end() const { return list_ ? iterator(list_->end(), list_->end()) : iterator({}, {}); }

 private:
  const std::vector<std::shared_ptr<T>>* list_;
};

// The one way to walk an answer's rows: for (const Model& row : rows(answer->Result)) ...
template <class T>
RowView<T> rows(const Rows<T>& list) {
  return RowView<T>(list);
}

}  // namespace drelm
