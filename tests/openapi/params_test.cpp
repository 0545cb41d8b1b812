#include "sdk/openapi/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace sdk::openapi {
namespace {

TEST(Params, FloatTextIsShortestWithoutExponent) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{0.5, "0.5"},        {2, "2"}, {1e21, "1000000000000000000000"}, {-0.1, "-0.1"},
               {1e-7, "0.0000001"}, {0, "0"}};
  for (const auto& c : cases) {
    auto got = formatFloat(c.v);
    ASSERT_TRUE(got) << c.want;
    EXPECT_EQ(*got, c.want);
  }
}

TEST(Params, FloatsWithoutDigitsAreWrittenAsWords) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{std::nan(""), "NaN"},
               {std::numeric_limits<double>::infinity(), "+Inf"},
               {-std::numeric_limits<double>::infinity(), "-Inf"}};
  for (const auto& c : cases) {
    ClientRequest req;
    ASSERT_TRUE(writeQuery(req, "f", c.v)) << c.text;
    EXPECT_EQ(req.query(), (std::map<std::string, std::string>{{"f", c.text}}));
    ClientRequest opt;
    ASSERT_TRUE(writeQuery(opt, "f", std::optional<double>(c.v))) << c.text;
    EXPECT_EQ(opt.query(), (std::map<std::string, std::string>{{"f", c.text}}));
  }
}

// Which values go out, and as what text.
TEST(Params, QueryWritingRules) {
  using Strings = std::optional<std::vector<std::string>>;
  using Ints = std::optional<std::vector<int64_t>>;
  struct Case {
    const char* name;
    std::function<Result<void>(ClientRequest&)> write;
    std::optional<std::string> want;  // none: not sent
  } cases[] = {
      {"required text empty", [](auto& r) { return writeQuery(r, "q", std::string()); },
       std::nullopt},
      {"required text", [](auto& r) { return writeQuery(r, "q", std::string("a b")); }, "a b"},
      {"optional text absent",
       [](auto& r) { return writeQuery(r, "q", std::optional<std::string>()); }, std::nullopt},
      {"optional text empty",
       [](auto& r) { return writeQuery(r, "q", std::optional<std::string>("")); }, std::nullopt},
      {"required int zero", [](auto& r) { return writeQuery(r, "q", int64_t{0}); }, "0"},
      {"required int negative", [](auto& r) { return writeQuery(r, "q", int64_t{-42}); }, "-42"},
      {"optional int zero", [](auto& r) { return writeQuery(r, "q", std::optional<int64_t>(0)); },
       "0"},
      {"optional int absent", [](auto& r) { return writeQuery(r, "q", std::optional<int64_t>()); },
       std::nullopt},
      {"required bool false", [](auto& r) { return writeQuery(r, "q", false); }, "false"},
      {"optional bool false",
       [](auto& r) { return writeQuery(r, "q", std::optional<bool>(false)); }, "false"},
      {"optional bool absent", [](auto& r) { return writeQuery(r, "q", std::optional<bool>()); },
       std::nullopt},
      {"required float", [](auto& r) { return writeQuery(r, "q", 2.0); }, "2"},
      {"text list",
       [](auto& r) {
         return writeQuery(r, "q", Strings({"a", "b"}));
       },
       "a,b"},
      {"int list",
       [](auto& r) {
         return writeQuery(r, "q", Ints({1, -2}));
       },
       "1,-2"},
      {"empty list",
       [](auto& r) { return writeQuery(r, "q", Strings(std::vector<std::string>{})); },
       std::nullopt},
      {"absent list", [](auto& r) { return writeQuery(r, "q", Ints()); }, std::nullopt},
  };
  for (const auto& c : cases) {
    ClientRequest req;
    ASSERT_TRUE(c.write(req)) << c.name;
    auto it = req.query().find("q");
    if (c.want) {
      ASSERT_NE(it, req.query().end()) << c.name;
      EXPECT_EQ(it->second, *c.want) << c.name;
    } else {
      EXPECT_EQ(it, req.query().end()) << c.name;
    }
  }
}

TEST(Params, PathAndHeaderValuesThatWouldMisroute) {
  ClientRequest req;
  EXPECT_FALSE(writePath(req, "id", "."));
  EXPECT_FALSE(writePath(req, "id", ".."));
  EXPECT_TRUE(req.pathParams().empty());
  EXPECT_TRUE(writePath(req, "id", "..."));
  EXPECT_TRUE(writePath(req, "n", int64_t{-7}));
  EXPECT_EQ(req.pathParams().at("n"), "-7");

  for (std::string bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(writeHeader(req, "X-Fields", bad));
  }
  EXPECT_TRUE(req.headers().empty());
  ASSERT_TRUE(writeHeader(req, "X-Fields", std::string()));
  ASSERT_EQ(req.headers().size(), 1u);
  EXPECT_EQ(req.headers()[0].second, "");
}

TEST(Params, FormFieldsOnlyWhenNotEmpty) {
  ClientRequest req;
  ASSERT_TRUE(writeForm(req, "a", ""));
  ASSERT_TRUE(writeForm(req, "b", "x"));
  ASSERT_EQ(req.form().size(), 1u);
  EXPECT_EQ(req.form()[0].first, "b");
}

}  // namespace
}  // namespace sdk::openapi
