/*
 * Checks the provider's definition without configuring it: the registered types, their import
 * formats, the configuration schema with its environment defaults, and the log formatter. The
 * registration and import tests compare the registries with each other instead of with a fixed
 * list, so a new type is covered without an edit here. The tests of defaults and log levels set
 * process variables through ScopedEnv, and the value under test must be read while those objects
 * are in scope.
 */
#include "drelm/provider.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "drelm/formatter.h"
#include "drelm/import_state.h"
#include "endpoint.h"

using testsupport::ScopedEnv;

namespace {

std::set<std::string> keysOf(const drelm::ResourceMap& m) {
  std::set<std::string> out;
  for (const auto& [k, v] : m) out.insert(k);
  return out;
}

// The prefix is spelled out instead of built from providerName, so a changed name fails the test
// instead of changing both sides of the comparison.
std::set<std::string> prefixed(const std::set<std::string>& keys) {
  std::set<std::string> out;
  for (const auto& k : keys) out.insert("try-ostwyn-cloud_" + k);
  return out;
}

TEST(Provider, RegistersEveryTypeUnderThePrefix) {
  EXPECT_STREQ(drelm::providerName, "try-ostwyn-cloud");
  auto p = drelm::Provider();
  // Comparing whole sets catches a type left out of the provider as well as one registered there
  // without being in the supported map.
  EXPECT_EQ(keysOf(p->ResourcesMap), prefixed(keysOf(drelm::SupportedResources())));
  EXPECT_EQ(keysOf(p->DataSourcesMap), prefixed(keysOf(drelm::SupportedDataSources())));
  EXPECT_TRUE(p->ConfigureContextFunc);
  for (const auto& [k, r] : p->ResourcesMap) EXPECT_TRUE(r.Importer.has_value()) << k;
  // Every call builds a new definition.
  EXPECT_NE(drelm::Provider().get(), p.get());
}

// Each resource type's import format is declared once, beside it, under its key, and names
// attributes of its schema with their types: the importer stores each part there.
TEST(Provider, EveryResourceTypeDeclaresOneImportFormatOfItsAttributes) {
  auto resources = drelm::SupportedResources();
  std::map<std::string, int> declared;
  for (const drelm::ImportFormat* f : drelm::importFormats()) {
    // Counted before the lookup, so that a type declared twice shows up as 2 in the last loop.
    ++declared[f->type];
    auto r = resources.find(f->type);
    if (r == resources.end()) {
      ADD_FAILURE() << "an import format for " << f->type << ", which is no resource type";
      continue;
    }
    for (const auto& c : f->components) {
      // A skipped part is not stored, so it has no attribute to be checked against.
      if (c.kind == drelm::componentSkipped) continue;
      auto s = r->second.Schema.find(c.key);
      if (s == r->second.Schema.end()) {
        ADD_FAILURE() << f->type << ": the import part " << c.key << " is no attribute";
      } else {
        EXPECT_EQ(s->second.Type, c.typ) << f->type << ": " << c.key;
      }
    }
  }
  // Covers the other direction: indexing a type that has no format inserts a count of 0, which
  // then fails against 1.
  for (const auto& [key, r] : resources) EXPECT_EQ(declared[key], 1) << key;
}

// Its definition holds no mark the framework cannot honour.
TEST(Provider, InternalValidate) {
  auto p = drelm::Provider();
  auto checked = sdk::schema::InternalValidate(*p);
  EXPECT_TRUE(checked) << checked.error().text();
}

// Both calls share one target: the first adds the prefixed key and the second runs into it. The
// message quotes the key as the source map has it, "disk", without the prefix.
TEST(Provider, DuplicateKeyIsRefused) {
  drelm::ResourceMap target;
  drelm::ResourceMap source = {{"disk", {}}};
  ASSERT_TRUE(drelm::registerPrefixed(target, source, "a resource exists for {}"));
  auto again = drelm::registerPrefixed(target, source, "a resource exists for {}");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "a resource exists for \"disk\"");
}

TEST(Provider, ConfigurationSchema) {
  auto p = drelm::Provider();
  // Pins the number of settings, so a new one fails here until this test is extended.
  ASSERT_EQ(p->Schema.size(), 2u);
  const auto& jwt = p->Schema.at("client_jwt");
  EXPECT_EQ(jwt.Type, sdk::schema::TypeString);
  EXPECT_TRUE(jwt.Required);
  EXPECT_FALSE(jwt.Optional || jwt.Computed || jwt.Sensitive);
  EXPECT_EQ(jwt.Description, "Client JWT");
  const auto& timeout = p->Schema.at("client_api_timeout");
  EXPECT_EQ(timeout.Type, sdk::schema::TypeInt);
  EXPECT_TRUE(timeout.Optional);
  EXPECT_FALSE(timeout.Required || timeout.Computed);
  EXPECT_EQ(timeout.Description, "Client Request Timeout");
}

