#pragma once
// ResourceData: the record a resource or data-source callback reads and writes.
//
//   auto name = d.Get("name").asString();          // zero value when unset
//   if (auto v = d.GetOk("iops")) use(v->asInt()); // set, known and non-zero
//   if (auto v = d.GetOkExists("vm_id")) ...       // set and known; 0 counts
//   if (auto r = d.Set("memory", 1024); !r) return r;
//   d.SetId("42");
//
// Keys may be paths into nested values: "disks.0.size", "tags.env"; below a map the rest of the
// path is one key of it ("tags.example.com"). A key the schema does not declare is a fault of
// the provider, never of the configuration: it reads as null, changes nothing, and is kept
// (refusedKeys) for the framework to report, naming it, so a misspelt key fails every test that
// runs its callback instead of planning a wrong value.
//
// Private state: named texts that Terraform stores with the object but never shows, plans or
// compares; the provider's own notes about an object (how it came into the state, say):
//   d.SetPrivate("imported", "true");  if (d.GetPrivate("imported")) ...;
//   d.RemovePrivate("imported");
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/result.h"
#include "sdk/schema/schema.h"
#include "sdk/schema/value.h"

namespace sdk::schema {

struct SchemaNode;  // internal.h

class ResourceData {
 public:
  ResourceData() = default;

  // The value; the zero value of the attribute's type when null or unknown (the declared
  // default where there is one). A nested block reads as a list of maps holding every key of
  // its schema.
  Value Get(std::string_view key) const;
  // Get-if-set: the value when present, known and not the zero value of its type.
  std::optional<Value> GetOk(std::string_view key) const;
  // Get-if-present: the value when present and known, zero included. In a data source's
  // record an empty text counts as absent.
  std::optional<Value> GetOkExists(std::string_view key) const;
  // The value as stored, without zero-filling or defaults: null when unset, unknown until what
  // it depends on is known (in the provider's configuration during a plan, a setting taken from
  // a resource that is not applied yet).
  Value GetRaw(std::string_view key) const { return raw(key, false, "GetRaw"); }
  // The declared default of the top-level attribute key (Default, else DefaultFunc) in the
  // attribute's type; null when it has none. Fails for an unknown key, or as that default fails
  // when the configuration leaves the attribute out.
  sdk::core::Result<Value> GetDefault(std::string_view key) const;
  // Stores a top-level attribute, converted to its schema type (a float into an int attribute
  // truncates toward zero). Fails for an unknown key or a value that does not fit.
  sdk::core::Result<void> Set(std::string_view key, const Value& v);
  void SetId(std::string id);
  const std::string& Id() const { return id_; }
  // Whether the planned value differs from the prior one (null equals the zero value of a
  // primitive; an unknown planned value is a change).
  bool HasChange(std::string_view key) const;
  bool HasChanges(std::initializer_list<std::string_view> keys) const;
  // (prior, planned), each read as Get reads it.
  std::pair<Value, Value> GetChange(std::string_view key) const;
  // (prior, planned) as stored, without zero-filling: null and unknown stay what they are.
  std::pair<Value, Value> GetRawChange(std::string_view key) const;
  // True while the object has no prior state (a create).
  bool IsNewResource() const { return prior_.isNull(); }

  // Private state (see above). Import, read, plan and apply hand it on from call to call.
  std::optional<std::string> GetPrivate(std::string_view key) const;
  void SetPrivate(std::string key, std::string value);
  void RemovePrivate(std::string_view key);

  // ---- framework side
  // A record over `current` (an object of the schema's type, or null) with an optional prior
  // state for changes.
  ResourceData(std::shared_ptr<const SchemaMap> schema, Value current, Value prior = Value());
  // The same with the schema's object type (coreTypeOf(*schema)) as the caller keeps it.
  ResourceData(std::shared_ptr<const SchemaMap> schema, Type type, Value current,
               Value prior = Value());
  void markDataSource() { dataSource_ = true; }
  // The record as an object value, with "id" set from Id() and unknowns left as they are.
  Value state() const;
  // True when the callback stored this top-level key.
  bool wasSet(const std::string& key) const { return written_.count(key) != 0; }
  const std::shared_ptr<const SchemaMap>& schemaMap() const { return schema_; }
  // The uses of a key the schema does not declare, each as the call that made it
  // (`Get("nmae")`), in order, each once.
  const std::vector<std::string>& refusedKeys() const { return refused_; }
  // The fault each of those uses makes, in their order: "Get(\"nmae\") names no attribute of
  // its schema".
  std::vector<std::string> refusals() const;
  // Private state as Terraform sent it (a JSON object of texts; other bytes read as none) and
  // as it is to store it: the bytes it sent, unchanged, unless a callback changed an entry.
  void setPrivateData(std::string bytes);
  std::string privateData() const;

 private:
  Value raw(std::string_view key, bool prior, std::string_view caller) const;
  Value read(std::string_view key, bool prior, std::string_view caller) const;
  // The key resolved in the current (or prior) value; a key the schema lacks is recorded as
  // refused by caller.
  std::optional<std::pair<SchemaNode, Value>> resolve(std::string_view key, bool prior,
                                                      std::string_view caller) const;
  void refuse(std::string_view caller, std::string_view key) const;
  void refuse(std::string_view caller, std::string_view key, std::string_view why) const;

