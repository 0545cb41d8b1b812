/*
 * Builds free-form JSON values, looks up members in them, compares them and frees them. Each
 * factory sets the type and the one field that holds its content, leaving the others at their
 * defaults, which lets equality compare all fields without switching on the type. The object
 * factory sorts and deduplicates members, and both lookup and comparison rely on that order.
 * Freeing and comparing walk the tree with a heap-held list of pending work, so nesting depth does
 * not consume the stack.
 */
#include "sdk/openapi/json_value.h"

#include <algorithm>

namespace sdk::openapi {

void JsonValue::releaseChildren() noexcept {
  std::vector<JsonValue> pending;
  auto takeChildren = [&pending](JsonValue& v) {
    for (auto& item : v.items_) pending.push_back(std::move(item));
    for (auto& member : v.members_) pending.push_back(std::move(member.second));
    v.items_.clear();
    v.members_.clear();
  };
  // Every value is stripped of its children before it is destroyed, so its own destructor finds
  // both vectors empty and does not call back into this method.
  takeChildren(*this);
  while (!pending.empty()) {
    JsonValue v = std::move(pending.back());
    pending.pop_back();
    takeChildren(v);
  }
}

JsonValue JsonValue::boolean(bool v) {
  JsonValue j;
  j.type_ = Type::Bool;
  j.bool_ = v;
  return j;
}

JsonValue JsonValue::number(std::string text) {
  JsonValue j;
  j.type_ = Type::Number;
  j.text_ = std::move(text);
  return j;
}

JsonValue JsonValue::string(std::string v) {
  JsonValue j;
  j.type_ = Type::String;
  j.text_ = std::move(v);
  return j;
}

JsonValue JsonValue::array(std::vector<JsonValue> items) {
  JsonValue j;
  j.type_ = Type::Array;
  j.items_ = std::move(items);
  return j;
}

JsonValue JsonValue::object(std::vector<Member> members) {
  // Stable, so that among equal keys the last one given ends up last and is the one kept.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  std::vector<Member> unique;
  unique.reserve(members.size());
  for (auto& m : members) {
    // Sorting has put equal keys side by side, so looking at the last kept member is enough: b:1,
    // a:2, b:3 sorts to a:2, b:1, b:3 and ends as a:2, b:3.
    if (!unique.empty() && unique.back().first == m.first) {
      unique.back().second = std::move(m.second);
    } else {
      unique.push_back(std::move(m));
    }
  }
  JsonValue j;
  j.type_ = Type::Object;
  j.members_ = std::move(unique);
  return j;
}

// Binary search over the sorted members. A value that is not an object has no members and gives
// null.
const JsonValue* JsonValue::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, std::string_view k) { return m.first < k; });
  if (it == members_.end() || it->first != key) return nullptr;
  return &it->second;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  // The pairs still to compare, kept here rather than in frames: values may be deep.
  std::vector<std::pair<const JsonValue*, const JsonValue*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    // Numbers compare by their text, so 1 and 1.0 differ. The size checks must come before the
    // loops below, which index y by x's sizes.
    if (x->type_ != y->type_ || x->bool_ != y->bool_ || x->text_ != y->text_ ||
        x->items_.size() != y->items_.size() || x->members_.size() != y->members_.size()) {
      return false;
    }
    for (size_t i = 0; i < x->items_.size(); ++i)
      pending.emplace_back(&x->items_[i], &y->items_[i]);
    for (size_t i = 0; i < x->members_.size(); ++i) {
      if (x->members_[i].first != y->members_[i].first) return false;
      pending.emplace_back(&x->members_[i].second, &y->members_[i].second);
    }
  }
  return true;
}

}  // namespace sdk::openapi
