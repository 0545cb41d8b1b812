// The DNS record resource: one record of a customer. The platform gives records no identifier
// of their own, so a record is found in the customer's list by domain name and type (and value,
// when one is configured), and the customer identifier serves as the resource ID; once found, it
// is known by the platform's spelling of its name and type, which no other record shares. Finding
// it asks for its domain name first (see findDNSRecord), so it costs the pages of what the search
// lists, however many records the customer holds.
#include <fmt/format.h>

#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/dns_record_pages.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "drelm/provider.h"
#include "sdk/core/format.h"
#include "swagger/generated/client/alpha/dns.h"

namespace drelm {

namespace alpha = api::client::alpha;

using sdk::schema::SchemaMap;

namespace {

// A record's value is free text (a TXT record's often holds "/"): it takes the rest of the
// identifier.
const ImportFormat& kImportFormat =
    declareImportFormat({"dns_record",
                         {idPart("customer_id"), attributePart("domain_name"),
                          attributePart("type"), optionalPart("value")},
                         true});
[[maybe_unused]] const ReadOperation& kRead =
    declareRead<alpha::GetCustomerDNSRecordsParams>("dns_record");
[[maybe_unused]] const LostCreateWay& kLostCreate =
    declareLostCreate("dns_record", LostCreate::look);

// The private state's keys of the record's name and type as the platform spells them, kept
// from the read that found the record: a platform may keep them in another spelling than the
// configuration's, and only that spelling names this record and no other.
constexpr const char* kPlatformName = "platform_domain_name";
constexpr const char* kPlatformType = "platform_type";
// Set when the create took its record in the spelling DNS servers keep, since no record spelled
// as configured was listed: that is this record where the platform keeps names so, and another
// one, listed by a page that lags, where it keeps them as given. Until a record spelled as
// configured turns up, each read and the delete look for one first.
constexpr const char* kSpellingUnsure = "platform_spelling_unsure";

using RecordField = std::optional<std::string> DNSRecord::*;

// What tells records of one name and type apart, as the platform lists them, each kept in the
// private state under "platform_" and its name: records that differ only in their data (CAA
// records of two tags, A records with and without an address) are other records.
struct DataKey {
  const char* key;
  RecordField field;
};
const DataKey kRecordData[] = {
    {"platform_value", &DNSRecord::Value},       {"platform_caa_domain", &DNSRecord::CaaDomain},
    {"platform_tag", &DNSRecord::Tag},           {"platform_flag", &DNSRecord::Flag},
    {"platform_priority", &DNSRecord::Priority}, {"platform_weight", &DNSRecord::Weight},
    {"platform_port", &DNSRecord::Port},         {"platform_service", &DNSRecord::Service},
    {"platform_protocol", &DNSRecord::Protocol},
};

// The data of a record type that the read never sets: the configuration that made the record
// gives it, and each of these forces a new record. Only the type's own fields are taken, since
// the platform lists the others too (as "0" or empty).
struct DataField {
  const char* key;
  RecordField field;
};
struct TypeData {
  const char* type;
  std::vector<DataField> texts;
  std::vector<DataField> numbers;
};
const TypeData kTypeData[] = {
    {"MX", {}, {{"priority", &DNSRecord::Priority}}},
    {"SRV",
     {{"service", &DNSRecord::Service}, {"protocol", &DNSRecord::Protocol}},
     {{"priority", &DNSRecord::Priority},
      {"weight", &DNSRecord::Weight},
      {"port", &DNSRecord::Port}}},
    {"CAA",
     {{"tag", &DNSRecord::Tag}, {"caa_domain", &DNSRecord::CaaDomain}},
     {{"flag", &DNSRecord::Flag}}},
};

// "CAA example.test (tag \"issue\", caa_domain \"ca.example\")", for texts.
std::string describe(const DNSRecord& r) {
  std::string data;
  for (const auto& [key, field] : kRecordData) {
    const auto& v = r.*field;
    if (!v || v->empty() || *v == "0") continue;
    data += fmt::format("{}{} {}", data.empty() ? "" : ", ", std::string_view(key).substr(9),
                        sdk::core::quote(*v));
  }
  return fmt::format("{} {}{}", r.Type.value_or(""), r.DomainName.value_or(""),
                     data.empty() ? "" : " (" + data + ")");
}

// What identifies the record within the customer's list.
struct RecordKey {
  std::string customerID;
  std::string domainName;
  std::string type;
  std::optional<std::string> value;  // only when configured
  // The platform's spelling, from the private state; none in a state written before it was kept.
  std::optional<std::string> platformName, platformType;
  bool spellingUnsure = false;
  // The record's data as the platform listed it (kRecordData's order), from the private state;
  // none in a state written before it was kept.
  std::optional<std::vector<std::string>> data;
  // The data the configuration gives that the record just made must hold, for the create's
  // read: the record found is the one made, not another of that name and type.
  std::vector<std::pair<RecordField, std::string>> made;

