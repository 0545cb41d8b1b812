// The framework behind the plugin seam, driven with encoded requests as the host hands them on.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "sdk/schema/codec.h"
#include "sdk/schema/grpc_provider.h"
#include "sdk/schema/internal.h"
#include "test_env.h"

namespace {

using namespace sdk::schema;
namespace pl = sdk::protocol;
using sdk::core::fail;
using sdk::core::Result;

// The callbacks capture this record by shared_ptr, so it lives as long as they do. A test reads it
// after a request to learn which callbacks ran, and writes to it to steer them.
struct Calls {
  std::atomic<int> create{0}, update{0}, read{0}, del{0}, exists{0};
  // The answer Exists gives for a thing. A test clears it to make the object vanish without
  // touching the state it sends.
  std::atomic<bool> exist{true};
  // The id that the last plan customisation of a "thing" saw: empty for a create, the prior id
  // otherwise. A test can put a marker here first, and finding it unchanged afterwards proves that
  // the customisation did not run.
  std::string lastGuardId;
  // Optional, so that a private state without an "origin" entry differs from one whose entry is
  // empty.
  std::optional<std::string> lastGuardOrigin;
};

// Each attribute stands for one planning case: zone forces a replacement, size has a default,
// serial is the provider's alone, label may be given or computed, and disk is a block that needs
// one or two elements. The secrets list is computed only, which makes it an attribute on the wire
// where disk is a block. Changing a mark here changes what several tests expect.
SchemaMap thingSchema() {
  return {
      {"name", {.Type = TypeString, .Required = true}},
      {"zone", {.Type = TypeString, .Required = true, .ForceNew = true}},
      {"size", {.Type = TypeInt, .Optional = true, .Default = 5}},
      {"flag", {.Type = TypeBool, .Optional = true}},
      {"serial", {.Type = TypeInt, .Computed = true}},
      {"label", {.Type = TypeString, .Optional = true, .Computed = true}},
      {"disk",
       {.Type = TypeList,
        .Optional = true,
        .Elem = Resource{.Schema = {{"size", {.Type = TypeInt, .Required = true}},
                                    {"kind",
                                     {.Type = TypeString, .Optional = true, .Computed = true}}}},
        .MaxItems = 2,
        .MinItems = 1}},
      {"secrets",
       {.Type = TypeList,
        .Computed = true,
        .Elem = Resource{.Schema = {{"password",
                                     {.Type = TypeString, .Computed = true, .Sensitive = true}}}}}},
  };
}

// Builds the provider that the whole suite drives. The callbacks of "thing" choose their behaviour
// by the configured name: "half" fails midway through the create, "sticky" refuses the delete, and
// a name that matches no branch succeeds throughout. A test thus picks a path through its
// configuration alone, and a new special name must not collide with one already used.
std::shared_ptr<Provider> testProvider(std::shared_ptr<Calls> calls) {
  auto p = std::make_shared<Provider>();
  // Both defaults come from the environment when they are asked for. With its variable unset,
  // token falls back to null and counts as missing, while count falls back to 7.
  p->Schema = {
      {"token",
       {.Type = TypeString,
        .Required = true,
        .DefaultFunc = EnvDefaultFunc("SCHEMA_TEST_TOKEN_VAR")}},
      {"count",
       {.Type = TypeInt,
        .Optional = true,
        .DefaultFunc = EnvDefaultFunc("SCHEMA_TEST_COUNT_VAR", 7)}},
  };
  // The returned meta pairs the configured count with the stop context, so a later callback can
  // show that both reached it.
  p->ConfigureContextFunc = [](const Context& ctx,
                               ResourceData& d) -> std::pair<std::any, Diagnostics> {
    if (d.Get("token").asString() == "bad") return {std::any(), diag::errorf("invalid token")};
    // The stop context can only be taken from the context of a framework call, so it is fetched
    // here and kept in the meta, where it outlives this call.
    auto stop = StopContext(ctx);
    return {
        std::make_shared<std::pair<int64_t, std::optional<Context>>>(d.Get("count").asInt(), stop),
        {}};
  };
  p->ResourcesMap["thing"] = Resource{
      .Schema = thingSchema(),
      .Create = [calls](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        ++calls->create;
        // Fails before SetId, so the record has no id and the apply must answer with a null state.
        if (d.Get("name").asString() == "no-id") return fail("refused");
        // The id is set ahead of the steps that can fail. From here on an error leaves an object
        // to be recorded, as "half" shows.
        d.SetId("id-1");
        // The null it reads is dropped and the create goes on to succeed. Only the framework's
        // record of the refused key can reveal the mistake.
        if (d.Get("name").asString() == "misspelt") (void)d.Get("nmae");
        // Set converts to the attribute's integer type by cutting the fraction off, so 1.9 is
        // stored as 1.
        if (auto r = d.Set("serial", 1.9); !r) return r;
        // Comes after serial is written, so the state kept from the failed create must hold serial
        // 1.
        if (d.Get("name").asString() == "half") return fail("half done");
        return d.Set("secrets", ValueList{ValueMap{{"password", "pw"}}});
      },
      .Read = [calls](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        ++calls->read;
        // Clearing the id in a read reports the object as gone, and the answer is then a null
        // state.
        if (d.Get("name").asString() == "vanish") d.SetId("");
        // The path is right down to the block's element and wrong only in its last step, so the
        // check has to follow nested schemas.
        if (d.Get("name").asString() == "misspelt") (void)d.HasChange("disk.0.sise");
        // Makes both mistakes in one call: a key the schema lacks and an error of the callback's
        // own.
        if (d.Get("name").asString() == "misspelt-down") {
          (void)d.Get("nmae");
          return fail("platform unavailable");
        }
        return {};
      },
      .Update = [calls](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        ++calls->update;
        // HasChange compares the planned name with the prior one, so this fails any update whose
        // record did not receive both states.
        if (!d.HasChange("name")) return fail("update without a change");
        (void)d.Set("label", "updated");
        // Fails after label was written, so a test can tell the record's state from the prior one,
        // whose label is null.
        if (d.Get("name").asString() == "fail-update") return fail("update failed");
        return {};
      },
      .Delete = [calls](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        ++calls->del;
        if (d.Get("name").asString() == "sticky") return fail("cannot delete");
        // The delete itself succeeds, so the refused key may only add a warning and must not bring
        // the object back.
        if (d.Get("name").asString() == "misspelt") (void)d.GetOk("nmae");
        return {};
      },
      .Exists = [calls](const Context&, ResourceData& d, const std::any&) -> Result<bool> {
        ++calls->exists;
        if (d.Get("name").asString() == "broken") return fail("lookup failed");
        return calls->exist.load();
      },
      .CustomizeDiff = [calls](const Context&, ResourceDiff& diff,
                               const std::any&) -> Result<void> {
        // Recorded before any branch can return, so a plan that is refused still leaves the id it
        // was asked about.
        calls->lastGuardId = diff.Id();
        // Stands before the label check so that one plan can carry both the refused key and the
        // callback's own error.
        if (diff.Get("name").asString() == "misspelt-plan") (void)diff.GetChange("zome");
        // An empty id means a create. There an unset label is planned as unknown, which HasChange
        // reports as a change, so without the id test every such create would be refused.
        if (!diff.Id().empty() && diff.HasChange("label"))
          return fail("cannot change \"label\" value on existing resource");
        // A rename renumbers the thing; a misnamed key is the provider's mistake.
        if (!diff.Id().empty() && diff.Get("name").asString() == "renumbered")
          return diff.SetNewComputed("serial");
        // The key is declared but not computed, so only the call's own error results and no
        // refused key is recorded.
        if (diff.Get("name").asString() == "misnamed") return diff.SetNewComputed("name");
        // A rotation keeps the first secret and adds one that only the apply knows.
        if (!diff.Id().empty() && diff.Get("name").asString() == "rotated") {
          // The first of the GetChange pair is the prior value. at(0) throws on an empty list, so
          // the prior state must hold a secret; Create always writes one when it succeeds.
          return diff.SetNew("secrets", ValueList{diff.GetChange("secrets").first.asList().at(0),
                                                  Value::unknown(Type::dynamic())});
        }
        // A text where a list is declared, to show that SetNew checks the value against the
        // schema.
        if (diff.Get("name").asString() == "mistyped") return diff.SetNew("secrets", "pw");
        // A name the update cannot give makes the thing anew; zone is ForceNew already.
        if (diff.Get("name").asString() == "reborn") {
          // Asks for name twice, and for zone whether or not it changed. The plan must still name
          // each of them once.
          if (auto r = diff.ForceNew("name"); !r) return r;
          if (auto r = diff.ForceNew("zone"); !r) return r;
          return diff.ForceNew("name");
        }
        if (diff.Get("name").asString() == "misforced") return diff.ForceNew("nothing");
        // A zone the thing never held is only recorded; asked both ways, the replacement wins.
        if (diff.Get("name").asString() == "settled") return diff.KeepInPlace("zone");
        if (diff.Get("name").asString() == "torn") {
          // KeepInPlace is called first and ForceNew second, on the same key. The second request
          // must not be lost to the first.
          if (auto r = diff.KeepInPlace("zone"); !r) return r;
          return diff.ForceNew("zone");
        }
        return {};
      },
  };
  // Keeps notes in its private state: where the object came from and how often it was read.
  p->ResourcesMap["noted"] = Resource{
      .Schema = {{"name", {.Type = TypeString, .Optional = true}}},
      .Create = [](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        d.SetId("n1");
        d.SetPrivate("origin", "create");
        return {};
      },
      .Read = [](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        // A missing entry counts as "0", so the first read stores "1". Entries are texts, and stoi
        // throws on one that is no number.
        d.SetPrivate("reads", std::to_string(std::stoi(d.GetPrivate("reads").value_or("0")) + 1));
        return {};
      },
      .Update = [](const Context&, ResourceData& d, const std::any&) -> Result<void> {
        // Drops one entry and leaves the rest, so a test can see that an update edits the private
        // state rather than replacing it.
        d.RemovePrivate("origin");
        return {};
      },
      .Importer = ResourceImporter{.StateContext =
                                       [](const Context&, ResourceData& d,
                                          const std::any&) -> Result<std::vector<ResourceData>> {
        // The quotation marks inside the value check that it is escaped when the private state is
        // written as JSON, and restored when read.
        d.SetPrivate("origin", "import \"quoted\"");
        // The vector takes a copy of the record, so the private entry has to be set before this
        // line.
        return std::vector<ResourceData>{d};
      }},
      .CustomizeDiff = [calls](const Context&, const ResourceDiff& diff,
                               const std::any&) -> Result<void> {
        calls->lastGuardOrigin = diff.GetPrivate("origin");
        return {};
      },
  };
  return p;
}

// Gives each test its own counters, provider and server. The members are initialised in the order
// they are declared, and each builds on those above it: the provider captures calls, the server
// takes the provider, and the type comes from the schema. Reordering them would use a member
// before it exists.
class ServerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  std::shared_ptr<Provider> provider = testProvider(calls);
  std::unique_ptr<pl::ProviderServer> server = newProviderServer(provider);
  // The resource's own map has no "id", yet states on the wire carry one, so it is added before
  // the type is derived.
  SchemaMap schema = withImplicitId(provider->ResourcesMap["thing"].Schema);
  Type type = coreTypeOf(schema);