  std::shared_ptr<const SchemaMap> schema_;
  Type type_;  // the object type of schema_ as the framework keeps it; dynamic: state() makes it
  Value current_;
  Value prior_;
  ValueMap written_;  // top-level attributes stored by Set
  std::string id_;
  bool dataSource_ = false;
  std::string privateRaw_;                      // as received
  std::map<std::string, std::string> private_;  // its entries
  bool privateChanged_ = false;
  // Read accessors are const for the callbacks; what they refused is the framework's to report.
  mutable std::vector<std::string> refused_;
  mutable std::vector<std::string> refusals_;  // the fault of each, side by side
};

// The configuration of one object as Terraform sent it, before defaults: a top-level attribute
// is null when left out, unknown until what it refers to is known (at validation, a variable
// too). Unlike the planned value, an optional computed attribute left out is not unknown here.
// Over a schema, a key it does not declare reads null and is kept, as ResourceData keeps it.
class RawConfig {
 public:
  explicit RawConfig(Value config = Value(), std::shared_ptr<const SchemaMap> schema = nullptr)
      : config_(std::move(config)), schema_(std::move(schema)) {}
  Value Get(std::string_view key) const { return get(key, caller_); }
  const std::vector<std::string>& refusedKeys() const { return refused_; }
  const std::vector<std::string>& refusals() const { return refusals_; }

 private:
  friend class ResourceDiff;
  // caller: the accessor a refused use is named by.
  Value get(std::string_view key, std::string_view caller) const;

  Value config_;
  std::shared_ptr<const SchemaMap> schema_;
  std::string caller_ = "Get";  // how the provider's code reaches Get
  mutable std::vector<std::string> refused_;
  mutable std::vector<std::string> refusals_;
};

// The view of a planned change that CustomizeDiff receives. It changes nothing in the plan but
// the computed attributes it plans: known only after the apply, or known in part.
class ResourceDiff {
 public:
  // config: the configuration as Terraform sent it (null when not given).
  explicit ResourceDiff(ResourceData d, Value config = Value())
      : d_(std::move(d)), config_(std::move(config), d_.schemaMap()) {
    config_.caller_ = "GetRawConfig().Get";
  }
  const std::string& Id() const { return d_.Id(); }
  Value Get(std::string_view key) const { return d_.Get(key); }
  std::optional<Value> GetOk(std::string_view key) const { return d_.GetOk(key); }
  bool HasChange(std::string_view key) const { return d_.HasChange(key); }
  std::pair<Value, Value> GetChange(std::string_view key) const { return d_.GetChange(key); }
  std::pair<Value, Value> GetRawChange(std::string_view key) const { return d_.GetRawChange(key); }
  // The configuration as given (RawConfig), and its top-level attribute key.
  const RawConfig& GetRawConfig() const { return config_; }
  Value GetRawConfig(std::string_view key) const { return config_.get(key, "GetRawConfig"); }
  // The prior object's private state.
  std::optional<std::string> GetPrivate(std::string_view key) const { return d_.GetPrivate(key); }
  // What the plan's record and the configuration refused (ResourceData::refusedKeys).
  // A key the schema lacks given to SetNew, SetNewComputed, ForceNew or KeepInPlace is one too.
  std::vector<std::string> refusedKeys() const;
  std::vector<std::string> refusals() const;
  const std::shared_ptr<const SchemaMap>& schemaMap() const { return d_.schemaMap(); }

  // Plans the top-level computed attribute key as unknown ("known after apply"): for a value
  // the apply changes, since the plan would otherwise promise the prior one. Fails for a key
  // that is not a computed attribute of the schema.
  sdk::core::Result<void> SetNewComputed(std::string_view key);
  // Plans the top-level computed attribute key as v, converted to its type: for a value the
  // apply changes only in part. Unknown values inside v stay unknown, so a list can keep the
  // elements the apply leaves alone and hold unknown ones where it adds:
  //   diff.SetNew("nics", ValueList{prior[0], Value::unknown(Type::dynamic())});
  // On a plan that replaces the object the attribute is unknown, as every computed one is.
  // Fails as SetNewComputed does, or for a value the attribute's type cannot hold.
  sdk::core::Result<void> SetNew(std::string_view key, const Value& v);
  // Plans a replacement of the object for a change of the top-level attribute key, as if it
  // were marked ForceNew: for a change the update cannot make. Fails for a key that is not an
  // attribute of the schema.
  sdk::core::Result<void> ForceNew(std::string_view key);
  // Plans the change of the top-level attribute key in place although the schema marks it
  // ForceNew: for a value the prior state never held, which the apply only records. ForceNew
  // wins over it. Fails for a key that is not an attribute of the schema.
  sdk::core::Result<void> KeepInPlace(std::string_view key);
  // The attributes planned so far, each with its planned value (unknown for SetNewComputed).
  const std::map<std::string, Value>& newValues() const { return newValues_; }
  // The attributes ForceNew named, in the order it named them, each once.
  const std::vector<std::string>& forcedNew() const { return forcedNew_; }
  const std::vector<std::string>& keptInPlace() const { return keptInPlace_; }

 private:
  ResourceData d_;
  RawConfig config_;
  std::map<std::string, Value> newValues_;
  std::vector<std::string> forcedNew_;
  std::vector<std::string> keptInPlace_;
  std::vector<std::string> refused_;   // uses by the calls above of a key the schema lacks
  std::vector<std::string> refusals_;  // the fault of each, side by side

  void refuseUndeclared(std::string_view caller, std::string_view key);
};

}  // namespace sdk::schema