  static RecordKey of(const ResourceData& d) {
    RecordKey k{d.Get("customer_id").asString(), d.Get("domain_name").asString(),
                d.Get("type").asString(),        {},
                d.GetPrivate(kPlatformName),     d.GetPrivate(kPlatformType)};
    // Records of one name and type differ by value; without it, by the data kept.
    if (auto v = d.GetOk("value")) k.value = v->asString();
    if (!k.platformName || !k.platformType) k.platformName = k.platformType = std::nullopt;
    k.spellingUnsure = k.platformName && d.GetPrivate(kSpellingUnsure).has_value();
    if (k.platformName && d.GetPrivate(kRecordData[0].key)) {
      k.data.emplace();
      for (const auto& f : kRecordData) k.data->push_back(d.GetPrivate(f.key).value_or(""));
    }
    return k;
  }

  // The key of the record a create just made: of the configured data of its type too.
  static RecordKey ofCreated(const ResourceData& d) {
    RecordKey k = of(d);
    for (const auto& t : kTypeData) {
      if (!sameDNSType(k.type, t.type)) continue;
      for (const auto& [name, field] : t.texts) {
        if (auto v = d.GetOk(name)) k.made.emplace_back(field, v->asString());
      }
      for (const auto& [name, field] : t.numbers) {
        if (auto v = d.GetOkExists(name)) k.made.emplace_back(field, std::to_string(v->asInt()));
      }
    }
    return k;
  }

  bool holdsData(const DNSRecord& r) const {
    if (data) {
      for (size_t i = 0; i < std::size(kRecordData); ++i) {
        if ((r.*kRecordData[i].field).value_or("") != (*data)[i]) return false;
      }
    }
    for (const auto& [field, want] : made) {
      if ((r.*field).value_or("") != want) return false;
    }
    return true;
  }

  // The value the delete names the record by, narrowing it to the records that hold it: the
  // one the platform listed, else the configured one.
  std::optional<std::string> deleteValue() const {
    if (data && !(*data)[0].empty()) return (*data)[0];
    return value;
  }

  // Exact: the platform's spelling as kept, or without it the configuration's. Loose: the
  // configuration's name and type as DNS servers keep them, which is this record on a platform
  // that keeps them so and another one on a platform that keeps them as given. The value always
  // exactly. Any other spelling is another record: where a platform keeps names as given, this
  // one is spelled as configured, and where it keeps them as servers do, no record is spelled so.
  // With the data kept, a record that holds other data is another record; with the spelling
  // unsure, the configuration's is exact and the one kept loose.
  DNSMatch match(const DNSRecord& r) const {
    if (!r.DomainName || !r.Type || (value && r.Value != *value) || !holdsData(r))
      return DNSMatch::None;
    if (platformName) {
      if (*r.DomainName == *platformName && *r.Type == *platformType)
        return spellingUnsure ? DNSMatch::Loose : DNSMatch::Exact;
      if (spellingUnsure && *r.DomainName == domainName && *r.Type == type) return DNSMatch::Exact;
      return DNSMatch::None;
    }
    if (*r.DomainName == domainName && *r.Type == type) return DNSMatch::Exact;
    if ((*r.DomainName == domainName || *r.DomainName == serverDNSName(domainName)) &&
        (*r.Type == type || *r.Type == serverDNSType(type)))
      return DNSMatch::Loose;
    return DNSMatch::None;
  }

