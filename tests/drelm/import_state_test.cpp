/*
 * Checks the text that names an object for import, its parts joined by "/", in both directions. A
 * list of components or a declared ImportFormat makes an importer; runImport hands it the text as
 * the record's Id, and the importer splits it, converts each part by type, stores the parts as
 * attributes and puts the identifier part in Id. importIdentifier builds the same text from the
 * parts, and a round trip over the declared formats holds the two together. The tests compare
 * error texts word for word, so a change of wording in the importer shows up here.
 */
#include "drelm/import_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drelm/provider.h"

using namespace drelm;
using sdk::schema::ResourceData;
using sdk::schema::SchemaMap;
using sdk::schema::TypeBool;
using sdk::schema::TypeFloat;
using sdk::schema::TypeInt;
using sdk::schema::TypeList;
using sdk::schema::TypeMap;
using sdk::schema::TypeSet;
using sdk::schema::TypeString;
using sdk::schema::Value;

namespace {

// Shorthand for a part that is stored as an attribute and leaves the record's Id alone.
importComponent attr(std::string key, sdk::schema::ValueType t = TypeString) {
  return {componentAttribute, std::move(key), t};
}
// Shorthand for the part that becomes the record's Id. It is stored under its own key as well, and
// a valid list has exactly one.
importComponent id(std::string key, sdk::schema::ValueType t = TypeString) {
  return {componentID, std::move(key), t};
}

// The integer identifier comes last, after two strings, so a conversion failure happens when the
// earlier parts have already been stored.
const std::vector<importComponent> kMachine = {attr("customer_id"), attr("cloudspace_id"),
                                               id("vm_id", TypeInt)};
const std::vector<importComponent> kDisk = {attr("customer_id"), attr("location"),
                                            id("disk_id", TypeInt)};

// Derives a schema that accepts what the components store. Every attribute is optional, since an
// import may leave one unset.
SchemaMap schemaFor(const std::vector<importComponent>& components) {
  SchemaMap m;
  for (const auto& c : components) {
    sdk::schema::Schema s{.Type = c.typ, .Optional = true};
    // Collection types also need an element type; strings are enough because list and map parts
    // are read as text.
    if (c.typ == TypeList || c.typ == TypeSet || c.typ == TypeMap)
      s.Elem = sdk::schema::Schema{.Type = TypeString};
    m[c.key] = s;
  }
  return m;
}

// Keeps the record the importer worked on beside its result: a failed import returns no records,
// and only this one shows what had been stored by then.
struct Imported {
  sdk::core::Result<std::vector<ResourceData>> result;
  ResourceData record;
};

// Follows the order of a real import: the whole text goes in as the Id, and the importer replaces
// it with the identifier part.
Imported runImport(const sdk::schema::ResourceImporter& importer, const SchemaMap& schema,
                   const std::string& text) {
  ResourceData d(std::make_shared<const SchemaMap>(schema), Value());
  d.SetId(text);
  auto r = importer.StateContext(sdk::core::Context::background(), d, std::any());
  // d is copied after StateContext has run, so record holds the importer's writes, after a failure
  // as well.
  return {std::move(r), d};
}

TEST(CompositeImporter, Machine) {
  auto importer = newCompositeImporter(kMachine);
  auto schema = schemaFor(kMachine);
  // The Id is written from the parsed number and not from the text, so "042" and "+42" both end as
  // "42" and one object cannot get several identifiers.
  for (std::string text : {"c1/cs1/42", "c1/cs1/042", "c1/cs1/+42"}) {
    auto got = runImport(importer, schema, text);
    ASSERT_TRUE(got.result) << text << ": " << got.result.error().text();
    ASSERT_EQ(got.result->size(), 1u);
    const ResourceData& d = got.result->front();
    EXPECT_EQ(d.Id(), "42") << text;
    EXPECT_EQ(d.Get("customer_id").asString(), "c1");
    EXPECT_EQ(d.Get("cloudspace_id").asString(), "cs1");
    EXPECT_EQ(d.Get("vm_id").asInt(), 42);
  }
}

TEST(CompositeImporter, Failures) {
  const std::string machineFormat = "<customer_id>/<cloudspace_id>/<vm_id>";
  // The rows show the order of the checks: first the count of parts, then empty parts, then
  // conversion. So "c1/cs1/" is reported as an empty <vm_id> and not as a bad integer, and the
  // wholly empty text fails on its count. 9223372036854775808 is one more than an int64 holds.
  struct Case {
    std::string text, err;
  } cases[] = {
      {"c1/cs1", "unexpected import ID \"c1/cs1\", expected format: " + machineFormat},
      {"c1/cs1/42/9", "unexpected import ID \"c1/cs1/42/9\", expected format: " + machineFormat},
      {"", "unexpected import ID \"\", expected format: " + machineFormat},
      {"c1/cs1/abc",
       R"(invalid integer value "abc" for ID: strconv.ParseInt: parsing "abc": invalid syntax)"},
      {"c1/cs1/ 42",
       R"(invalid integer value " 42" for ID: strconv.ParseInt: parsing " 42": invalid syntax)"},
      {"c1/cs1/",
       "unexpected import ID \"c1/cs1/\": <vm_id> is empty, expected format: " + machineFormat},
      {"c1//42", "unexpected import ID \"c1//42\": <cloudspace_id> is empty, expected format: " +
                     machineFormat},
      {"/cs1/42", "unexpected import ID \"/cs1/42\": <customer_id> is empty, expected format: " +
                      machineFormat},
      {"c1/cs1/9223372036854775808",
       R"(invalid integer value "9223372036854775808" for ID: strconv.ParseInt: parsing "9223372036854775808": value out of range)"},
  };
  auto importer = newCompositeImporter(kMachine);
  auto schema = schemaFor(kMachine);
  for (auto& c : cases) {
    auto got = runImport(importer, schema, c.text);
    ASSERT_FALSE(got.result) << c.text;
    EXPECT_EQ(got.result.error().text(), c.err);
  }
  // Parts before the failing one stay stored.
  auto partial = runImport(importer, schema, "c1/cs1/abc");
  // The third part failed to convert after the first two were stored. An empty part, in contrast,
  // is refused before anything is stored.
  EXPECT_EQ(partial.record.Get("cloudspace_id").asString(), "cs1");
}

TEST(CompositeImporter, SpacedStringParts) {
  // Spaces in string parts belong to the value and are kept, at the ends too; integer parts are
  // not trimmed either, which is why " 42" is refused in Failures.
  auto got = runImport(newCompositeImporter(kDisk), schemaFor(kDisk), " c 1 / here /7");
  ASSERT_TRUE(got.result) << got.result.error().text();
  EXPECT_EQ(got.record.Get("customer_id").asString(), " c 1 ");
  EXPECT_EQ(got.record.Get("location").asString(), " here ");

  std::vector<importComponent> cs = {attr("customer_id"), id("cloudspace_id")};
  got = runImport(newCompositeImporter(cs), schemaFor(cs), "c1/ cs 1 ");
  ASSERT_TRUE(got.result);
  EXPECT_EQ(got.record.Id(), " cs 1 ");
}

TEST(CompositeImporter, DNSRecordOptionalValue) {
  // This list serves only to build the schema. The importer comes from the declared format, which
  // also says that the last part takes the rest of the text.
  std::vector<importComponent> dns = {id("customer_id"),
                                      attr("domain_name"),
                                      attr("type"),
                                      {componentOptional, "value", TypeString}};
  auto schema = schemaFor(dns);
  const ImportFormat* declared = importFormatOf("dns_record");
  ASSERT_NE(declared, nullptr);
  auto importer = newCompositeImporter(*declared);

  auto three = runImport(importer, schema, "cust/example.test/A");
  ASSERT_TRUE(three.result) << three.result.error().text();
  EXPECT_EQ(three.record.Id(), "cust");
  EXPECT_EQ(three.record.Get("type").asString(), "A");
  // wasSet tells a value left out from one that was stored, which a look at the attribute's text
  // alone might not.
  EXPECT_FALSE(three.record.wasSet("value"));

  auto four = runImport(importer, schema, "cust/example.test/A/10.0.0.1");
  ASSERT_TRUE(four.result);
  EXPECT_EQ(four.record.Get("value").asString(), "10.0.0.1");
  EXPECT_EQ(four.record.Id(), "cust");

  // The value is the rest of the identifier: a TXT record's holds "/" and spaces, and a value
  // of "/" alone or ending in one is still a value.
  for (std::string value : {"v=DKIM1; k=rsa; p=MIGfMA0G/SIb3+DQ", "a/b/c", "/", "x/"}) {
    // With the value "/" the text ends in "TXT//": the first of the two separates the type from
    // the value, the second is the value. Splitting at every "/" would see two empty parts there.
    auto got = runImport(importer, schema, "cust/sel._domainkey.example.test/TXT/" + value);
    ASSERT_TRUE(got.result) << value << ": " << got.result.error().text();
    EXPECT_EQ(got.record.Get("value").asString(), value);
    EXPECT_EQ(got.record.Get("domain_name").asString(), "sel._domainkey.example.test");
    EXPECT_EQ(got.record.Get("type").asString(), "TXT");
    EXPECT_EQ(got.record.Id(), "cust");
  }

  // Three parts are required and only the value is optional, so two parts or one fail on the
  // count.
  for (std::string bad : {"cust/example.test", "cust"}) {
    auto got = runImport(importer, schema, bad);
    ASSERT_FALSE(got.result);
    EXPECT_EQ(got.result.error().text(),
              "unexpected import ID \"" + bad +
                  "\", expected format: <customer_id>/<domain_name>/<type>/[value]");
  }
  // A value written but empty is no value left out: it is refused, as an empty part is.
  auto empty = runImport(importer, schema, "cust/example.test/TXT/");
  ASSERT_FALSE(empty.result);
  EXPECT_EQ(empty.result.error().text(),
            "unexpected import ID \"cust/example.test/TXT/\": [value] is empty, expected format: "
            "<customer_id>/<domain_name>/<type>/[value]");
  // Only the DNS record's value takes the rest: other formats still count their parts.
  std::vector<importComponent> optionalLast = {id("customer_id"),
                                               attr("domain_name"),
                                               attr("type"),
                                               {componentOptional, "value", TypeString}};
  // The same components given as a plain list carry no such rule: five parts against four
  // components are refused, though the declared format would read "v/x" as the value.
  auto counted = runImport(newCompositeImporter(optionalLast), schema, "cust/example.test/A/v/x");
  ASSERT_FALSE(counted.result);
}

TEST(CompositeImporter, SkippedAndScalarIDs) {
  // A skipped part takes its place in the text but is stored nowhere. The schema passed below has
  // no attribute "ignored", so an attempt to store it would fail the import.
  std::vector<importComponent> skipping = {
      attr("a"), {componentSkipped, "ignored", TypeString}, id("f", TypeFloat)};
  auto got = runImport(newCompositeImporter(skipping), schemaFor({attr("a"), id("f", TypeFloat)}),
                       "x/whatever/1.50");
  ASSERT_TRUE(got.result) << got.result.error().text();
  // The Id is the number in its shortest form, so the trailing zero of "1.50" is gone.
  EXPECT_EQ(got.record.Id(), "1.5");

  got = runImport(newCompositeImporter({id("f", TypeFloat)}), schemaFor({id("f", TypeFloat)}),
                  "1e21");
  ASSERT_TRUE(got.result);
  // Large numbers are written out without an exponent: 1e21 becomes a 1 and 21 zeros.
  EXPECT_EQ(got.record.Id(), "1000000000000000000000");

  // Each text is valid for its type, so the refusal is about the type alone. A bool is refused
  // too, although the message asks for a scalar.
  struct Case {
    importComponent c;
    std::string text, err;
  } cases[] = {
      {id("b", TypeBool), "true", "ID must be a scalar type, got bool"},
      {id("l", TypeList), "a,b", "ID must be a scalar type, got []string"},
      {id("m", TypeMap), "a=b", "ID must be a scalar type, got map[string]string"},
  };
  for (auto& c : cases) {
    auto r = runImport(newCompositeImporter({c.c}), schemaFor({c.c}), c.text);
    ASSERT_FALSE(r.result) << c.text;
    EXPECT_EQ(r.result.error().text(), c.err);
  }
}

// newCompositeImporter has no way to report a malformed list, so it still returns an importer, and
// the error comes from each import made with it.
TEST(CompositeImporter, MalformedListsFailEveryImport) {
  auto opt = [](std::string k) {
    return importComponent{componentOptional, std::move(k), TypeString};
  };
  struct Case {
    std::string name;
    std::vector<importComponent> components;
    std::string err;
  } cases[] = {
      {"optional not last",
       {opt("o"), id("i")},
       "optional import component must be the last and only optional component"},
      {"two optionals",
       {id("i"), opt("o"), opt("p")},
       "optional import component must be the last and only optional component"},
      {"no id", {attr("a"), attr("b")}, "no ID component defined in import configuration"},
      {"no components", {}, "no ID component defined in import configuration"},
      {"two ids",
       {id("a"), id("b")},
       "multiple ID components defined in import configuration, expected exactly one"},
  };
  for (auto& c : cases) {
    auto importer = newCompositeImporter(c.components);
    // The text stays the same for every list, also where its two parts do not fit the count: the
    // complaint is about the list and not about the text.
    auto got = runImport(importer, schemaFor(c.components), "a/b");
    ASSERT_FALSE(got.result) << c.name;
    EXPECT_EQ(got.result.error().text(), c.err) << c.name;
  }
}

TEST(CompositeImporter, StoreErrorsAreReturned) {
  // The schema lacks the attribute: the framework's store refuses it.
  auto got = runImport(newCompositeImporter(kMachine), SchemaMap{}, "c1/cs1/42");
  // All three parts are well formed, so the failure can come only from storing them, and the
  // importer must pass it on instead of returning a half-filled record.
  ASSERT_FALSE(got.result);
}

// The identifier goes where the format has its ID component: third of five for
// connected_cloudspaces, first for dns_record.
TEST(ImportIdentifier, PlacesTheIdentifierAmongTheOtherParts) {
  const ImportFormat machine{"machine", kMachine};
  const ImportFormat connection{
      "connected_cloudspaces",
      {attr("customer_id"), attr("cloudspace_id"), id("connected_cloudspace_id"),
       attr("local_cloudspace_ip"), attr("remote_cloudspace_ip")}};
  const ImportFormat record{"dns_record",
                            {id("customer_id"),
                             attr("domain_name"),
                             attr("type"),
                             {componentOptional, "value", TypeString}},
                            true};
  struct Case {
    const ImportFormat& format;
    std::string id;
    // The parts other than the identifier, in the order of the format. An empty required part
    // keeps its place, giving "c1//42", while an empty optional last part is dropped with its
    // separator.
    std::vector<std::string> others;
    std::string want;
  } cases[] = {
      {machine, "42", {"c1", "cs1"}, "c1/cs1/42"},
      {machine, "42", {"c1", ""}, "c1//42"},
      {connection, "cs2", {"c1", "cs1", "10.0.0.1", "10.1.0.1"}, "c1/cs1/cs2/10.0.0.1/10.1.0.1"},
      {record, "cust", {"example.test", "A", "10.0.0.1"}, "cust/example.test/A/10.0.0.1"},
      {record, "cust", {"example.test", "TXT", "a/b c"}, "cust/example.test/TXT/a/b c"},
      // No value: the record is named by domain and type alone, without a trailing "/".
      {record, "cust", {"example.test", "MX", ""}, "cust/example.test/MX"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(importIdentifier(c.format, c.id, c.others), c.want) << c.format.type;
  }
}

// What a create whose answer was lost tells the user to import with must be what the importer
// of that type reads: for every declared format, the importer gives back the identifier and
// each other part the identifier was made of, "/" in a last part that takes the rest included.
TEST(ImportIdentifier, EveryDeclaredFormatReadsBackWhatItWrites) {
  auto formats = importFormats();
  // Without a declared format the loop below would check nothing and pass.
  ASSERT_FALSE(formats.empty());
  for (const ImportFormat* f : formats) {
    SCOPED_TRACE(f->type);
    std::string objectID;
    std::vector<const importComponent*> parts;
    std::vector<std::string> values;
    for (const auto& c : f->components) {
      // Integer parts are numbered from the values gathered so far: after two other parts the next
      // integer is 40 + 2, "42". String parts carry their key, so parts stored under the wrong
      // attribute would not compare equal.
      std::string part = c.typ == TypeInt ? std::to_string(40 + values.size()) : c.key + "-1";
      // importIdentifier takes the identifier apart from the others, so it must not enter values,
      // whose indexes have to match those of parts.
      if (c.kind == componentID) {
        objectID = part;
        continue;
      }
      // Compares addresses to find the last component. Only a format whose last part takes the
      // rest may get slashes there; in another one they would change the count of parts.
      if (f->restInLast && &c == &f->components.back()) part += "/and/more";
      parts.push_back(&c);
      values.push_back(part);
    }
    std::string text = importIdentifier(*f, objectID, values);
    auto got = runImport(newCompositeImporter(*f), schemaFor(f->components), text);
    ASSERT_TRUE(got.result) << text << ": " << got.result.error().text();
    EXPECT_EQ(got.record.Id(), objectID) << text;
    for (size_t i = 0; i < parts.size(); ++i) {
      Value stored = got.record.Get(parts[i]->key);
      // Values are compared as text, so an integer attribute is read as a number and written out
      // again first.
      EXPECT_EQ(parts[i]->typ == TypeInt ? std::to_string(stored.asInt()) : stored.asString(),
                values[i])
          << text << ": " << parts[i]->key;
    }
  }
}

// Every declared format refuses an identifier with any one part empty (an unset variable of
// the command line makes one), naming the part and the format, and stores nothing: the
// importer's fill, which asks the platform, never runs.
TEST(CompositeImporter, EveryDeclaredFormatRefusesAnEmptyPart) {
  auto formats = importFormats();
  // Every resource type declares one, and only one: a second is refused.
  for (const auto& refused : refusedImportFormats()) ADD_FAILURE() << refused;
  for (const auto& [key, r] : SupportedResources()) {
    EXPECT_NE(importFormatOf(key), nullptr) << key << " declares no import format";
  }
  // Every resource type was found to have a format above, so equal counts mean that no declared
  // format belongs to an unknown type.
  ASSERT_EQ(formats.size(), SupportedResources().size());
  for (const ImportFormat* f : formats) {
    for (size_t empty = 0; empty < f->components.size(); ++empty) {
      std::vector<std::string> parts;
      for (size_t i = 0; i < f->components.size(); ++i) {
        const importComponent& c = f->components[i];
        // Integer parts get a text that converts, so the empty part is the only thing wrong with
        // the identifier.
        parts.push_back(i == empty ? "" : c.typ == TypeInt ? "42" : c.key + "-1");
      }
      // Joined by hand because importIdentifier drops an empty optional last part, and the text
      // would then be a valid one without the trailing "/".
      std::string text = parts[0];
      for (size_t i = 1; i < parts.size(); ++i) text += "/" + parts[i];
      SCOPED_TRACE(f->type + " " + text);
      bool filled = false;
      // The second argument is the step that completes the record after its parts are read; here
      // it only notes that it was called.
      auto importer = newCompositeImporter(*f,
                                           [&](const sdk::core::Context&, ResourceData&,
                                               const std::any&) -> sdk::core::Result<void> {
                                             filled = true;
                                             return {};
                                           });
      auto got = runImport(importer, schemaFor(f->components), text);
      ASSERT_FALSE(got.result);
      // Formatting the one component alone gives its name as the message writes it: <customer_id>
      // for a required part, [value] for an optional one.
      EXPECT_EQ(got.result.error().text(),
                "unexpected import ID \"" + text +
                    "\": " + buildExpectedIDString({f->components[empty]}) +
                    " is empty, expected format: " + buildExpectedIDString(f->components));
      EXPECT_FALSE(filled);
      // Covers the parts before the empty one too: the importer has to look for empty parts before
      // it stores the first.
      for (const auto& c : f->components) EXPECT_FALSE(got.record.wasSet(c.key)) << c.key;
    }
  }
}

// Attributes and the identifier look alike, in angle brackets; only an optional part gets square
// ones. An empty list gives an empty text.
TEST(BuildExpectedIDString, Formats) {
  EXPECT_EQ(buildExpectedIDString(kMachine), "<customer_id>/<cloudspace_id>/<vm_id>");
  EXPECT_EQ(buildExpectedIDString(
                {id("customer_id"), attr("domain_name"), {componentOptional, "value", TypeString}}),
            "<customer_id>/<domain_name>/[value]");
  EXPECT_EQ(buildExpectedIDString({}), "");
}

// Booleans take a fixed set of spellings, so "True" passes and "tRUE" does not. Integers are plain
// decimal. A float too small becomes 0, one too large is an error. List items are trimmed and
// empty ones dropped: " a , ,b," gives a and b. Map entries split at the first "=", so "k2=a=b"
// holds "a=b", and of two entries for k the later wins.
TEST(ParseImportValue, Table) {
  struct Case {
    std::string text;
    sdk::schema::ValueType typ;
    // Compared only when err is empty; the rows that expect an error leave a placeholder Value()
    // here.
    Value want;
    std::string err;  // empty: accepted
  } cases[] = {
      {"1", TypeBool, Value(true), ""},
      {"True", TypeBool, Value(true), ""},
      {"F", TypeBool, Value(false), ""},
      {"yes", TypeBool, Value(),
       R"(invalid boolean value "yes" for X: strconv.ParseBool: parsing "yes": invalid syntax)"},
      {"tRUE", TypeBool, Value(),
       R"(invalid boolean value "tRUE" for X: strconv.ParseBool: parsing "tRUE": invalid syntax)"},
      {"-9223372036854775808", TypeInt, Value(std::numeric_limits<int64_t>::min()), ""},
      {"0x10", TypeInt, Value(),
       R"(invalid integer value "0x10" for X: strconv.ParseInt: parsing "0x10": invalid syntax)"},
      {"1_000", TypeInt, Value(),
       R"(invalid integer value "1_000" for X: strconv.ParseInt: parsing "1_000": invalid syntax)"},
      {"-", TypeInt, Value(),
       R"(invalid integer value "-" for X: strconv.ParseInt: parsing "-": invalid syntax)"},
      {"2.5", TypeFloat, Value(2.5), ""},
      {"-1e-3", TypeFloat, Value(-0.001), ""},
      {".5", TypeFloat, Value(0.5), ""},
      {"1e-400", TypeFloat, Value(0.0), ""},
      {"1e400", TypeFloat, Value(),
       R"(invalid float value "1e400" for X: strconv.ParseFloat: parsing "1e400": value out of range)"},
      {"1.2.3", TypeFloat, Value(),
       R"(invalid float value "1.2.3" for X: strconv.ParseFloat: parsing "1.2.3": invalid syntax)"},
      {"", TypeFloat, Value(),
       R"(invalid float value "" for X: strconv.ParseFloat: parsing "": invalid syntax)"},
      {"", TypeString, Value(""), ""},
      {"", TypeList, Value(std::vector<std::string>{}), ""},
      {" a , ,b,", TypeList, Value(std::vector<std::string>{"a", "b"}), ""},
      {"x", TypeSet, Value(std::vector<std::string>{"x"}), ""},
      {"", TypeMap, Value(std::map<std::string, std::string>{}), ""},
      {" k = v , ,k2=a=b, k=w", TypeMap,
       Value(std::map<std::string, std::string>{{"k", "w"}, {"k2", "a=b"}}), ""},
      {"k=v, bad ", TypeMap, Value(), R"(invalid map entry "bad" (expected key=value format))"},
      {"x", sdk::schema::TypeInvalid, Value(), "unsupported schema type TypeInvalid"},
  };
  for (auto& c : cases) {
    // The last argument is the name the messages use for the part, which is why the expected
    // errors read "for X".
    auto got = parseImportValue(c.text, c.typ, "X");
    if (!c.err.empty()) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().text(), c.err);
      continue;
    }
    ASSERT_TRUE(got) << c.text << ": " << got.error().text();
    EXPECT_TRUE(*got == c.want) << c.text;
  }
  // An infinity that is spelled out is accepted, unlike "1e400", which overflows to one and is
  // refused.
  auto inf = parseImportValue("-Inf", TypeFloat, "X");
  ASSERT_TRUE(inf);
  EXPECT_TRUE(std::isinf(inf->asFloat()) && inf->asFloat() < 0);
  auto syntax = parseImportValue("abc", TypeInt, "ID");
  ASSERT_FALSE(syntax);
  // Besides the text, the error keeps the conversion failure underneath as its cause, so a caller
  // can reach it without parsing the message.
  EXPECT_NE(syntax.error().cause(), nullptr);
}

}  // namespace