TEST(Provider, EnvironmentDefaults) {
  auto p = drelm::Provider();
  // The default is evaluated on each call, not when the provider is built, so one provider serves
  // all the rows as long as the variables are set first. The check on v is non-fatal because a
  // fatal assertion cannot be used in a lambda that returns a value.
  auto defaultOf = [&](const char* key) {
    auto v = p->Schema.at(key).defaultValue();
    EXPECT_TRUE(v);
    return v ? *v : sdk::schema::Value();
  };
  // An empty variable counts as unset: the token then has no default and the timeout falls back to
  // the integer 120. A timeout taken from the environment stays text, "30", and is not converted
  // at this stage.
  struct Case {
    const char *jwtEnv, *timeoutEnv;
    sdk::schema::Value jwt, timeout;
  } cases[] = {
      {nullptr, nullptr, sdk::schema::Value(), sdk::schema::Value(120)},
      {"", "", sdk::schema::Value(), sdk::schema::Value(120)},
      {"a.b.c", "30", sdk::schema::Value("a.b.c"), sdk::schema::Value("30")},
  };
  for (auto& c : cases) {
    ScopedEnv jwt("TF_PROVIDER_TRY-OSTWYN-CLOUD_API_JWT", c.jwtEnv);
    ScopedEnv timeout("TF_PROVIDER_TRY-OSTWYN-CLOUD_API_TIMEOUT", c.timeoutEnv);
    EXPECT_TRUE(defaultOf("client_jwt") == c.jwt);
    EXPECT_TRUE(defaultOf("client_api_timeout") == c.timeout);
  }
}

// A non-empty TF_LOG_PROVIDER wins over TF_LOG, so DEBUG with ERROR gives Error, while an empty
// one falls back. Case does not matter. An unknown word gives Info and does not fall back: TRACE
// with "nonsense" is Info, not Trace.
TEST(Formatter, LevelMapping) {
  struct Case {
    const char *tfLog, *tfLogProvider;
    sdk::core::Level want;
  } cases[] = {
      {nullptr, nullptr, sdk::core::Level::Info},    {"debug", "", sdk::core::Level::Debug},
      {"DEBUG", "ERROR", sdk::core::Level::Error},   {"trace", nullptr, sdk::core::Level::Trace},
      {"", "Warn", sdk::core::Level::Warn},          {"WARNING", nullptr, sdk::core::Level::Info},
      {"info", nullptr, sdk::core::Level::Info},     {"ERROR", "", sdk::core::Level::Error},
      {"TRACE", "nonsense", sdk::core::Level::Info}, {"", "", sdk::core::Level::Info},
      {"OFF", nullptr, sdk::core::Level::Info},      {"JSON", nullptr, sdk::core::Level::Info},
  };
  for (auto& c : cases) {
    ScopedEnv a("TF_LOG", c.tfLog);
    ScopedEnv b("TF_LOG_PROVIDER", c.tfLogProvider);
    // The message prints "-" for a null setting, since a null character pointer must not be
    // streamed.
    EXPECT_EQ(drelm::tfLevelToLoggerLevel(drelm::tfLogLevelText()), c.want)
        << (c.tfLog ? c.tfLog : "-") << "/" << (c.tfLogProvider ? c.tfLogProvider : "-");
  }
}

// Panic and Fatal share the ERROR prefix, and a value outside the enumeration, such as 42, is
// written as INFO instead of failing. Each line ends with a newline that the formatter adds.
TEST(Formatter, Prefixes) {
  struct Case {
    sdk::core::Level level;
    std::string want;
  } cases[] = {
      {sdk::core::Level::Panic, "[ERROR] m\n"}, {sdk::core::Level::Fatal, "[ERROR] m\n"},
      {sdk::core::Level::Error, "[ERROR] m\n"}, {sdk::core::Level::Warn, "[WARN] m\n"},
      {sdk::core::Level::Info, "[INFO] m\n"},   {sdk::core::Level::Debug, "[DEBUG] m\n"},
      {sdk::core::Level::Trace, "[TRACE] m\n"}, {static_cast<sdk::core::Level>(42), "[INFO] m\n"},
  };
  drelm::Formatter f;
  for (auto& c : cases) {
    auto line = f.Format({c.level, "m"});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, c.want);
  }
}

}  // namespace