  // "DNS record A www.example.com", for texts.
  std::string what() const { return fmt::format("DNS record {} {}", type, domainName); }

  ImportHint importHint() const {
    return ImportHint{kImportFormat, {domainName, type, value.value_or("")}};
  }

  // How to import rec, which the platform spells otherwise than the configuration: an import
  // takes only the spelling it names, so the configuration names the platform's.
  std::string importAsListed(const DNSRecord& rec) const {
    std::string name = rec.DomainName.value_or(""), typ = rec.Type.value_or("");
    return fmt::format(
        "import it as the platform spells it, with domain_name = {} and type = {} in its "
        "configuration: {}",
        sdk::core::quote(name), sdk::core::quote(typ),
        importCommand(ImportHint{kImportFormat, {name, typ, value.value_or("")}}, customerID));
  }
};

// The customer's record that matches, asked for by its domain name (see findDNSRecord); its
// requests carry the calls' context, and stop ends it between them.
Result<std::optional<DNSFound>> lookUp(const Calls& calls, const Context& stop,
                                       const RecordKey& key) {
  return findDNSRecord(calls.ctx, stop, calls.client, key.customerID, key.domainName, key.what(),
                       [&](const DNSRecord& rec) { return key.match(rec); });
}

// A record matched only loosely where nothing says it is this one: a state written before the
// platform's spelling was kept. The import that names it settles it.
sdk::core::Error looseMatchError(const RecordKey& key, const DNSRecord& rec) {
  return sdk::core::Error(fmt::format(
      "{}: the platform holds no record spelled as configured, but holds {} {}, which is this "
      "record where the platform keeps names as DNS servers do and another one where it keeps "
      "them as given: which it is cannot be told; if it is this one, remove it from the state "
      "and {}",
      key.what(), rec.Type.value_or(""), rec.DomainName.value_or(""), key.importAsListed(rec)));
}

// Keeps the platform's spelling and, with data, its data of the record found for the delete and
// the next read.
void keepRecord(ResourceData& d, const DNSRecord& rec, bool spellingUnsure, bool data = true) {
  d.SetPrivate(kPlatformName, rec.DomainName.value_or(""));
  d.SetPrivate(kPlatformType, rec.Type.value_or(""));
  if (data) {
    for (const auto& [key, field] : kRecordData) d.SetPrivate(key, (rec.*field).value_or(""));
  }
  if (spellingUnsure) {
    d.SetPrivate(kSpellingUnsure, "true");
  } else {
    d.RemovePrivate(kSpellingUnsure);
  }
}

void forgetRecord(ResourceData& d) {
  d.RemovePrivate(kPlatformName);
  d.RemovePrivate(kPlatformType);
  d.RemovePrivate(kSpellingUnsure);
  for (const auto& f : kRecordData) d.RemovePrivate(f.key);
}

// Whether the record is there; sets the ID and keeps its spelling when it is. A loose match
// counts where the spelling kept is unsure, and for the create that just made the record only
// in the spelling DNS servers keep of its name and with the data it was made with: on a platform
// that keeps names so that is the record made, and in any other spelling it is another one.
Result<bool> readRecord(const Calls& calls, ResourceData& d, bool creating) {
  RecordKey key = creating ? RecordKey::ofCreated(d) : RecordKey::of(d);
  auto found = lookUp(calls, calls.ctx, key);
  if (!found) return fail(found.error());
  if (!*found) return false;
  const DNSRecord& rec = (*found)->record;
  bool unsure = false;
  if (!(*found)->exact) {
    if (creating &&
        (rec.DomainName != serverDNSName(key.domainName) || rec.Type != serverDNSType(key.type))) {
      return fail(fmt::format(
          "{}: created, but the platform lists no record spelled as configured; it lists {}, "
          "which is this record where the platform keeps names so and another one where it "
          "keeps them as given: which it is cannot be told; if it is this one, remove it from "
          "the state and {}",
          key.what(), describe(rec), key.importAsListed(rec)));
    }
    if (!creating && !key.spellingUnsure) return fail(looseMatchError(key, rec));
    unsure = true;
  }
  // A state kept without the record's data and configured without a value names any record of
  // its name and type: the first one listed need not be the one it was made as, so none is
  // taken for it.
  keepRecord(d, rec, unsure, creating || key.data || key.value);
  d.SetId(key.customerID);
  return true;
}

// The optional query values of the create, each sent only when present in the plan.
template <class T>
void setIfPresent(const ResourceData& d, std::string_view key, std::optional<T>& out) {
  auto v = d.GetOkExists(key);
  if (!v) return;
  if constexpr (std::is_same_v<T, std::string>) {
    out = v->asString();
  } else {
    out = v->asInt();
  }
}

// The record an import names (of that value when the identifier gives one, else the first of its
// name and type) fills the value and its type's data, and its spelling and data are kept: the
// import says it is this resource's. It names the record by its spelling: in another one, which
// may be another resource's, it is refused.
Result<void> fillRecordData(const Calls& calls, ResourceData& d) {
  RecordKey key = RecordKey::of(d);
  auto found = lookUp(calls, calls.ctx, key);
  if (!found) return fail(found.error());
  if (!*found) return {};  // the read reports it missing
  const DNSRecord& record = (*found)->record;
  if (!(*found)->exact) {
    return fail(fmt::format(
        "{}: the platform holds no record spelled so, but holds {}, which is another record "
        "where the platform keeps names as given, so it is not imported; if it is this one, {}",
        key.what(), describe(record), key.importAsListed(record)));
  }
  keepRecord(d, record, false);
  if (const auto& value = record.Value; !key.value && value && !value->empty()) {
    if (auto r = d.Set("value", *value); !r) return r;
  }
  for (const auto& data : kTypeData) {
    if (!sameDNSType(key.type, data.type)) continue;
    for (const auto& [k, field] : data.texts) {
      if (const auto& text = record.*field; text && !text->empty()) {
        if (auto r = d.Set(k, *text); !r) return r;
      }
    }
    for (const auto& [k, field] : data.numbers) {
      if (auto n = parseResourceID((record.*field).value_or(""))) {
        if (auto r = d.Set(k, *n); !r) return r;
      }
    }
  }
  return {};
}

Result<void> fillImportedRecord(const Context& ctx, ResourceData& d, const std::any& meta) {
  return withCalls(fillRecordData)(ctx, d, meta);
}

// The record a create whose answer was lost may have made (looked for on creating's context,
// ended between requests by stop), named by what it holds: the customer identifier it is
// imported under names every record.
Result<std::vector<Candidate>> recordCandidates(const Calls& creating, const Context& stop,
                                                const RecordKey& key) {
  auto found = lookUp(creating, stop, key);
  if (!found) return fail(found.error());
  if (!*found) return std::vector<Candidate>{};
  const DNSRecord& rec = (*found)->record;
  return std::vector<Candidate>{
      {key.customerID, 0,
       fmt::format("{} {} {}", rec.Type.value_or(""), rec.DomainName.value_or(""),
                   sdk::core::quote(rec.Value.value_or("")))}};
}

}  // namespace

// The refresh's read is also its existence check: a record that is not there is dropped from the
// state, so one lookup serves both.
Result<void> resourceDrelmDNSRecordRead(const Calls& calls, ResourceData& d) {
  auto found = readRecord(calls, d, false);
  if (!found) return fail(found.error());
  if (!*found) d.SetId("");
  return {};
}

Result<void> resourceDrelmDNSRecordCreate(const Calls& calls, ResourceData& d) {
  // A replacement's plan hands on the private state of the record it replaces.
  forgetRecord(d);
  RecordKey key = RecordKey::of(d);
  // The create call and each request of a look after a lost answer run to their ends whatever
  // Stop says; a Stop ends the pauses between the looks, and a look between its requests.
  Context createCtx = createContext(calls.ctx);
  Calls creating{createCtx, calls.client};
  alpha::AddCustomerDNSRecordParams p;
  p.CustomerID = key.customerID;
  p.Domain = key.domainName;
  p.Type = key.type;
  setIfPresent(d, "caa_domain", p.CaaDomain);
  setIfPresent(d, "service", p.Service);
  setIfPresent(d, "protocol", p.Protocol);
  setIfPresent(d, "tag", p.Tag);
  setIfPresent(d, "value", p.Value);
  setIfPresent(d, "weight", p.Weight);
  setIfPresent(d, "flag", p.Flag);
  setIfPresent(d, "port", p.Port);
  setIfPresent(d, "priority", p.Priority);
  std::string what = key.what();
  if (auto r = creating.call(p); !r) {
    // Records have no identifier of their own: the one with this domain, type and value is it,
    // and only a walk of the customer's pages could say whether it was there before the create.
    // So a record found after a lost answer is named, never taken.
    ImportHint hint = key.importHint();
    if (!outcomeUnknown(r.error())) {
      return fail(refusedAsExisting(what, hint, key.customerID, r.error(), [&] {
        auto found = lookUp(calls, calls.ctx, key);
        if (!found) return Result<bool>(fail(found.error()));
        return Result<bool>(found->has_value());
      }));
    }
    return fail(settleCreate(calls.ctx, what, hint, r.error(),
                             [&] { return recordCandidates(creating, calls.ctx, key); }));
  }
  auto id = createdID("DNS record", key.customerID);
  if (!id) return fail(id.error());
  // The record exists from here on: a failing read must not orphan it.
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(calls.ctx, what); !stopped) return stopped;
  // Absent right after the platform took it, the record is kept and the apply fails. Just made,
  // it is this resource's in whatever spelling the platform keeps.
  auto found = readRecord(calls, d, true);
  if (!found) return fail(found.error());
  if (!*found)
    return fail(fmt::format("domain name '{} -> {}' not found", key.domainName, key.type));
  return {};
}

