/*
 * Reads and writes a resource's record through dotted keys, with the schema deciding what a key
 * means and what type a value must have. resolveKey walks schema and value together; a read takes
 * an attribute from written_ if it was set, otherwise from current_, and zeroFill then replaces
 * nulls and unknowns by defaults or zero values. Set converts its value before storing it in
 * written_, and state() finally lays written_ and the id over current_. Keys the schema does not
 * declare are gathered as refusals, even by const reads, so a misspelt key is not lost behind an
 * empty result. ResourceDiff keeps its planned values and replacement marks separately, and merges
 * its own refusals with those of the record and raw configuration it holds.
 */
#include "sdk/schema/resource_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "sdk/core/format.h"
#include "sdk/schema/codec.h"
#include "sdk/schema/internal.h"
#include "sdk/schema/resource.h"

namespace sdk::schema {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// The pieces are views into key, so they last no longer than its text. "disks.0.size" gives three
// pieces and an empty key gives one empty piece, which is why callers may read the first without a
// check.
std::vector<std::string_view> splitKey(std::string_view key) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    out.push_back(
        key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

constexpr std::string_view kUndeclared = "names no attribute of its schema";

// Keeps a use of a key the schema does not declare, once, and the fault it makes, side by side.
void noteRefusal(std::vector<std::string>& uses, std::vector<std::string>& texts, std::string use,
                 std::string_view why = kUndeclared) {
  // Uses are compared with the caller's name included, so Get and HasChange on the same bad key
  // give two entries, while a repeated Get gives one. The first reason noted for a use stands.
  if (std::find(uses.begin(), uses.end(), use) != uses.end()) return;
  // The text has to be built before use is moved from on the next line.
  texts.push_back(fmt::format("{} {}", use, why));
  uses.push_back(std::move(use));
}

// A static object, because resolveKey returns a SchemaNode that points at it after the call has
// ended.
const Schema& countSchema() {
  static const Schema s{.Type = TypeInt};
  return s;
}

}  // namespace

// ---- schema-directed helpers shared with the server

const Schema& elementSchemaOf(const Schema& s) {
  // Elements without a declared schema are taken as strings. The fallback is static so that the
  // returned reference, and nodes built from it, stay valid.
  static const Schema text{.Type = TypeString};
  return s.Elem.schema() ? *s.Elem.schema() : text;
}

// Gives the value as provider code reads it: a null or unknown attribute becomes its Default, or
// its zero value if it has none, and this is repeated inside blocks, lists, sets and maps. An int
// with Default 5 thus reads as 5 when null. DefaultFunc is not consulted here.
Value zeroFill(const SchemaNode& n, const Value& v) {
  if (n.block != nullptr) {
    ValueMap out;
    AttrWalk attrs(v);
    // The walk follows the schema and not the value, so the object has each declared attribute,
    // including those the value leaves out.
    for (const auto& [k, s] : *n.block)
      out.emplace_hint(out.end(), k, zeroFill(SchemaNode{&s, nullptr}, attrs[k]));
    return Value::object(blockTypeOf(n), std::move(out));
  }
  const Schema& s = *n.attr;
  if (v.isNull() || !v.isKnown()) {
    if (!s.Default.isNull()) {
      auto c = convertForSchema(s, s.Default, true);
      // A Default that does not convert is passed over without an error, and the zero value is
      // used.
      if (c) return *c;
    }
    return s.zeroValue();
  }
  switch (s.Type) {
    case TypeList:
    case TypeSet: {
      SchemaNode en = elementNode(s);
      ValueList out;
      out.reserve(v.asList().size());
      for (const auto& e : v.asList()) out.push_back(zeroFill(en, e));
      // The element type comes from the schema, so an empty collection is still typed.
      Type et = s.coreType().element();
      return s.Type == TypeList ? Value::list(et, std::move(out)) : Value::set(et, std::move(out));
    }
    case TypeMap: {
      ValueMap out;
      const Schema& es = elementSchemaOf(s);
      for (const auto& [k, e] : v.asMap()) out.emplace(k, zeroFill(SchemaNode{&es, nullptr}, e));
      return Value::map(s.coreType().element(), std::move(out));
    }
    default:
      return v;
  }
}

// The node holds plain pointers into s, so the schema must outlive it. A nested resource gives a
// block node; otherwise the node describes a single attribute.
SchemaNode elementNode(const Schema& s) {
  if (s.Elem.resource())
    return SchemaNode{nullptr, &s.Elem.resource()->Schema, s.Elem.resourceType()};
  return SchemaNode{&elementSchemaOf(s), nullptr};
}

// Brings a value to the type the schema declares, or fails with a message that begins with the
// path of the offending part. Null and unknown pass through as null and unknown of the declared
// type. weak is handed down to each nested conversion, so one call treats all levels alike.
Result<Value> convertForSchema(const Schema& s, const Value& v, bool weak, const Path& at) {
  if (v.isNull()) return Value::null(s.coreType());
  if (!v.isKnown()) return Value::unknown(s.coreType());
  switch (s.Type) {
    case TypeInt: {
      auto c = convert(v, Type::number(), weak, at);
      if (!c) return c;
      auto i = c->number()->toInt();
      // A sensitive value never reaches a message; a value taken builds none.
      auto shown = [&] {
        return s.Sensitive ? std::string() : fmt::format("{} ", c->number()->text());
      };
      if (!i) {
        return fail(fmt::format("{}{}value {}is out of range for an integer", formatPath(at),
                                at.empty() ? "" : ": ", shown()));
      }
      // A weak conversion takes what a user wrote (a default from the environment): a fraction
      // there is a mistake to report. Provider code may store a platform's fractional number,
      // whose whole part is meant.
      if (weak && !c->number()->exactInt()) {
        return fail(fmt::format("{}{}value {}is not a whole number", formatPath(at),
                                at.empty() ? "" : ": ", shown()));
      }
      return Value(*i);
    }
    case TypeFloat: {
      auto c = convert(v, Type::number(), weak, at);
      if (!c) return c;
      // Infinities and NaN are refused; only a number of kind Float is tested for them.
      if (c->number()->kind() == Number::Kind::Float && !std::isfinite(c->number()->toDouble())) {
        return fail(fmt::format("{}{}a float attribute cannot hold {}", formatPath(at),
                                at.empty() ? "" : ": ", c->number()->text()));
      }
      return c;
    }
    case TypeBool:
    case TypeString:
      return convert(v, s.coreType(), weak, at);
    case TypeList:
    case TypeSet: {
      auto k = v.type().kind();
      // Lists and sets are accepted for one another; the result takes the kind the schema
      // declares.
      if (k != Type::Kind::List && k != Type::Kind::Set) {
        return fail(fmt::format("{}{}a list is required", formatPath(at), at.empty() ? "" : ": "));
      }
      SchemaNode en = elementNode(s);
      ValueList out;
      out.reserve(v.asList().size());
      int64_t i = 0;
      for (const auto& e : v.asList()) {
        Path p = at;
        // For a set, the index in the path is merely the position in iteration order, enough to
        // point at the element in a message.
        p.push_back({PathStep::Kind::Index, "", i++});
        auto c = convertForNode(en, e, weak, p);
        if (!c) return c;
        out.push_back(std::move(*c));
      }
      Type et = s.coreType().element();
      return s.Type == TypeList ? Value::list(et, std::move(out)) : Value::set(et, std::move(out));
    }
    case TypeMap: {
      auto k = v.type().kind();
      // An object serves as a map too, provided that each of its values converts to the one
      // element type.
      if (k != Type::Kind::Map && k != Type::Kind::Object) {
        return fail(fmt::format("{}{}a map is required", formatPath(at), at.empty() ? "" : ": "));
      }
      const Schema& es = elementSchemaOf(s);
      ValueMap out;
      for (const auto& [key, e] : v.asMap()) {
        Path p = at;
        p.push_back({PathStep::Kind::Key, key, 0});
        auto c = convertForSchema(es, e, weak, p);
        if (!c) return c;
        out.emplace(key, std::move(*c));
      }
      return Value::map(s.coreType().element(), std::move(out));
    }
    case TypeInvalid:
      break;
  }
  return fail(fmt::format("{}{}attribute has no type", formatPath(at), at.empty() ? "" : ": "));
}

// Attribute nodes go straight to convertForSchema; a block node is converted attribute by
// attribute, which lets the two functions recurse through nested blocks.
Result<Value> convertForNode(const SchemaNode& n, const Value& v, bool weak, const Path& at) {
  if (n.attr != nullptr) return convertForSchema(*n.attr, v, weak, at);
  Type t = blockTypeOf(n);
  if (v.isNull()) return Value::null(t);
  if (!v.isKnown()) return Value::unknown(t);
  auto k = v.type().kind();
  if (k != Type::Kind::Map && k != Type::Kind::Object) {
    return fail(fmt::format("{}{}a map of the block's attributes is required", formatPath(at),
                            at.empty() ? "" : ": "));
  }
  // The conversion loop below visits declared keys only, so an undeclared key has to be refused
  // here or it would be dropped without notice.
  for (const auto& [key, e] : v.asMap()) {
    if (!n.block->count(key)) {
      Path p = at;
      p.push_back({PathStep::Kind::Attr, key, 0});
      return fail(fmt::format("{}: unsupported attribute", formatPath(p)));
    }
  }
  ValueMap out;
  AttrWalk attrs(v);
  for (const auto& [key, s] : *n.block) {
    Path p = at;
    p.push_back({PathStep::Kind::Attr, key, 0});
    auto c = convertForSchema(s, attrs[key], weak, p);
    if (!c) return c;
    out.emplace_hint(out.end(), key, std::move(*c));
  }
  return Value::object(t, std::move(out));
}

// Follows a dotted key through schema and value in step. No result means that the schema does not
// allow the key; a declared place with nothing in it gives its node with a null value. Callers
// depend on that difference, since only the first is noted as a refusal.
std::optional<std::pair<SchemaNode, Value>> resolveKey(const SchemaMap& block, const Value& root,
                                                       std::string_view key,
                                                       const ValueMap* overlay) {
  auto segs = splitKey(key);
  auto it = block.find(std::string(segs[0]));
  if (it == block.end()) return std::nullopt;
  SchemaNode node{&it->second, nullptr};
  Value v;
  // The overlay replaces whole top-level attributes. After a Set of "disks", "disks.0.size" is
  // read from the written list alone and not merged with the old one.
  if (overlay != nullptr && overlay->count(it->first)) {
    v = overlay->at(it->first);
  } else {
    v = root[it->first];
  }
  for (size_t i = 1; i < segs.size(); ++i) {
    std::string_view seg = segs[i];
    if (node.block != nullptr) {
      auto a = node.block->find(std::string(seg));
      if (a == node.block->end()) return std::nullopt;
      node = SchemaNode{&a->second, nullptr};
      v = v[a->first];
      continue;
    }
    const Schema& s = *node.attr;
    if (s.Type == TypeList || s.Type == TypeSet) {
      // "disks.#" is the number of elements, typed as an int by countSchema, and must end the key.
      if (seg == "#") {
        if (i + 1 != segs.size()) return std::nullopt;
        return std::make_pair(SchemaNode{&countSchema(), nullptr},
                              Value(static_cast<int64_t>(v.size())));
      }
      int64_t idx = 0;
      auto [p, ec] = std::from_chars(seg.data(), seg.data() + seg.size(), idx);
      // The whole segment must be a number that is not negative: "1x", "-1", an empty segment and
      // a number too large for int64_t all fail.
      if (ec != std::errc() || p != seg.data() + seg.size() || idx < 0) return std::nullopt;
      node = elementNode(s);
      const auto& elems = v.asList();
      // An index past the end is no misuse. With two disks, "disks.5.size" resolves to a null
      // value, which read() then fills with the default or zero value.
      v = static_cast<size_t>(idx) < elems.size() ? elems[static_cast<size_t>(idx)] : Value();
      continue;
    }
    if (s.Type == TypeMap) {
      if (seg == "%") {
        if (i + 1 != segs.size()) return std::nullopt;
        return std::make_pair(SchemaNode{&countSchema(), nullptr},
                              Value(static_cast<int64_t>(v.size())));
      }
      // The configuration chooses a map's keys, dots and all: the rest of the path is one.
      std::string_view rest = key.substr(static_cast<size_t>(seg.data() - key.data()));
      // For the key "tags.a.b" the lookup in the map is for "a.b", so the loop ends here whatever
      // segments are left.
      return std::make_pair(SchemaNode{&elementSchemaOf(s), nullptr}, v[rest]);
    }
    // A scalar attribute has nothing beneath it, so a further segment makes the key invalid.
    return std::nullopt;
  }
  return std::make_pair(node, v);
}

// Both sides are filled before they are compared, so null against a zero value is no change, nor
// is null against the declared Default: with Default 5, null and 5 are equal. A planned value with
// an unknown anywhere in it counts as different, because the final value may turn out to be.
bool valuesDiffer(const SchemaNode& n, const Value& prior, const Value& planned) {
  if (!planned.isWhollyKnown()) return true;
  return !(zeroFill(n, prior) == zeroFill(n, planned));
}

// ---- ResourceData

ResourceData::ResourceData(std::shared_ptr<const SchemaMap> schema, Value current, Value prior)
    : ResourceData(std::move(schema), Type(), std::move(current), std::move(prior)) {}

ResourceData::ResourceData(std::shared_ptr<const SchemaMap> schema, Type type, Value current,
                           Value prior)
    : schema_(std::move(schema)),
      type_(std::move(type)),
      current_(std::move(current)),
      prior_(std::move(prior)) {
  // An unknown or null id leaves id_ empty, which state() later turns back into a null id.
  Value id = current_["id"];
  if (id.isKnown() && !id.isNull()) id_ = id.asString();
}

// Prior reads skip written_, since a Set changes the new state only. The schema is dereferenced
// here, so callers test schema_ first.
std::optional<std::pair<SchemaNode, Value>> ResourceData::resolve(std::string_view key, bool prior,
                                                                  std::string_view caller) const {
  auto r = resolveKey(*schema_, prior ? prior_ : current_, key, prior ? nullptr : &written_);
  if (!r) refuse(caller, key);
  return r;
}

void ResourceData::refuse(std::string_view caller, std::string_view key) const {
  refuse(caller, key, kUndeclared);
}

void ResourceData::refuse(std::string_view caller, std::string_view key,
                          std::string_view why) const {
  noteRefusal(refused_, refusals_, fmt::format("{}({})", caller, sdk::core::quote(key)), why);
}

std::vector<std::string> ResourceData::refusals() const { return refusals_; }

// Unlike read(), this leaves nulls and unknowns as they are, so GetRawChange can tell an unset
// attribute from one set to zero.
Value ResourceData::raw(std::string_view key, bool prior, std::string_view caller) const {
  if (!schema_) return Value();
  auto r = resolve(key, prior, caller);
  return r ? r->second : Value();
}

Value ResourceData::read(std::string_view key, bool prior, std::string_view caller) const {
  if (!schema_) return Value();
  auto r = resolve(key, prior, caller);
  if (!r) return Value();
  return zeroFill(r->first, r->second);
}

Value ResourceData::Get(std::string_view key) const { return read(key, false, "Get"); }

namespace {
// A null attribute with a declared default reads as that default, as it does in Get.
std::optional<std::pair<SchemaNode, Value>> withDeclaredDefault(
    std::optional<std::pair<SchemaNode, Value>> r) {
  // Unknown values are left alone, and so is a null whose default fails to convert; GetOk and
  // GetOkExists then report no value.
  if (r && r->second.isNull() && r->first.attr != nullptr && !r->first.attr->Default.isNull()) {
    if (auto c = convertForSchema(*r->first.attr, r->first.attr->Default, true)) r->second = *c;
  }
  return r;
}
}  // namespace

// Gives a value only when it is wholly known and differs from the zero value, so a configured
// false or 0 is reported as absent. GetOkExists is the variant that returns such values.
std::optional<Value> ResourceData::GetOk(std::string_view key) const {
  if (!schema_) return std::nullopt;
  auto r = withDeclaredDefault(resolve(key, false, "GetOk"));
  if (!r || r->second.isNull() || !r->second.isWhollyKnown()) return std::nullopt;
  Value v = zeroFill(r->first, r->second);
  Value zero = r->first.attr != nullptr ? r->first.attr->zeroValue() : Value();
  // A block node has no zero value to compare with, so an element that is there counts as set.
  if (r->first.attr != nullptr && v == zero) return std::nullopt;
  return v;
}

std::optional<Value> ResourceData::GetOkExists(std::string_view key) const {
  if (!schema_) return std::nullopt;
  auto r = withDeclaredDefault(resolve(key, false, "GetOkExists"));
  if (!r || r->second.isNull() || !r->second.isWhollyKnown()) return std::nullopt;
  // In a data source an empty string counts as not set; elsewhere it is returned as a value.
  if (dataSource_ && r->second.type().kind() == Type::Kind::String &&
      r->second.asString().empty()) {
    return std::nullopt;
  }
  return zeroFill(r->first, r->second);
}

Result<Value> ResourceData::GetDefault(std::string_view key) const {
  auto it = schema_ ? schema_->find(std::string(key)) : SchemaMap::const_iterator();
  // The null schema is tested first, because the iterator made for that case must not be compared.
  if (!schema_ || it == schema_->end()) {
    if (schema_ && resolveKey(*schema_, current_, key, &written_)) {
      // The key does exist in the schema, only deeper, so the refusal says that instead of calling
      // it undeclared.
      refuse("GetDefault", key, "names a nested attribute: GetDefault takes top-level keys only");
    } else if (schema_) {
      refuse("GetDefault", key);
    }
    return fail(fmt::format("no attribute {}", sdk::core::quote(key)));
  }
  return defaultOf(it->first, it->second, Path{{PathStep::Kind::Attr, it->first, 0}});
}

// Takes whole top-level attributes only. The value is converted before written_ is touched, so a
// failed Set leaves an earlier one in place, and the last successful one counts.
Result<void> ResourceData::Set(std::string_view key, const Value& v) {
  auto it = schema_ ? schema_->find(std::string(key)) : SchemaMap::const_iterator();
  // The id is refused because state() fills that attribute from id_; SetId is the way to change
  // it.
  if (!schema_ || it == schema_->end() || key == "id") {
    // A nested path the schema declares is a misuse Set reports itself.
    if (schema_ && !resolveKey(*schema_, current_, key, &written_)) refuse("Set", key);
    return fail(fmt::format("Invalid address to set: {}", sdk::core::quote(key)));
  }
  auto c = convertForSchema(it->second, v, false, Path{{PathStep::Kind::Attr, it->first, 0}});
  if (!c) return fail(c.error());
  written_.insert_or_assign(it->first, std::move(*c));
  return {};
}

void ResourceData::SetId(std::string id) { id_ = std::move(id); }

// Compares the prior value with the current one, Set calls included, by the rules of valuesDiffer.
// An undeclared key is noted and counts as unchanged.
bool ResourceData::HasChange(std::string_view key) const {
  if (!schema_) return false;
  auto now = resolve(key, false, "HasChange");
  if (!now) return false;
  auto before = resolveKey(*schema_, prior_, key, nullptr);
  return valuesDiffer(now->first, before ? before->second : Value(), now->second);
}

bool ResourceData::HasChanges(std::initializer_list<std::string_view> keys) const {
  // Stops at the first change, so an undeclared key later in the list is not noted in that case.
  for (auto k : keys) {
    if (HasChange(k)) return true;
  }
  return false;
}

std::pair<Value, Value> ResourceData::GetChange(std::string_view key) const {
  // Both reads pass the same caller name, so an undeclared key is noted once and not twice.
  return {read(key, true, "GetChange"), read(key, false, "GetChange")};
}

std::pair<Value, Value> ResourceData::GetRawChange(std::string_view key) const {
  return {raw(key, true, "GetRawChange"), raw(key, false, "GetRawChange")};
}

std::optional<std::string> ResourceData::GetPrivate(std::string_view key) const {
  auto it = private_.find(std::string(key));
  if (it == private_.end()) return std::nullopt;
  return it->second;
}

void ResourceData::SetPrivate(std::string key, std::string value) {
  // value is copied here and not moved, because the comparison and the assignment below still need
  // it.
  auto [it, added] = private_.try_emplace(std::move(key), value);
  // Storing an equal value does not count as a change, so privateData() can go on returning the
  // original bytes.
  if (!added && it->second == value) return;
  it->second = std::move(value);
  privateChanged_ = true;
}

void ResourceData::RemovePrivate(std::string_view key) {
  if (private_.erase(std::string(key)) != 0) privateChanged_ = true;
}

// Loads the stored bytes and forgets earlier entries and the change mark. The bytes are kept
// beside the decoded entries so that they can be handed back exactly.
void ResourceData::setPrivateData(std::string bytes) {
  privateRaw_ = std::move(bytes);
  private_.clear();
  privateChanged_ = false;
  if (privateRaw_.empty()) return;
  // Bytes of another form (an older provider's) hold no entries; they are kept as they came
  // while nothing changes.
  auto v = decodeJSON(privateRaw_, Type::map(Type::string()));
  // Entries set later are encoded on their own, so the first change replaces bytes that could not
  // be decoded.
  if (!v || v->isNull()) return;
  for (const auto& [k, e] : v->asMap()) {
    if (!e.isNull()) private_.emplace(k, e.asString());
  }
}

std::string ResourceData::privateData() const {
  // Encoding again might alter the form of the bytes, so without a change they are returned as
  // they arrived.
  if (!privateChanged_) return privateRaw_;
  // Removing the last entry yields no bytes at all instead of an encoded empty map.
  if (private_.empty()) return "";
  ValueMap entries;
  for (const auto& [k, e] : private_) entries.emplace(k, Value(e));
  auto out = encodeJSON(Value::map(Type::string(), std::move(entries)));
  return out ? *out : "";
}

// Takes top-level keys only; a dotted path is noted as undeclared. Without a schema no key is
// checked.
Value RawConfig::get(std::string_view key, std::string_view caller) const {
  if (schema_ && !schema_->count(std::string(key))) {
    noteRefusal(refused_, refusals_, fmt::format("{}({})", caller, sdk::core::quote(key)));
    return Value();
  }
  // When the whole configuration is unknown, the answer is unknown and not null, so a caller does
  // not mistake the attribute for one left out.
  return config_.isKnown() ? config_[key] : Value::unknown(Type::dynamic());
}

namespace {
// Each of more, once, after those out holds already (uses and their texts side by side).
void mergeRefusals(std::vector<std::string>& uses, std::vector<std::string>& texts,
                   const std::vector<std::string>& moreUses,
                   const std::vector<std::string>& moreTexts) {
  // The two lists are read by the same index, so a text is kept or skipped together with its use.
  for (size_t i = 0; i < moreUses.size() && i < moreTexts.size(); ++i) {
    if (std::find(uses.begin(), uses.end(), moreUses[i]) != uses.end()) continue;
    uses.push_back(moreUses[i]);
    texts.push_back(moreTexts[i]);
  }
}
}  // namespace

// Merges in the same order as refusals(), so entry i here belongs to text i there. A source added
// to one has to be added to the other at the same place.
std::vector<std::string> ResourceDiff::refusedKeys() const {
  std::vector<std::string> uses, texts;
  mergeRefusals(uses, texts, d_.refusedKeys(), d_.refusals());
  mergeRefusals(uses, texts, config_.refusedKeys(), config_.refusals());
  mergeRefusals(uses, texts, refused_, refusals_);
  return uses;
}

std::vector<std::string> ResourceDiff::refusals() const {
  std::vector<std::string> uses, texts;
  mergeRefusals(uses, texts, d_.refusedKeys(), d_.refusals());
  mergeRefusals(uses, texts, config_.refusedKeys(), config_.refusals());
  mergeRefusals(uses, texts, refused_, refusals_);
  return texts;
}

void ResourceDiff::refuseUndeclared(std::string_view caller, std::string_view key) {
  // A nested path of a declared attribute is a misuse the call reports itself.
  const auto& schema = d_.schemaMap();
  // Only the first segment is looked up: "disks.size" with disks declared is not noted here,
  // though the calling method still returns an error for it.
  if (schema && !schema->count(std::string(splitKey(key)[0])))
    noteRefusal(refused_, refusals_, fmt::format("{}({})", caller, sdk::core::quote(key)));
}

namespace {
// The computed top-level attribute key of the schema, or caller's refusal.
Result<SchemaMap::const_iterator> computedAttribute(const std::shared_ptr<const SchemaMap>& schema,
                                                    std::string_view key, std::string_view caller) {
  auto it = schema ? schema->find(std::string(key)) : SchemaMap::const_iterator();
  if (!schema || it == schema->end() || !it->second.Computed) {
    return fail(fmt::format("{}: {} is not a computed attribute", caller, sdk::core::quote(key)));
  }
  return it;
}
}  // namespace

// Shares newValues_ with SetNew, so the later call for a key wins. An undeclared key is both noted
// and returned as an error, so it still shows up if the callback ignores the result.
Result<void> ResourceDiff::SetNewComputed(std::string_view key) {
  refuseUndeclared("SetNewComputed", key);
  auto it = computedAttribute(d_.schemaMap(), key, "SetNewComputed");
  if (!it) return fail(it.error());
  newValues_.insert_or_assign((*it)->first, Value::unknown((*it)->second.coreType()));
  return {};
}

namespace {
// Adds the top-level attribute key to keys once, or gives caller's refusal.
Result<void> addAttribute(const std::shared_ptr<const SchemaMap>& schema, std::string_view key,
                          std::string_view caller, std::vector<std::string>& keys) {
  auto it = schema ? schema->find(std::string(key)) : SchemaMap::const_iterator();
  if (!schema || it == schema->end())
    return fail(fmt::format("{}: {} is not an attribute", caller, sdk::core::quote(key)));
  // Repeated calls for one attribute leave a single entry.
  if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) keys.push_back(it->first);
  return {};
}
}  // namespace