  // Encodes with the type of "thing", so values of the provider's configuration or of "noted" need
  // an encoder of their own. The result is not checked: the value must fit the type.
  pl::DynamicValue dv(const Value& v) {
    pl::DynamicValue out;
    out.msgpack = *encodeMsgpack(v, type);
    return out;
  }
  // A failed decode is reported as a test failure and yields a null Value, which lets the caller
  // run on.
  Value decode(const pl::DynamicValue& d) {
    auto v = decodeMsgpack(d.msgpack, type);
    EXPECT_TRUE(v) << v.error().text();
    return v ? *v : Value();
  }
  // A configuration as Terraform decodes it: unset attributes null, unset blocks empty.
  Value config(ValueMap attrs) {
    ValueMap full;
    // Walks the type's attributes and not the caller's keys, since the encoded object needs an
    // entry for each attribute. A key in attrs that the schema lacks is silently left out, so a
    // misspelt one in a test has no effect.
    for (const auto& [k, t] : type.attributes()) {
      auto it = attrs.find(k);
      if (it != attrs.end()) {
        // Conversion gives plain literals the attribute's type. It must succeed, as the result is
        // dereferenced at once.
        full.emplace(k, *convertForSchema(schema.at(k), it->second, false));
      } else if (isNestedBlock(schema.at(k))) {
        full.emplace(k, Value::list(t.element(), {}));
      } else {
        full.emplace(k, Value::null(t));
      }
    }
    return Value::object(type, std::move(full));
  }
  // Sends the configuration as the proposed state too, with its unset computed values still null.
  // Prior values that appear in the answer, such as serial 1, were therefore carried over by the
  // server itself.
  pl::PlanResourceChangeResponse plan(const Value& prior, const Value& cfg) {
    pl::PlanResourceChangeRequest req;
    req.typeName = "thing";
    req.priorState = dv(prior);
    req.proposedNewState = dv(cfg);
    req.config = dv(cfg);
    return server->planResourceChange(req);
  }
  // The planned state doubles as the configuration, unknown values included. A null prior makes
  // this a create, a null plan a delete, and two real values an update.
  pl::ApplyResourceChangeResponse apply(const Value& prior, const Value& planned) {
    pl::ApplyResourceChangeRequest req;
    req.typeName = "thing";
    req.priorState = dv(prior);
    req.plannedState = dv(planned);
    req.config = dv(planned);
    return server->applyResourceChange(req);
  }
  // Runs a real plan and apply, so the result is a state as the server writes it: id "id-1",
  // serial 1, one disk and one secret. Only names whose plan and create pass without a diagnostic
  // can be used here.
  Value created(const std::string& name) {
    auto p =
        plan(Value::null(type),
             config({{"name", name}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
    EXPECT_TRUE(p.diagnostics.empty());
    auto a = apply(Value::null(type), decode(p.plannedState));
    EXPECT_TRUE(a.diagnostics.empty()) << (a.diagnostics.empty() ? "" : a.diagnostics[0].summary);
    return decode(a.newState);
  }
};

TEST_F(ServerTest, WireSchema) {
  auto r = server->getProviderSchema();
  EXPECT_TRUE(r.capabilities.planDestroy);
  const auto& attrs = r.resourceSchemas.at("thing").block.attributes;
  std::map<std::string, pl::SchemaAttribute> byName;
  // Indexed by name, so the checks don't depend on the order in which attributes are sent.
  for (const auto& a : attrs) byName[a.name] = a;
  EXPECT_TRUE(byName.at("id").computed);
  EXPECT_FALSE(byName.at("id").optional);
  // Only the password inside the list is marked sensitive. The attribute's type has no place for a
  // mark on a member, so the whole list must carry it.
  EXPECT_TRUE(byName.at("secrets").sensitive);
  EXPECT_EQ(byName.at("secrets").type, R"(["list",["object",{"password":"string"}]])");
  // A block is described under blockTypes only; listing disk as an attribute as well would declare
  // the name twice.
  EXPECT_EQ(byName.count("disk"), 0u);
  const auto& blocks = r.resourceSchemas.at("thing").block.blockTypes;
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].typeName, "disk");
  EXPECT_EQ(blocks[0].minItems, 1);
  EXPECT_EQ(blocks[0].maxItems, 2);
  for (const auto& a : r.provider.block.attributes) {
    if (a.name == "token") {
      // The schema says Required, but a default function may supply the token. Sent as required,
      // it would make Terraform reject a configuration that relies on the environment.
      EXPECT_TRUE(a.optional && !a.required);
    }
  }
  auto m = server->getMetadata();
  EXPECT_EQ(m.resources, (std::vector<std::string>{"noted", "thing"}));
}

TEST_F(ServerTest, ConfigureAppliesDefaultsAndKeepsTheStopContext) {
  Type pt = coreTypeOf(provider->Schema);
  // Encodes with the provider's own type. The count test keeps operator[] from inserting an
  // untyped value for a missing token, which has to go out as a null text. count is always null,
  // so its default applies.
  auto cfg = [&](ValueMap m) {
    pl::ConfigureRequest req;
    Value v =
        Value::object(pt, {{"token", m.count("token") ? m["token"] : Value::null(Type::string())},
                           {"count", Value::null(Type::number())}});
    req.config.msgpack = *encodeMsgpack(v, pt);
    return server->configure(req);
  };
  auto missing = cfg({});
  // Holds only while SCHEMA_TEST_TOKEN_VAR is unset, because the default function would otherwise
  // supply the token.
  ASSERT_EQ(missing.diagnostics.size(), 1u);
  EXPECT_EQ(missing.diagnostics[0].summary, "Missing required argument");
  auto bad = cfg({{"token", "bad"}});
  ASSERT_EQ(bad.diagnostics.size(), 1u);
  EXPECT_EQ(bad.diagnostics[0].summary, "invalid token");
  EXPECT_EQ(bad.diagnostics[0].detail, "");

  // The meta reaches later callbacks; the stop context ends on Stop.
  std::any seen;
  // Replaces the callback with one that keeps the meta it is handed. It captures a local by
  // reference, so it may not run after this test's body ends.
  provider->ResourcesMap["thing"].Read = [&](const Context&, ResourceData&,
                                             const std::any& meta) -> Result<void> {
    seen = meta;
    return {};
  };
  // Builds a server from the changed provider. The cfg lambda reaches the server through the
  // fixture, so its next call configures this one.
  server = newProviderServer(provider);
  ASSERT_TRUE(cfg({{"token", "t"}}).diagnostics.empty());
  pl::ReadResourceRequest rr;
  rr.typeName = "thing";
  // A non-empty id makes this an existing object. Exists answers true by default, so the read goes
  // on to the replaced callback.
  rr.currentState = dv(config({{"name", "n"}, {"zone", "z"}, {"id", "1"}}));
  server->readResource(rr);
  // any_cast throws unless the type matches exactly, so it must repeat the one
  // ConfigureContextFunc stores. It throws as well if Read never ran and seen is still empty.
  auto meta = std::any_cast<std::shared_ptr<std::pair<int64_t, std::optional<Context>>>>(seen);
  EXPECT_EQ(meta->first, 7);
  ASSERT_TRUE(meta->second.has_value());
  // The configure call has long returned, so a context tied to that call alone would already be
  // done here.
  EXPECT_FALSE(meta->second->done());
  server->stop();
  EXPECT_TRUE(meta->second->done());
}

TEST_F(ServerTest, PrepareProviderConfigFillsDefaults) {
  Type pt = coreTypeOf(provider->Schema);
  setenv("SCHEMA_TEST_TOKEN_VAR", "from-env", 1);
  setenv("SCHEMA_TEST_COUNT_VAR", "30", 1);
  pl::PrepareProviderConfigRequest req;
  req.config.msgpack = *encodeMsgpack(Value::object(pt, {{"token", Value::null(Type::string())},
                                                         {"count", Value::null(Type::number())}}),
                                      pt);
  auto r = server->prepareProviderConfig(req);
  // Cleared before the first assertion, because a failing ASSERT leaves the function and would
  // leak the variables into later tests. The second request below also relies on them being gone.
  unsetenv("SCHEMA_TEST_TOKEN_VAR");
  unsetenv("SCHEMA_TEST_COUNT_VAR");
  ASSERT_TRUE(r.diagnostics.empty());
  auto v = decodeMsgpack(r.preparedConfig.msgpack, pt);
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["token"].asString(), "from-env");
  // The environment gives the text "30", which has to arrive as a number to fit the attribute.
  EXPECT_TRUE((*v)["count"] == Value(30));
  // The same request now fails, which shows that the default is looked up on each call and not
  // remembered.
  r = server->prepareProviderConfig(req);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].detail,
            "The argument \"token\" is required, but no definition was found.");
}

