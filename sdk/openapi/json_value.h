#pragma once
// A free-form JSON value: what a schema-less property of a model holds. Numbers keep the exact
// text they arrived with, so nothing is rounded on the way through. Objects keep their members
// sorted by key (a later duplicate replaces an earlier one), which is also the order they are
// written in. The default value is null, which is also how an absent property is held.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sdk::openapi {

class JsonValue {
 public:
  enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };
  using Member = std::pair<std::string, JsonValue>;

  JsonValue() = default;
  JsonValue(const JsonValue&) = default;
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(const JsonValue&) = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  ~JsonValue() {
    if (!items_.empty() || !members_.empty()) releaseChildren();
  }

  static JsonValue boolean(bool v);
  // text must be a JSON number; it is kept as given.
  static JsonValue number(std::string text);
  static JsonValue string(std::string v);
  static JsonValue array(std::vector<JsonValue> items);
  // Sorted by key; for a duplicate key the later member wins.
  static JsonValue object(std::vector<Member> members);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool asBool() const { return bool_; }
  // The number's text or the string's value.
  const std::string& text() const { return text_; }
  const std::vector<JsonValue>& items() const { return items_; }
  const std::vector<Member>& members() const { return members_; }
  // The member's value, or null when there is none.
  const JsonValue* find(std::string_view key) const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  // Frees the values below this one one after another, so that a value nested as deep as a
  // document may be is freed without a frame per level.
  void releaseChildren() noexcept;

  Type type_ = Type::Null;
  bool bool_ = false;
  std::string text_;
  std::vector<JsonValue> items_;
  std::vector<Member> members_;
};

}  // namespace sdk::openapi
