// The DNS record resource: one record of a customer. The platform gives records no identifier
// of their own, so a record is found in the customer's list by domain name and type (and value,
// when one is configured), and the customer identifier serves as the resource ID; once found, it
// is known by the platform's spelling of its name and type, which no other record shares. Finding
// it asks for its domain name first (see findDNSRecord), so it costs the pages of what the search
// lists, however many records the customer holds.
#include <fmt/format.h>

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "drelm/api_call.h"
#include "drelm/client.h"
#include "drelm/create_outcome.h"
#include "drelm/dns_record_pages.h"
#include "drelm/guard.h"
#include "drelm/ids.h"
#include "drelm/import_state.h"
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

// The private state's keys of the record's name and type as the platform spells them, kept
// from the read that found the record: a platform may keep them in another spelling than the
// configuration's, and only that spelling names this record and no other.
constexpr const char* kPlatformName = "platform_domain_name";
constexpr const char* kPlatformType = "platform_type";

// What identifies the record within the customer's list.
struct RecordKey {
  std::string customerID;
  std::string domainName;
  std::string type;
  std::optional<std::string> value;  // only when configured
  // The platform's spelling, from the private state; none in a state written before it was kept.
  std::optional<std::string> platformName, platformType;

  static RecordKey of(const ResourceData& d) {
    RecordKey k{d.Get("customer_id").asString(), d.Get("domain_name").asString(),
                d.Get("type").asString(),        {},
                d.GetPrivate(kPlatformName),     d.GetPrivate(kPlatformType)};
    // Records of one name and type differ by value; without it any of them would do.
    if (auto v = d.GetOk("value")) k.value = v->asString();
    if (!k.platformName || !k.platformType) k.platformName = k.platformType = std::nullopt;
    return k;
  }

  // Exact: the platform's spelling as kept, or without it the configuration's. Loose: the
  // configuration's name and type as DNS servers keep them, which is this record on a platform
  // that keeps them so and another one on a platform that keeps them as given. The value always
  // exactly. Any other spelling is another record: where a platform keeps names as given, this
  // one is spelled as configured, and where it keeps them as servers do, no record is spelled so.
  DNSMatch match(const DNSRecord& r) const {
    if (!r.DomainName || !r.Type || (value && r.Value != *value)) return DNSMatch::None;
    if (platformName) {
      return *r.DomainName == *platformName && *r.Type == *platformType ? DNSMatch::Exact
                                                                        : DNSMatch::None;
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
      "and import it again: {}",
      key.what(), rec.Type.value_or(""), rec.DomainName.value_or(""),
      importCommand(key.importHint(), key.customerID)));
}

// Keeps the platform's spelling of the record found for the delete and the next read.
void keepSpelling(ResourceData& d, const DNSRecord& rec) {
  d.SetPrivate(kPlatformName, rec.DomainName.value_or(""));
  d.SetPrivate(kPlatformType, rec.Type.value_or(""));
}

// Whether the record is there; sets the ID and keeps its spelling when it is. A loose match
// counts only where takeLoose says the record is this resource's whatever its spelling (the
// create that just made it, an import that names it).
Result<bool> readRecord(const Calls& calls, ResourceData& d, bool takeLoose) {
  RecordKey key = RecordKey::of(d);
  auto found = lookUp(calls, calls.ctx, key);
  if (!found) return fail(found.error());
  if (!*found) return false;
  if (!(*found)->exact && !takeLoose) return fail(looseMatchError(key, (*found)->record));
  keepSpelling(d, (*found)->record);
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

// The data of a record type that the read never sets: the configuration that made the record
// gives it, and each of these forces a new record. Only the type's own fields are taken, since
// the platform lists the others too (as "0" or empty).
using RecordField = std::optional<std::string> DNSRecord::*;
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

// The record an import names (of that value when the identifier gives one, else the first of its
// name and type) fills the value and its type's data, and its spelling is kept: the import says
// it is this resource's.
Result<void> fillRecordData(const Calls& calls, ResourceData& d) {
  RecordKey key = RecordKey::of(d);
  auto found = lookUp(calls, calls.ctx, key);
  if (!found) return fail(found.error());
  if (!*found) return {};  // the read reports it missing
  const DNSRecord& record = (*found)->record;
  keepSpelling(d, record);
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
  d.RemovePrivate(kPlatformName);
  d.RemovePrivate(kPlatformType);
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

Result<void> resourceDrelmDNSRecordDelete(const Calls& calls, ResourceData& d) {
  RecordKey key = RecordKey::of(d);
  alpha::DeleteCustomerDNSRecordParams p;
  p.CustomerID = key.customerID;
  // The platform's spelling names this record alone: a 404 to it says the record is gone.
  p.DomainName = key.platformName.value_or(key.domainName);
  p.RecordType = key.platformType.value_or(key.type);
  if (auto v = d.GetOkExists("value")) p.Value = v->asString();
  auto r = calls.call(p);
  if (!r && isNotFound(r.error()) && !key.platformName) {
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
  for (const char* k : {"customer_id", "type", "domain_name"}) {
    schema.emplace(k, Schema{.Type = TypeString, .Required = true, .ForceNew = true});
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
      .CustomizeDiff = immutableAttributesGuard({"customer_id", "type", "domain_name"}),
  };
  return withCalls({resourceDrelmDNSRecordCreate, resourceDrelmDNSRecordRead, nullptr,
                    resourceDrelmDNSRecordDelete},
                   std::move(definition));
}

}  // namespace drelm