// The steps run in order on one prior state, made by created("a"). The result of the in-place
// update is decoded but never put back into it, so each later plan starts from the same id, serial
// and secret.
TEST_F(ServerTest, PlanCreateUpdateReplaceDestroy) {
  Value cfg = config({{"name", "a"}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}});
  auto p = plan(Value::null(type), cfg);
  ASSERT_TRUE(p.diagnostics.empty());
  // Tells Terraform to tolerate a plan that departs from the configuration, such as size 5 where
  // the configuration has null.
  EXPECT_TRUE(p.legacyTypeSystem);
  Value planned = decode(p.plannedState);
  EXPECT_FALSE(planned["id"].isKnown());
  EXPECT_FALSE(planned["serial"].isKnown());
  EXPECT_FALSE(planned["label"].isKnown());
  EXPECT_EQ(planned["size"].asInt(), 5);  // Default
  EXPECT_TRUE(planned["flag"].isNull());
  EXPECT_FALSE(planned["disk"].asList()[0]["kind"].isKnown());
  EXPECT_EQ(calls->lastGuardId, "");

  Value state = created("a");
  EXPECT_EQ(state["id"].asString(), "id-1");
  EXPECT_EQ(state["serial"].asInt(), 1);  // 1.9 truncated
  EXPECT_TRUE(state["label"].isNull());   // unknown left in the state
  EXPECT_TRUE(state["disk"].asList()[0]["kind"].isNull());

  // No change.
  p = plan(state, cfg);
  // The configuration leaves size, serial and label null, yet the plan must equal the prior state:
  // the default gives 5 again and computed values are carried over. Any difference would show the
  // user a change on every run.
  EXPECT_TRUE(decode(p.plannedState) == state);
  EXPECT_TRUE(p.requiresReplace.empty());
  EXPECT_EQ(calls->lastGuardId, "id-1");

  // In place: computed values keep their prior values.
  p = plan(state,
           config({{"name", "b"}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  planned = decode(p.plannedState);
  EXPECT_TRUE(p.requiresReplace.empty());
  EXPECT_EQ(planned["serial"].asInt(), 1);
  EXPECT_EQ(planned["id"].asString(), "id-1");
  auto a = apply(state, planned);
  ASSERT_TRUE(a.diagnostics.empty());
  EXPECT_EQ(decode(a.newState)["label"].asString(), "updated");

  // Plan customisation marks a computed value the update changes: known after the apply, while
  // the others keep their prior values. Only a computed attribute can be marked.
  p = plan(
      state,
      config({{"name", "renumbered"}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  ASSERT_TRUE(p.diagnostics.empty());
  planned = decode(p.plannedState);
  EXPECT_FALSE(planned["serial"].isKnown());
  EXPECT_TRUE(planned["label"] == state["label"]);
  EXPECT_EQ(planned["id"].asString(), "id-1");
  p = plan(
      state,
      config({{"name", "misnamed"}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].summary, "SetNewComputed: \"name\" is not a computed attribute");

  // Or plans one known in part: the elements the apply keeps as they are, unknown ones where it
  // adds. A replacement leaves it unknown like every computed value; a value that does not fit
  // the attribute is refused.
  auto rotated = [&](const char* zone) {
    // The zone decides the kind of plan: "z" matches the state and stays in place, anything else
    // forces a replacement.
    return config(
        {{"name", "rotated"}, {"zone", zone}, {"disk", ValueList{ValueMap{{"size", 1}}}}});
  };
  p = plan(state, rotated("z"));
  ASSERT_TRUE(p.diagnostics.empty()) << p.diagnostics[0].summary;
  planned = decode(p.plannedState);
  // A list counts as known when its length is, even though one of its elements is not.
  ASSERT_TRUE(planned["secrets"].isKnown());
  ASSERT_EQ(planned["secrets"].size(), 2u);
  EXPECT_TRUE(planned["secrets"].asList()[0] == state["secrets"].asList()[0]);
  EXPECT_EQ(planned["secrets"].asList()[0]["password"].asString(), "pw");
  EXPECT_FALSE(planned["secrets"].asList()[1].isKnown());
  EXPECT_TRUE(planned["serial"] == state["serial"]);
  p = plan(state, rotated("other"));
  ASSERT_EQ(p.requiresReplace.size(), 1u);
  EXPECT_FALSE(decode(p.plannedState)["secrets"].isKnown());
  p = plan(
      state,
      config({{"name", "mistyped"}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].summary, "SetNew: .secrets: a list is required");

  // ForceNew: replacement, computed values unknown, the guard still sees the prior id.
  p = plan(state,
           config({{"name", "a"}, {"zone", "other"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  ASSERT_EQ(p.requiresReplace.size(), 1u);
  // Each entry is a path of steps, and the first step names the top-level attribute.
  EXPECT_EQ(p.requiresReplace[0][0].name, "zone");
  planned = decode(p.plannedState);
  EXPECT_FALSE(planned["serial"].isKnown());
  EXPECT_FALSE(planned["id"].isKnown());
  EXPECT_EQ(calls->lastGuardId, "id-1");

  // Plan customisation forces a replacement: a fresh plan, each forced key named once, beside
  // the ForceNew attributes that changed.
  auto reborn = [&](const char* zone) {
    return config({{"name", "reborn"}, {"zone", zone}, {"disk", ValueList{ValueMap{{"size", 1}}}}});
  };
  // With "z" the zone is unchanged and only the customisation forces it. With "other" the schema's
  // mark and the customisation both do, and it must still be listed once.
  for (const char* zone : {"z", "other"}) {
    SCOPED_TRACE(zone);
    p = plan(state, reborn(zone));
    ASSERT_TRUE(p.diagnostics.empty()) << p.diagnostics[0].summary;
    std::vector<std::string> replaced;
    for (const auto& path : p.requiresReplace) replaced.push_back(path.at(0).name);
    // Sorted because the order of the paths is not part of what is tested.
    std::sort(replaced.begin(), replaced.end());
    EXPECT_EQ(replaced, (std::vector<std::string>{"name", "zone"}));
    planned = decode(p.plannedState);
    EXPECT_FALSE(planned["id"].isKnown());
    EXPECT_FALSE(planned["serial"].isKnown());
    EXPECT_EQ(planned["name"].asString(), "reborn");
  }
  p = plan(
      state,
      config({{"name", "misforced"}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  // The refused key is reported first and the error ForceNew returned second. "misnamed" above
  // gives one diagnostic because its key is declared.
  ASSERT_EQ(p.diagnostics.size(), 2u);
  EXPECT_EQ(p.diagnostics[0].summary,
            "Provider fault in resource type thing: ForceNew(\"nothing\") names no attribute of "
            "its schema");
  EXPECT_EQ(p.diagnostics[1].summary, "ForceNew: \"nothing\" is not an attribute");

  // Or keeps a ForceNew change in place: the in-place plan, prior id and computed values kept.
  auto zoned = [&](const char* name) {
    return config({{"name", name}, {"zone", "other"}, {"disk", ValueList{ValueMap{{"size", 1}}}}});
  };
  p = plan(state, zoned("settled"));
  ASSERT_TRUE(p.diagnostics.empty()) << p.diagnostics[0].summary;
  EXPECT_TRUE(p.requiresReplace.empty());
  planned = decode(p.plannedState);
  EXPECT_EQ(planned["id"].asString(), "id-1");
  EXPECT_TRUE(planned["serial"] == state["serial"]);
  // Keeping the change in place drops the replacement, not the new value.
  EXPECT_EQ(planned["zone"].asString(), "other");
  p = plan(state, zoned("torn"));
  ASSERT_EQ(p.requiresReplace.size(), 1u);
  EXPECT_EQ(p.requiresReplace[0][0].name, "zone");
  EXPECT_FALSE(decode(p.plannedState)["id"].isKnown());

  // CustomizeDiff refuses: one error, no plan.
  p = plan(state, config({{"name", "a"},
                          {"zone", "z"},
                          {"label", "x"},
                          {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].summary, "cannot change \"label\" value on existing resource");
  // A refused plan carries no bytes at all, unlike a destroy, whose plan is an encoded null.
  EXPECT_TRUE(p.plannedState.empty());

  // Destroy: null plan, CustomizeDiff not called.
  calls->lastGuardId = "untouched";
  p = plan(state, Value::null(type));
  EXPECT_TRUE(decode(p.plannedState).isNull());
  EXPECT_EQ(calls->lastGuardId, "untouched");
  a = apply(state, Value::null(type));
  EXPECT_TRUE(a.diagnostics.empty());
  EXPECT_TRUE(decode(a.newState).isNull());
}

TEST_F(ServerTest, ApplyErrorsAndState) {
  struct Case {
    const char* name;
    bool wantState;
    const char* wantError;
  } cases[] = {
      {"no-id", false, "refused"},
      {"half", true, "half done"},
  };
  for (const auto& c : cases) {
    auto p =
        plan(Value::null(type),
             config({{"name", c.name}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
    auto a = apply(Value::null(type), decode(p.plannedState));
    ASSERT_EQ(a.diagnostics.size(), 1u) << c.name;
    EXPECT_EQ(a.diagnostics[0].summary, c.wantError);
    Value st = decode(a.newState);
    // The id decides: "no-id" failed before setting one and leaves nothing, while "half" had one
    // and must be kept, or the object would be lost from the state.
    EXPECT_EQ(!st.isNull(), c.wantState) << c.name;
    if (c.wantState) {
      EXPECT_EQ(st["serial"].asInt(), 1);
    }
  }
  // Update error: the state is what the record holds.
  Value state = created("a");
  Value planned = decode(plan(state, config({{"name", "fail-update"},
                                             {"zone", "z"},
                                             {"disk", ValueList{ValueMap{{"size", 1}}}}}))
                             .plannedState);
  auto a = apply(state, planned);
  ASSERT_EQ(a.diagnostics.size(), 1u);
  // The prior label was null, so "updated" can only come from what the callback wrote before it
  // failed.
  EXPECT_EQ(decode(a.newState)["label"].asString(), "updated");
  // Delete error: the prior state stays.
  Value sticky = created("sticky");
  a = apply(sticky, Value::null(type));
  ASSERT_EQ(a.diagnostics.size(), 1u);
  EXPECT_TRUE(decode(a.newState) == sticky);
}

// A key the schema does not declare fails the call that used it, naming the type and the use,
// whatever the callback made of the null it read; what the state held or was given stays. An
// apply whose callback succeeded has made or deleted its object all the same: it says so as a
// warning and records the outcome, so the object is neither tainted nor kept once deleted.
TEST_F(ServerTest, AKeyTheSchemaLacksFailsTheCall) {
  auto cfg = [&](const char* name) {
    return config({{"name", name}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}});
  };
  // Builds the whole expected message, so the checks below cover the type's name and the wording
  // and not just the key.
  auto fault = [](const std::string& use) {
    return "Provider fault in resource type thing: " + use + " names no attribute of its schema";
  };
  auto p = plan(Value::null(type), cfg("misspelt-plan"));
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].summary, fault("GetChange(\"zome\")"));
  EXPECT_EQ(p.diagnostics[0].severity, Severity::Error);

  p = plan(Value::null(type), cfg("misspelt"));
  // This name goes wrong only in Create, Read and Delete, so its plan is clean.
  ASSERT_TRUE(p.diagnostics.empty());
  auto a = apply(Value::null(type), decode(p.plannedState));
  ASSERT_EQ(a.diagnostics.size(), 1u);
  EXPECT_EQ(a.diagnostics[0].summary, fault("Get(\"nmae\")"));
  EXPECT_EQ(a.diagnostics[0].severity, Severity::Warning);
  Value state = decode(a.newState);
  ASSERT_FALSE(state.isNull());  // the object made is kept
  EXPECT_EQ(state["id"].asString(), "id-1");

  pl::ReadResourceRequest rr;
  rr.typeName = "thing";
  rr.currentState = dv(state);
  auto r = server->readResource(rr);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].summary, fault("HasChange(\"disk.0.sise\")"));
  // The callback returned success, but the refused key makes the refresh fail, and the state that
  // was sent comes back unchanged.
  EXPECT_TRUE(decode(r.newState) == state);

  a = apply(state, Value::null(type));
  ASSERT_EQ(a.diagnostics.size(), 1u);
  EXPECT_EQ(a.diagnostics[0].summary, fault("GetOk(\"nmae\")"));
  EXPECT_EQ(a.diagnostics[0].severity, Severity::Warning);
  EXPECT_TRUE(decode(a.newState).isNull());
}

// A key the schema lacks is the provider's fault, but what the platform answered is the user's
// to see as well: the refresh that failed on both says both.
TEST_F(ServerTest, AKeyTheSchemaLacksKeepsTheCallbacksOwnError) {
  // Only Read treats this name specially, so the object can be created without a diagnostic.
  Value state = created("misspelt-down");
  pl::ReadResourceRequest rr;
  rr.typeName = "thing";
  rr.currentState = dv(state);
  auto r = server->readResource(rr);
  // The summaries are joined so that the checks hold in whichever order the two errors come.
  std::string all;
  for (const auto& d : r.diagnostics) all += d.summary + "\n";
  EXPECT_NE(all.find("names no attribute of its schema"), std::string::npos) << all;
  EXPECT_NE(all.find("platform unavailable"), std::string::npos) << all;
  EXPECT_TRUE(decode(r.newState) == state);

  // So does a plan whose customisation refuses the change as well.
  Value made = created("misspelt-plan-made");
  auto p = plan(made, config({{"name", "misspelt-plan"},
                              {"zone", "z"},
                              {"label", "other"},
                              {"disk", ValueList{ValueMap{{"size", 1}}}}}));
  all.clear();
  for (const auto& d : p.diagnostics) all += d.summary + "\n";
  EXPECT_NE(all.find("GetChange(\"zome\") names no attribute of its schema"), std::string::npos)
      << all;
  EXPECT_NE(all.find("cannot change \"label\" value on existing resource"), std::string::npos)
      << all;
}

TEST_F(ServerTest, ReadWithExists) {
  Value state = created("a");
  auto read = [&](const Value& s) {
    pl::ReadResourceRequest rr;
    rr.typeName = "thing";
    rr.currentState = dv(s);
    // Not JSON, yet it must come back byte for byte, since no callback here touches the private
    // state.
    rr.privateData = "p";
    return server->readResource(rr);
  };
  auto r = read(state);
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_EQ(r.privateData, "p");
  EXPECT_TRUE(decode(r.newState) == state);
  calls->exist = false;
  // A snapshot, because the earlier read has already been counted.
  int reads = calls->read;
  r = read(state);
  EXPECT_TRUE(r.diagnostics.empty());
  EXPECT_TRUE(decode(r.newState).isNull());
  EXPECT_EQ(calls->read, reads);  // Read does not run for a vanished object
  calls->exist = true;
  Value broken = created("broken");
  r = read(broken);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].summary, "lookup failed");
  // A failed lookup says nothing about whether the object exists, so the state must be kept and
  // not dropped as if it were gone.
  EXPECT_TRUE(decode(r.newState) == broken);
  // Here Exists says yes and Read itself clears the id; the outcome is the same null state.
  r = read(created("vanish"));
  EXPECT_TRUE(decode(r.newState).isNull());
}

TEST_F(ServerTest, ValidationAndImportWithoutImporter) {
  auto validate = [&](const Value& cfg) {
    pl::ValidateResourceTypeConfigRequest req;
    req.typeName = "thing";
    req.config = dv(cfg);
    return server->validateResourceTypeConfig(req).diagnostics;
  };
  EXPECT_TRUE(
      validate(config({{"name", "a"}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}))
          .empty());
  // The helper turns the unset block into an empty list, which falls short of MinItems 1 even
  // though disk is optional.
  auto d = validate(config({{"name", "a"}, {"zone", "z"}}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].summary, "Not enough list items");
  d = validate(config(
      {{"name", "a"},
       {"zone", "z"},
       {"disk", ValueList{ValueMap{{"size", 1}}, ValueMap{{"size", 2}}, ValueMap{{"size", 3}}}}}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].summary, "Too many list items");
  // An unknown block passes until it is known.
  Value cfg = config({{"name", "a"}, {"zone", "z"}});
  // Edits a copy of the attributes and builds a new object from it, as the config helper has no
  // way to pass an unknown block through unchanged.
  ValueMap m = cfg.asMap();
  m["disk"] = Value::unknown(type.attributes().at("disk"));
  EXPECT_TRUE(validate(Value::object(type, m)).empty());

  pl::ImportResourceStateRequest ir;
  ir.typeName = "thing";
  ir.id = "x";
  auto r = server->importResourceState(ir);
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].summary, "resource thing doesn't support import");
}

// Eight threads plan against one server and one prior state, 50 times each. A thread plans only
// its own name, so an answer with another name shows that one request's data reached another.
TEST_F(ServerTest, ConcurrentPlansShareNothing) {
  Value state = created("a");
  std::vector<std::thread> ts;
  std::atomic<int> bad{0};
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while the thread runs. The rest
    // is captured by reference and stays valid until the joins below.
    ts.emplace_back([&, i] {
      for (int j = 0; j < 50; ++j) {
        std::string name = fmt::format("n{}", i);
        auto p = plan(
            state,
            config({{"name", name}, {"zone", "z"}, {"disk", ValueList{ValueMap{{"size", 1}}}}}));
        // Decoded directly rather than through the helper, so a failed decode is counted together
        // with a wrong name.
        auto v = decodeMsgpack(p.plannedState.msgpack, type);
        if (!v || (*v)["name"].asString() != name) ++bad;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad, 0);
}

// Private state goes from the importer into the imported object, through each read, plan and
// apply to the next call, as the callbacks leave it; plan customisation reads the prior's.
TEST_F(ServerTest, PrivateStateTravelsWithTheObject) {
  SchemaMap noted = withImplicitId(provider->ResourcesMap["noted"].Schema);
  Type nt = coreTypeOf(noted);
  // The fixture's encoder is bound to the type of "thing", so this type needs its own.
  auto enc = [&](const Value& v) {
    pl::DynamicValue out;
    out.msgpack = *encodeMsgpack(v, nt);
    return out;
  };
  pl::ImportResourceStateRequest ir;
  ir.typeName = "noted";
  ir.id = "n1";
  auto imported = server->importResourceState(ir);
  ASSERT_TRUE(imported.diagnostics.empty());
  ASSERT_EQ(imported.importedResources.size(), 1u);
  const std::string fromImport = R"({"origin":"import \"quoted\""})";
  EXPECT_EQ(imported.importedResources[0].privateData, fromImport);

  pl::ReadResourceRequest rr;
  rr.typeName = "noted";
  // The imported state is passed on as it came, still encoded, the way a host would store and
  // return it.
  rr.currentState = imported.importedResources[0].state;
  rr.privateData = imported.importedResources[0].privateData;
  auto read = server->readResource(rr);
  ASSERT_TRUE(read.diagnostics.empty());
  // The read adds its counter beside the entry the importer left. From here the text goes into the
  // plan and then the apply.
  EXPECT_EQ(read.privateData, R"({"origin":"import \"quoted\"","reads":"1"})");

  Value cfg = Value::object(nt, {{"id", Value::null(Type::string())}, {"name", Value("x")}});
  pl::PlanResourceChangeRequest pr;
  pr.typeName = "noted";
  pr.priorState = read.newState;
  pr.proposedNewState = enc(cfg);
  pr.config = enc(cfg);
  pr.priorPrivate = read.privateData;
  auto planned = server->planResourceChange(pr);
  ASSERT_TRUE(planned.diagnostics.empty());
  // The customisation only reads the entries, so the plan must hand them on unchanged.
  EXPECT_EQ(planned.plannedPrivate, read.privateData);
  EXPECT_EQ(calls->lastGuardOrigin, "import \"quoted\"");

  pl::ApplyResourceChangeRequest ar;
  ar.typeName = "noted";
  ar.priorState = read.newState;
  ar.plannedState = planned.plannedState;
  ar.config = enc(cfg);
  ar.plannedPrivate = planned.plannedPrivate;
  auto applied = server->applyResourceChange(ar);
  ASSERT_TRUE(applied.diagnostics.empty());
  // Update removed "origin", and the read counter survives because the apply starts from the
  // planned entries.
  EXPECT_EQ(applied.privateData, R"({"reads":"1"})");

  // A create starts from what the plan hands on; bytes of another form read as no entries.
  ar.priorState = enc(Value::null(nt));
  // With a null prior state the same request is now a create. Since these bytes hold no entries,
  // the result contains only what Create sets and nothing of the earlier counter.
  ar.plannedPrivate = "opaque";
  applied = server->applyResourceChange(ar);
  ASSERT_TRUE(applied.diagnostics.empty());
  EXPECT_EQ(applied.privateData, R"({"origin":"create"})");
}

}  // namespace
