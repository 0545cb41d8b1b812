#include "sdk/openapi/json_value.h"

#include <algorithm>

namespace sdk::openapi {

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

const JsonValue* JsonValue::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, std::string_view k) { return m.first < k; });
  if (it == members_.end() || it->first != key) return nullptr;
  return &it->second;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  return a.type_ == b.type_ && a.bool_ == b.bool_ && a.text_ == b.text_ && a.items_ == b.items_ &&
         a.members_ == b.members_;
}

}  // namespace sdk::openapi