namespace {

// The records that stand where the delete would name this one, when its name alone may name
// several (a record without a value: the delete takes every record of that name and type) or
// the spelling kept is unsure: which spelling is this record's, and whether it stands alone in
// it. Empty when this record is not there; a state without the data kept takes every record
// of its spelling and value for its own.
struct Standing {
  std::optional<DNSRecord> mine;
  bool mineExact = false;
  std::vector<DNSRecord> sameSpelling;  // mine and the others a delete by name and type takes
};

Result<Standing> standing(const Calls& calls, const RecordKey& key) {
  auto spelledAsKey = [&](const DNSRecord& r) {
    if (!r.DomainName || !r.Type) return false;
    const std::string& n = *r.DomainName;
    const std::string& t = *r.Type;
    return (n == key.domainName || n == serverDNSName(key.domainName) ||
            (key.platformName && n == *key.platformName)) &&
           (t == key.type || t == serverDNSType(key.type) ||
            (key.platformType && t == *key.platformType));
  };
  auto listed = findDNSRecords(calls.ctx, calls.ctx, calls.client, key.customerID, key.domainName,
                               key.what(), spelledAsKey);
  if (!listed) return fail(listed.error());
  Standing s;
  for (const DNSRecord& r : *listed) {
    DNSMatch m = key.match(r);
    if (m == DNSMatch::Exact && !s.mineExact) {
      s.mine = r;
      s.mineExact = true;
    } else if (m == DNSMatch::Loose && !s.mine) {
      s.mine = r;
    }
  }
  if (!s.mine) return s;
  for (const DNSRecord& r : *listed) {
    if (r.DomainName == s.mine->DomainName && r.Type == s.mine->Type) s.sameSpelling.push_back(r);
  }
  return s;
}

}  // namespace