// Only records the attribute, which need not be Computed. KeepInPlace has a list of its own, and
// neither call removes the key from the other's.
Result<void> ResourceDiff::ForceNew(std::string_view key) {
  refuseUndeclared("ForceNew", key);
  return addAttribute(d_.schemaMap(), key, "ForceNew", forcedNew_);
}

Result<void> ResourceDiff::KeepInPlace(std::string_view key) {
  refuseUndeclared("KeepInPlace", key);
  return addAttribute(d_.schemaMap(), key, "KeepInPlace", keptInPlace_);
}

Result<void> ResourceDiff::SetNew(std::string_view key, const Value& v) {
  refuseUndeclared("SetNew", key);
  auto it = computedAttribute(d_.schemaMap(), key, "SetNew");
  if (!it) return fail(it.error());
  const auto& [name, schema] = **it;
  // The conversion is not weak, as in Set. Unknown parts inside a list, map or block are kept,
  // which lets a value be planned as known in part.
  auto c = convertForSchema(schema, v, false, Path{{PathStep::Kind::Attr, name, 0}});
  if (!c) return fail(sdk::core::Error::wrap("SetNew", c.error()));
  newValues_.insert_or_assign(name, std::move(*c));
  return {};
}

// Builds the full new state by walking schema and writes together, both in key order: w moves up
// to the current key, and the written value is taken if the names match, otherwise the one from
// current_. Nulls are kept as nulls, with no defaults filled in.
Value ResourceData::state() const {
  if (!schema_) return Value();
  ValueMap out;
  AttrWalk current(current_);
  auto w = written_.begin();
  for (const auto& [k, s] : *schema_) {
    while (w != written_.end() && w->first < k) ++w;
    out.emplace_hint(out.end(), k, w != written_.end() && w->first == k ? w->second : current[k]);
  }
  if (schema_->count("id"))
    out.insert_or_assign("id", id_.empty() ? Value::null(Type::string()) : Value(id_));
  // A record built without a type has no Object kind in type_, so the type is derived from the
  // schema.
  return Value::object(type_.kind() == Type::Kind::Object ? type_ : coreTypeOf(*schema_),
                       std::move(out));
}

}  // namespace sdk::schema
