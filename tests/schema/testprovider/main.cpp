// A provider for the framework's end-to-end tests: one managed resource whose objects live in
// memory, and data sources. Built only for tests.
#include <fmt/format.h>

#include <atomic>
#include <mutex>

#include "sdk/plugin/serve.h"
#include "sdk/schema/grpc_provider.h"

namespace {

using namespace sdk::schema;
using sdk::core::fail;
using sdk::core::Result;

// The objects of schematest_thing; guarded by mu.
struct Store {
  std::mutex mu;
  // Keyed by the ID that thingCreate makes up, such as "thing-1". Each value holds the attributes
  // in kThingKeys.
  std::map<std::string, ValueMap> objects;
  // Atomic because thingCreate takes a serial before it locks mu. Starting at 1 makes the first
  // object "thing-1".
  std::atomic<int64_t> nextSerial{1};
};

// What configuring the provider yields. It travels to the resource and data source functions as a
// shared_ptr<Meta> inside std::any, and metaOf unpacks it there.
struct Meta {
  std::shared_ptr<Store> store;
  std::string token;
  int64_t timeout = 0;
};

// Terraform configures the provider before anything else; a stray call sees an empty store.
const Meta& metaOf(const std::any& meta) {
  static const Meta unconfigured{std::make_shared<Store>(), "", 0};
  // The pointer form of any_cast gives null instead of throwing when the any is empty or holds
  // another type. The type must match exactly what ConfigureContextFunc returns, a
  // shared_ptr<Meta>; storing a plain Meta there would send every call to the unconfigured store.
  auto* m = std::any_cast<std::shared_ptr<Meta>>(&meta);
  return m != nullptr ? **m : unconfigured;
}

// The attributes that are kept in the store and read back from it. An attribute added to the
// schema must be listed here too, or thingCreate won't save it and thingRead won't refresh it.
// fail_after_create is left out: it only steers thingCreate.
const std::vector<std::string> kThingKeys = {"name",   "size",  "zone", "tags",
                                             "serial", "label", "disk"};

// Refreshes the record from the store. A missing object is no error: the ID is cleared, which is
// how a Terraform provider reports that an object is gone.
Result<void> thingRead(const Context&, ResourceData& d, const std::any& meta) {
  auto& st = *metaOf(meta).store;
  ValueMap obj;
  {
    std::lock_guard l(st.mu);
    auto it = st.objects.find(d.Id());
    if (it == st.objects.end()) {
      d.SetId("");
      return {};
    }
    // Copied so that the lock is released before the record is filled. It also means obj[k] below
    // can add an empty value for a missing key without touching the stored object.
    obj = it->second;
  }
  for (const auto& k : kThingKeys) {
    if (auto r = d.Set(k, obj[k]); !r) return r;
  }
  return {};
}

ValueMap thingFromRecord(const ResourceData& d) {
  ValueMap obj;
  for (const auto& k : kThingKeys) obj[k] = d.Get(k);
  return obj;
}

// Stores a new object, filling in what the configuration left open, then reads it back into the
// record.
Result<void> thingCreate(const Context& ctx, ResourceData& d, const std::any& meta) {
  auto& st = *metaOf(meta).store;
  int64_t serial = st.nextSerial++;
  std::string id = fmt::format("thing-{}", serial);
  ValueMap obj = thingFromRecord(d);
  obj["serial"] = serial;
  // Empty counts as not given, so an explicit "" is replaced as well. A thing named "web" gets
  // "label-web".
  if (obj["label"].asString().empty())
    obj["label"] = fmt::format("label-{}", d.Get("name").asString());
  // asMap's result is copied into m, so the blocks are collected in a new list that then replaces
  // the one in obj. A disk with size 10 and no kind is stored with kind "standard".
  ValueList disks;
  for (const auto& disk : d.Get("disk").asList()) {
    ValueMap m = disk.asMap();
    if (m["kind"].asString().empty()) m["kind"] = "standard";
    disks.push_back(m);
  }
  obj["disk"] = disks;
  {
    std::lock_guard l(st.mu);
    st.objects[id] = obj;
  }
  // The ID is set before the requested failure, so the record that comes back with the error still
  // names the object that is already in the store.
  d.SetId(id);
  if (d.Get("fail_after_create").asBool()) return fail("create failed after the object was made");
  // Reading back brings the serial, the label and the disk kinds chosen here into the record.
  return thingRead(ctx, d, meta);
}

Result<void> thingUpdate(const Context& ctx, ResourceData& d, const std::any& meta) {
  auto& st = *metaOf(meta).store;
  {
    std::lock_guard l(st.mu);
    auto it = st.objects.find(d.Id());
    // Unlike thingRead, an update can't go on without its object, so a missing one is an error
    // here.
    if (it == st.objects.end()) return fail(fmt::format("object {} is gone", d.Id()));
    // zone is absent because its ForceNew replaces the object instead of updating it, and serial
    // because only thingCreate assigns it. The disks need their kind filled in and are handled
    // below.
    for (const auto& k : {"name", "size", "tags", "label"}) {
      if (d.HasChange(k)) it->second[k] = d.Get(k);
    }
    if (d.HasChange("disk")) {
      ValueList disks;
      for (const auto& disk : d.Get("disk").asList()) {
        ValueMap m = disk.asMap();
        if (m["kind"].asString().empty()) m["kind"] = "standard";
        disks.push_back(m);
      }
      it->second["disk"] = disks;
    }
  }
  // thingRead locks mu itself and std::mutex is not recursive, so the block above has to end
  // first.
  return thingRead(ctx, d, meta);
}

Result<void> thingDelete(const Context&, ResourceData& d, const std::any& meta) {
  auto& st = *metaOf(meta).store;
  std::lock_guard l(st.mu);
  // Erasing an ID that isn't there does nothing, so deleting an object that is already gone
  // succeeds.
  st.objects.erase(d.Id());
  return {};
}

Result<bool> thingExists(const Context&, ResourceData& d, const std::any& meta) {
  auto& st = *metaOf(meta).store;
  std::lock_guard l(st.mu);
  return st.objects.count(d.Id()) != 0;
}

Result<std::vector<ResourceData>> thingImport(const Context&, ResourceData& d, const std::any&) {
  // "zone/id"
  std::string text = d.Id();
  // Splits at the first slash: "eu/thing-3" gives zone "eu" and ID "thing-3", while "a/b/c" gives
  // zone "a" and ID "b/c".
  auto slash = text.find('/');
  if (slash == std::string::npos)
    return fail(fmt::format("unexpected import ID {}, expected format: <zone>/<id>", text));
  if (auto r = d.Set("zone", text.substr(0, slash)); !r) return fail(r.error());
  d.SetId(text.substr(slash + 1));
  // Only the zone and the ID are filled in, and the store isn't asked whether the object exists.
  // The other attributes have to come from a later thingRead.
  return std::vector<ResourceData>{d};
}

Resource thingResource() {
  return Resource{
      .Schema =
          {
              {"name", {.Type = TypeString, .Required = true}},
              {"size", {.Type = TypeInt, .Optional = true}},
              {"zone", {.Type = TypeString, .Required = true, .ForceNew = true}},
              {"tags", {.Type = TypeMap, .Optional = true, .Elem = Schema{.Type = TypeString}}},
              {"serial", {.Type = TypeInt, .Computed = true}},
              {"label", {.Type = TypeString, .Optional = true, .Computed = true}},
              {"fail_after_create", {.Type = TypeBool, .Optional = true}},
              {"disk",
               {.Type = TypeList,
                .Optional = true,
                .Elem =
                    Resource{
                        .Schema = {{"size", {.Type = TypeInt, .Required = true}},
                                   {"kind",
                                    {.Type = TypeString, .Optional = true, .Computed = true}}}},
                .MaxItems = 2}},
          },
      .Create = thingCreate,
      .Read = thingRead,
      .Update = thingUpdate,
      .Delete = thingDelete,
      .Exists = thingExists,
      .Importer = ResourceImporter{.StateContext = thingImport},
      .CustomizeDiff = [](const Context&, const ResourceDiff& diff,
                          const std::any&) -> Result<void> {
        // Runs on the planned values, so the name is refused before thingCreate or thingUpdate is
        // reached.
        if (diff.Get("name").asString() == "forbidden")
          return fail("name \"forbidden\" is not allowed");
        return {};
      },
  };
}

// Builds its answers from the arguments and the provider's configuration, without touching the
// store. never_set is declared but not assigned by Read.
Resource lookupDataSource() {
  return Resource{
      .Schema =
          {
              {"customer_id", {.Type = TypeString, .Required = true}},
              {"name", {.Type = TypeString, .Optional = true, .ConflictsWith = {"vm_id"}}},
              {"vm_id", {.Type = TypeInt, .Optional = true, .ConflictsWith = {"name"}}},
              {"label", {.Type = TypeString, .Computed = true}},
              {"never_set", {.Type = TypeString, .Computed = true}},
              {"configured_timeout", {.Type = TypeInt, .Computed = true}},
              {"found_by", {.Type = TypeString, .Computed = true}},
              {"accounts",
               {.Type = TypeList,
                .Computed = true,
                .Elem =
                    Resource{
                        .Schema = {{"login", {.Type = TypeString, .Computed = true}},
                                   {"password",
                                    {.Type = TypeString, .Computed = true, .Sensitive = true}}}}}},
              {"entities",
               {.Type = TypeList,
                .Computed = true,
                .Elem = Resource{.Schema = {{"name", {.Type = TypeString, .Computed = true}},
                                            {"size", {.Type = TypeInt, .Computed = true}},
                                            {"ratio", {.Type = TypeFloat, .Computed = true}}}}}},
          },
      .Read = [](const Context&, ResourceData& d, const std::any& meta) -> Result<void> {
        std::string customer = d.Get("customer_id").asString();
        if (customer == "fail") return fail("lookup failed for customer \"fail\"");
        auto byId = d.GetOkExists("vm_id");
        auto byName = d.GetOkExists("name");
        // ConflictsWith only rules out giving both, so giving neither has to be caught here.
        if (!byId && !byName) return fail("either \"name\" or \"vm_id\" should be given");
        d.SetId(fmt::format("lookup-{}", customer));
        std::string foundBy = byId ? fmt::format("vm_id={}", byId->asString())
                                   : fmt::format("name={}", byName->asString());
        // The whole list is built first, so every Set runs even if an earlier one fails; the loop
        // then returns the first error. The entities don't match their schema exactly: 1.9 goes to
        // an int, 1 to a float, and the second block has only a name.
        for (auto r :
             {d.Set("label", fmt::format("label of {}", customer)), d.Set("found_by", foundBy),
              d.Set("configured_timeout", metaOf(meta).timeout),
              d.Set("accounts", ValueList{ValueMap{{"login", "root"}, {"password", "s3cr3t-pw"}}}),
              d.Set("entities", ValueList{ValueMap{{"name", "a"}, {"size", 1.9}, {"ratio", 1}},
                                          ValueMap{{"name", "b"}}})}) {
          if (!r) return r;
        }
        return {};
      },
  };
}

// Reading it removes an object of schematest_thing behind Terraform's back.
Resource forgetDataSource() {
  return Resource{
      .Schema = {{"key", {.Type = TypeString, .Required = true}}},
      .Read = [](const Context&, ResourceData& d, const std::any& meta) -> Result<void> {
        auto& st = *metaOf(meta).store;
        std::lock_guard l(st.mu);
        // The key is the object's ID, such as "thing-1", not its name. An unknown key is ignored.
        st.objects.erase(d.Get("key").asString());
        d.SetId(d.Get("key").asString());
        return {};
      },
  };
}

std::shared_ptr<Provider> makeProvider() {
  // One store per provider, captured by the configure function below: configuring the same
  // provider again keeps its objects, while another makeProvider call starts empty.
  auto store = std::make_shared<Store>();
  auto p = std::make_shared<Provider>();
  p->Schema = {
      {"token",
       {.Type = TypeString,
        .Required = true,
        .DefaultFunc = EnvDefaultFunc("SCHEMATEST_TOKEN"),
        .Sensitive = true}},
      {"timeout",
       {.Type = TypeInt,
        .Optional = true,
        .DefaultFunc = EnvDefaultFunc("SCHEMATEST_TIMEOUT", 120)}},
  };
  p->ResourcesMap["schematest_thing"] = thingResource();
  p->DataSourcesMap["schematest_lookup"] = lookupDataSource();
  p->DataSourcesMap["schematest_forget"] = forgetDataSource();
  p->ConfigureContextFunc = [store](const Context& ctx,
                                    ResourceData& d) -> std::pair<std::any, Diagnostics> {
    std::string token = d.Get("token").asString();
    // The message gives only the token's length, here 3, because the token is marked Sensitive.
    if (token == "bad")
      return {std::any(), diag::errorf("invalid token: {} characters", token.size())};
    // Turns a missing stop context into a configure error, so that a test run shows it.
    if (!StopContext(ctx))
      return {std::any(), diag::errorf("configure context carries no stop context")};
    auto m = std::make_shared<Meta>();
    m->store = store;
    m->token = token;
    m->timeout = d.Get("timeout").asInt();
    return {m, {}};
  };
  return p;
}

}  // namespace

int main() {
  sdk::plugin::ServeOptions options;
  options.factory = [] { return newProviderServer(makeProvider()); };
  return sdk::plugin::serve(options);
}