Result<void> resourceDrelmDNSRecordDelete(const Calls& calls, ResourceData& d) {
  RecordKey key = RecordKey::of(d);
  alpha::DeleteCustomerDNSRecordParams p;
  p.CustomerID = key.customerID;
  // The platform's spelling names this record alone: a 404 to it says the record is gone.
  p.DomainName = key.platformName.value_or(key.domainName);
  p.RecordType = key.platformType.value_or(key.type);
  std::optional<std::string> value = key.deleteValue();
  if (value && !value->empty()) p.Value = *value;
  if (!p.Value || key.spellingUnsure) {
    auto s = standing(calls, key);
    if (!s) return fail(s.error());
    if (!s->mine) {
      // Gone: a delete by name and type alone would take the other records of that spelling.
      d.SetId("");
      return {};
    }
    if (!s->mineExact && !key.platformName) return fail(looseMatchError(key, *s->mine));
    if (!p.Value && s->sameSpelling.size() > 1) {
      std::string all;
      for (const DNSRecord& r : s->sameSpelling) {
        all += fmt::format("{}{}", all.empty() ? "" : "; ", describe(r));
      }
      return fail(fmt::format(
          "{}: the record has no value, and the platform's delete names a record without one by "
          "its name and type alone, which {} records share ({}): deleting this one ({}) would "
          "delete them all, so which to delete cannot be told, and none was deleted; delete "
          "this one outside Terraform, then remove it from the state (terraform state rm)",
          key.what(), s->sameSpelling.size(), all, describe(*s->mine)));
    }
    p.DomainName = s->mine->DomainName.value_or("");
    p.RecordType = s->mine->Type.value_or("");
  }
  auto r = calls.call(p);
  if (!r && isNotFound(r.error()) && !key.platformName && p.Value) {
    // A state written before the platform's spelling was kept: a record in another spelling
    // may be this one on a platform that deletes only as it spells names, or another
    // resource's, so it is never deleted in this one's place.
    auto found = lookUp(calls, calls.ctx, key);
    if (!found) return fail(found.error());
    if (*found && !(*found)->exact) return fail(looseMatchError(key, (*found)->record));
  }
  if (!r && !isNotFound(r.error())) return fail(r.error());
  d.SetId("");
  return {};
}

Resource resourceDrelmDNSRecord() {
  SchemaMap schema;
  int rank = 0;
  for (const char* k : {"customer_id", "type", "domain_name"}) {
    schema.emplace(
        k, Schema{.Type = TypeString, .Required = true, .ForceNew = true, .Immutable = ++rank});
  }
  for (const char* k : {"caa_domain", "nic_ip", "protocol", "service", "tag", "value"}) {
    schema.emplace(k, Schema{.Type = TypeString, .Optional = true, .ForceNew = true});
  }
  for (const char* k : {"flag", "port", "priority", "weight"}) {
    schema.emplace(k, Schema{.Type = TypeInt, .Optional = true, .ForceNew = true});
  }
  Resource definition{
      .Schema = std::move(schema),
      .Importer = newCompositeImporter(kImportFormat, fillImportedRecord),
      .CustomizeDiff = immutableAttributesGuard(),
  };
  return withCalls({resourceDrelmDNSRecordCreate, resourceDrelmDNSRecordRead, nullptr,
                    resourceDrelmDNSRecordDelete},
                   std::move(definition));
}

}  // namespace drelm
