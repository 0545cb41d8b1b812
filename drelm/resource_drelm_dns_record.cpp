// The DNS record resource: one record of a customer. The platform gives records no identifier
// of their own, so a record is found in the customer's list by domain name and type (and value,
// when one is configured), and the customer identifier serves as the resource ID. Finding it
// asks for its domain name first (see findDNSRecord), so it costs the pages of what the search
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
                         {{componentID, "customer_id", TypeString},
                          {componentAttribute, "domain_name", TypeString},
                          {componentAttribute, "type", TypeString},
                          {componentOptional, "value", TypeString}},
                         true});

// What identifies the record within the customer's list.
struct RecordKey {
  std::string customerID;
  std::string domainName;
  std::string type;
  std::optional<std::string> value;  // only when configured

  static RecordKey of(const ResourceData& d) {
    RecordKey k{d.Get("customer_id").asString(),
                d.Get("domain_name").asString(),
                d.Get("type").asString(),
                {}};
    // Records of one name and type differ by value; without it any of them would do.
    if (auto v = d.GetOk("value")) k.value = v->asString();
    return k;
  }

  // Names and types as DNS compares them, so that a platform that keeps them in another case,
  // or without the root's dot, still holds the record; the value exactly.
  bool matches(const DNSRecord& r) const {
    if (!r.DomainName || !sameDNSName(*r.DomainName, domainName)) return false;
    if (!r.Type || !sameDNSType(*r.Type, type)) return false;
    return !value || r.Value == *value;
  }

  // "DNS record A www.example.com", for texts.
  std::string what() const { return fmt::format("DNS record {} {}", type, domainName); }
};

// The customer's first record that matches, asked for by its domain name (see findDNSRecord);
// its requests carry the calls' context, and stop ends it between them.
Result<std::optional<DNSRecord>> lookUp(const Calls& calls, const Context& stop,
                                        const RecordKey& key) {
  return findDNSRecord(calls.ctx, stop, calls.client, key.customerID, key.domainName, key.what(),
                       [&](const DNSRecord& rec) { return key.matches(rec); });
}

// Whether the record is there; sets the ID when it is.
Result<bool> readRecord(const Calls& calls, ResourceData& d) {
  RecordKey key = RecordKey::of(d);
  auto found = lookUp(calls, calls.ctx, key);
  if (!found) return fail(found.error());
  if (!*found) return false;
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
// name and type) fills the value and its type's data.
Result<void> fillRecordData(const Calls& calls, ResourceData& d) {
  RecordKey key = RecordKey::of(d);
  auto record = lookUp(calls, calls.ctx, key);
  if (!record) return fail(record.error());
  if (!*record) return {};  // the read reports it missing
  if (const auto& value = (*record)->Value; !key.value && value && !value->empty()) {
    if (auto r = d.Set("value", *value); !r) return r;
  }
  for (const auto& data : kTypeData) {
    if (!sameDNSType(key.type, data.type)) continue;
    for (const auto& [k, field] : data.texts) {
      if (const auto& text = (**record).*field; text && !text->empty()) {
        if (auto r = d.Set(k, *text); !r) return r;
      }
    }
    for (const auto& [k, field] : data.numbers) {
      if (auto n = parseResourceID(((**record).*field).value_or(""))) {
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
  const DNSRecord& rec = **found;
  return std::vector<Candidate>{
      {key.customerID, 0,
       fmt::format("{} {} {}", rec.Type.value_or(""), rec.DomainName.value_or(""),
                   sdk::core::quote(rec.Value.value_or("")))}};
}

}  // namespace

// The refresh's read is also its existence check: a record that is not there is dropped from the
// state, so one lookup serves both.
Result<void> resourceDrelmDNSRecordRead(const Calls& calls, ResourceData& d) {
  auto found = readRecord(calls, d);
  if (!found) return fail(found.error());
  if (!*found) d.SetId("");
  return {};
}

Result<void> resourceDrelmDNSRecordCreate(const Calls& calls, ResourceData& d) {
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
    std::string value = d.Get("value").asString();
    ImportHint hint{kImportFormat, {key.domainName, key.type, value}};
    return fail(settleCreate(calls.ctx, what, hint, r.error(),
                             [&] { return recordCandidates(creating, calls.ctx, key); }));
  }
  auto id = createdID("DNS record", key.customerID);
  if (!id) return fail(id.error());
  // The record exists from here on: a failing read must not orphan it.
  d.SetId(*id);
  if (auto stopped = stopAfterCreate(calls.ctx, what); !stopped) return stopped;
  // Absent right after the platform took it, the record is kept and the apply fails.
  auto found = readRecord(calls, d);
  if (!found) return fail(found.error());
  if (!*found)
    return fail(fmt::format("domain name '{} -> {}' not found", key.domainName, key.type));
  return {};
}

Result<void> resourceDrelmDNSRecordDelete(const Calls& calls, ResourceData& d) {
  alpha::DeleteCustomerDNSRecordParams p;
  p.CustomerID = d.Get("customer_id").asString();
  p.DomainName = d.Get("domain_name").asString();
  p.RecordType = d.Get("type").asString();
  if (auto v = d.GetOkExists("value")) p.Value = v->asString();
  auto r = calls.call(p);
  if (!r && isNotFound(r.error())) {
    // The state keeps the configuration's spelling of the name, which a platform that keeps
    // names in another case and matches deletes exactly does not know: before the record
    // counts as gone, it is looked for as DNS compares names, and deleted as the platform
    // spells it. Only a delete answered 404 pays for that look.
    RecordKey key = RecordKey::of(d);
    auto found = lookUp(calls, calls.ctx, key);
    if (!found) return fail(found.error());
    if (*found && ((*found)->DomainName != p.DomainName || (*found)->Type != p.RecordType)) {
      p.DomainName = (*found)->DomainName.value_or(p.DomainName);
      p.RecordType = (*found)->Type.value_or(p.RecordType);
      r = calls.call(p);
    }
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
  return Resource{
      .Schema = std::move(schema),
      .Create = withCalls(resourceDrelmDNSRecordCreate),
      .Read = withCalls(resourceDrelmDNSRecordRead),
      .Delete = withCalls(resourceDrelmDNSRecordDelete),
      .Importer = newCompositeImporter(kImportFormat, fillImportedRecord),
      .CustomizeDiff = immutableAttributesGuard({"customer_id", "type", "domain_name"}),
  };
}

}  // namespace drelm
