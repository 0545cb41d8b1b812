/*
 * Turns the text of an import identifier into stored attributes and the object's ID, driven by a
 * list of components. The list is checked once, when an importer is built; each import then splits
 * the identifier at "/", refuses a wrong count or an empty part, converts each part by its schema
 * type, stores it and passes the result to the fill function when one is given. The same list
 * yields the expected format quoted in errors and, in importIdentifier, the identifier text
 * itself. Declared formats sit in one registry that the lookup functions share.
 */
#include "drelm/import_state.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "drelm/operations.h"
#include "drelm/prelude.h"
#include "sdk/core/format.h"

namespace drelm {

using sdk::core::Error;
using sdk::core::quote;
using sdk::schema::ValueType;

namespace {

// Blank text gives an empty view. The result points into the text of s and must not outlive it.
std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// The parts of s between each sep; with a limit, the last part is the rest of s, seps and all.
std::vector<std::string_view> split(std::string_view s, char sep, size_t limit = SIZE_MAX) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    // out.size() + 1 is the number of the part being read, so at the limit the search is skipped:
    // "a/b/c" with limit 2 gives "a" and "b/c". Empty text gives one empty part, not none, and a
    // trailing separator adds an empty part.
    size_t at = out.size() + 1 < limit ? s.find(sep, start) : std::string_view::npos;
    out.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

Error syntaxError(std::string_view fn, std::string_view text, bool range = false) {
  return Error(fmt::format("strconv.{}: parsing {}: {}", fn, quote(text),
                           range ? "value out of range" : "invalid syntax"));
}

Result<bool> parseBool(std::string_view s) {
  for (auto t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (auto f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return fail(syntaxError("ParseBool", s));
}

Result<int64_t> parseInt(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return fail(syntaxError("ParseInt", s));
  }
  // Parsed with its sign so that the most negative value fits.
  std::string signedDigits;
  // from_chars takes a leading '-' but not '+', so a plus is left out: "+7" is parsed as "7", "-7"
  // as it stands.
  signedDigits.reserve(digits.size() + 1);
  if (negative) signedDigits.push_back('-');
  signedDigits.append(digits);
  int64_t v = 0;
  auto [ptr, ec] =
      std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), v);
  if (ec == std::errc::result_out_of_range) return fail(syntaxError("ParseInt", s, true));
  if (ec != std::errc() || ptr != signedDigits.data() + signedDigits.size())
    return fail(syntaxError("ParseInt", s));
  return v;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

Result<double> parseFloat(std::string_view s) {
  std::string_view body = s;
  double sign = 1;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    sign = body[0] == '-' ? -1 : 1;
    body.remove_prefix(1);
  }
  // Infinity written out is a value, with its sign kept; only a decimal number too large for a
  // double is an error further down.
  if (equalFold(body, "inf") || equalFold(body, "infinity")) return sign * HUGE_VAL;
  if (equalFold(body, "nan")) return std::nan("");
  // Only decimal digits, a point and an exponent: from_chars alone would also take "inf" forms
  // after a sign we already removed, and hexadecimal never reaches it.
  if (body.empty() || body.find_first_not_of("0123456789.eE+-") != std::string_view::npos) {
    return fail(syntaxError("ParseFloat", s));
  }
  double v = 0;
  auto [ptr, ec] =
      std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // The number must reach the end of the text, so "1.5e" and "1.2.3" fail although from_chars can
  // read the start of each.
  if (ptr != body.data() + body.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return fail(syntaxError("ParseFloat", s));
  }
  if (ec == std::errc::result_out_of_range) {
    // Underflow rounds to zero; only overflow is out of range.
    double nearest = std::strtod(std::string(body).c_str(), nullptr);
    // from_chars reports too large and too small with the same code, so strtod tells them apart:
    // "1e999" comes back infinite and fails, "1e-999" does not.
    if (std::isinf(nearest)) return fail(syntaxError("ParseFloat", s, true));
    return sign * nearest;
  }
  return sign * v;
}

// Blank pieces are dropped, so "a, ,b," gives a and b, and empty text gives an empty list. An item
// cannot itself contain a comma.
Value parseList(std::string_view s) {
  std::vector<std::string> items;
  if (!s.empty()) {
    for (auto piece : split(s, ',')) {
      if (auto t = trimSpace(piece); !t.empty()) items.emplace_back(t);
    }
  }
  return Value(items);
}

Result<Value> parseMap(std::string_view s) {
  std::map<std::string, std::string> m;
  if (!s.empty()) {
    for (auto piece : split(s, ',')) {
      auto entry = trimSpace(piece);
      if (entry.empty()) continue;
      size_t eq = entry.find('=');
      if (eq == std::string_view::npos) {
        return fail(fmt::format("invalid map entry {} (expected key=value format)", quote(entry)));
      }
      // Only the first "=" divides an entry, so "k=a=b" stores "a=b" under k. A key given twice
      // keeps its last value.
      m[std::string(trimSpace(entry.substr(0, eq)))] = std::string(trimSpace(entry.substr(eq + 1)));
    }
  }
  return Value(m);
}

// The identifier text of a stored ID value.
Result<std::string> idText(const Value& v, ValueType typ) {
  switch (typ) {
    case sdk::schema::TypeString:
      return v.asString();
    case sdk::schema::TypeInt:
      return std::to_string(v.asInt());
    case sdk::schema::TypeFloat:
      return sdk::core::formatFloatPlain(v.asFloat());
    case sdk::schema::TypeBool:
      return fail("ID must be a scalar type, got bool");
    case sdk::schema::TypeList:
    case sdk::schema::TypeSet:
      return fail("ID must be a scalar type, got []string");
    case sdk::schema::TypeMap:
      return fail("ID must be a scalar type, got map[string]string");
    case sdk::schema::TypeInvalid:
      break;
  }
  return fail("ID must be a scalar type, got <nil>");
}

// Reports the first broken rule: an optional component before the end, then no ID, then several.
// importWith depends on these rules, since it works out the fewest parts allowed from the last
// component alone and expects the ID to be set once.
Result<void> checkComponents(const std::vector<importComponent>& components) {
  int ids = 0;
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i].kind == componentOptional && i + 1 != components.size()) {
      return fail("optional import component must be the last and only optional component");
    }
    if (components[i].kind == componentID) ++ids;
  }
  if (ids == 0) return fail("no ID component defined in import configuration");
  if (ids > 1)
    return fail("multiple ID components defined in import configuration, expected exactly one");
  return {};
}

// restInLast: the last component takes the rest of the identifier, "/" included, so that a
// value that holds one can be imported.
Result<std::vector<ResourceData>> importWith(const std::vector<importComponent>& components,
                                             bool restInLast, ResourceData& d) {
  // Kept as a local copy because the parts are views into it, and SetId below replaces the
  // object's ID while later parts are still to be read.
  std::string id = d.Id();
  size_t allowed = components.size();
  // For two components, "z/a/b" becomes "z" and "a/b" with restInLast; without it there are three
  // parts and the count check refuses them.
  auto parts = split(id, '/', restInLast ? allowed : SIZE_MAX);
  // Three components with the last optional allow 3 parts and require 2.
  size_t required =
      !components.empty() && components.back().kind == componentOptional ? allowed - 1 : allowed;
  if (parts.size() < required || parts.size() > allowed) {
    return fail(fmt::format("unexpected import ID {}, expected format: {}", quote(id),
                            buildExpectedIDString(components)));
  }
  // An empty part is most often an unset variable of the command line: sent, it would name
  // another path (a list, another object), never the object meant.
  for (size_t i = 0; i < parts.size(); ++i) {
    // The count check keeps i within components. A trailing "/" before an optional component is
    // refused here too: leaving that component out means leaving out its slash.
    if (!parts[i].empty()) continue;
    return fail(fmt::format("unexpected import ID {}: {} is empty, expected format: {}", quote(id),
                            buildExpectedIDString({components[i]}),
                            buildExpectedIDString(components)));
  }
  // When the optional part was omitted, parts ends first and that attribute is not set.
  for (size_t i = 0; i < components.size() && i < parts.size(); ++i) {
    const importComponent& c = components[i];
    // A skipped part still has to be present and non-empty, but it is neither parsed nor stored.
    if (c.kind == componentSkipped) continue;
    std::string description =
        c.kind == componentID ? "ID" : fmt::format("attribute {}", quote(c.key));
    auto v = parseImportValue(parts[i], c.typ, description);
    if (!v) return fail(v.error());
    // The ID component is stored under its own key as well as becoming the object's ID. If a later
    // part fails, the attributes set before it stay in d.
    if (auto stored = d.Set(c.key, *v); !stored) return fail(stored.error());
    if (c.kind == componentID) {
      // The ID is written from the parsed value, not from the text typed, so "+7" or "007" for an
      // integer component becomes "7".
      auto text = idText(*v, c.typ);
      if (!text) return fail(text.error());
      d.SetId(*text);
    }
  }
  return std::vector<ResourceData>{d};
}

}  // namespace

// Boolean, integer and float failures are wrapped with the text and description, so the message
// says which component was wrong; the map error names only the entry.
Result<Value> parseImportValue(std::string_view text, ValueType typ, std::string_view description) {
  switch (typ) {
    case sdk::schema::TypeBool: {
      auto b = parseBool(text);
      if (!b)
        return fail(Error::wrap(
            fmt::format("invalid boolean value {} for {}", quote(text), description), b.error()));
      return Value(*b);
    }
    case sdk::schema::TypeInt: {
      auto i = parseInt(text);
      if (!i)
        return fail(Error::wrap(
            fmt::format("invalid integer value {} for {}", quote(text), description), i.error()));
      return Value(*i);
    }
    case sdk::schema::TypeFloat: {
      auto f = parseFloat(text);
      if (!f)
        return fail(Error::wrap(
            fmt::format("invalid float value {} for {}", quote(text), description), f.error()));
      return Value(*f);
    }
    case sdk::schema::TypeString:
      // Taken exactly as given: unlike list items and map entries, a string keeps its surrounding
      // spaces.
      return Value(std::string(text));
    case sdk::schema::TypeList:
    case sdk::schema::TypeSet:
      // A set gets the same list value as a list; duplicates are not removed here.
      return parseList(text);
    case sdk::schema::TypeMap:
      return parseMap(text);
    case sdk::schema::TypeInvalid:
      break;
  }
  return fail(fmt::format("unsupported schema type {}",
                          typ == sdk::schema::TypeInvalid ? std::string("TypeInvalid")
                                                          : std::to_string(static_cast<int>(typ))));
}

std::string buildExpectedIDString(const std::vector<importComponent>& components) {
  std::string out;
  for (const auto& c : components) {
    // Each component adds at least its brackets, so out is empty only before the first one. A
    // required zone followed by an optional name gives "<zone>/[name]".
    if (!out.empty()) out += "/";
    out += c.kind == componentOptional ? "[" + c.key + "]" : "<" + c.key + ">";
  }
  return out;
}

namespace {

OnePerType<ImportFormat>& declaredFormats() {
  // Built on first use, so a format declared while globals of another source file are being
  // initialized still finds the registry ready.
  static OnePerType<ImportFormat> formats("import formats");
  return formats;
}

}  // namespace

const ImportFormat& declareImportFormat(ImportFormat f) {
  // Built in a statement of its own because the order of a call's arguments is not fixed, and f
  // could already be moved from by the time its components were read.
  std::string shown = buildExpectedIDString(f.components);
  return declaredFormats().declare(std::move(f), std::move(shown));
}

std::vector<const ImportFormat*> importFormats() { return declaredFormats().all(); }

const ImportFormat* importFormatOf(std::string_view type) { return declaredFormats().of(type); }

const std::vector<std::string>& refusedImportFormats() { return declaredFormats().refused(); }

// The reverse of importWith: others holds the values of the non-ID components in format order,
// skipped ones included. For a zone followed by the ID, id "7" with others {"z"} gives "z/7".
std::string importIdentifier(const ImportFormat& format, const std::string& id,
                             const std::vector<std::string>& others) {
  std::string out;
  size_t next = 0;
  for (const auto& c : format.components) {
    std::string_view part = id;
    if (c.kind != componentID) {
      // When others runs out, the part is empty instead of a read past the end.
      part = next < others.size() ? std::string_view(others[next]) : std::string_view();
      ++next;
      // Stops before the slash is added, since importWith refuses an identifier with an empty last
      // part.
      if (c.kind == componentOptional && part.empty()) break;
    }
    if (!out.empty()) out += "/";
    out += part;
  }
  return out;
}

namespace {

sdk::schema::ResourceImporter importerOf(std::vector<importComponent> components,
                                         ImportFillFunc fill, bool restInLast) {
  if (auto ok = checkComponents(components); !ok) {
    // A broken list does not fail the construction; the importer returned gives this error on
    // every import instead.
    Error err = ok.error();
    return {.StateContext = [err](const sdk::core::Context&, ResourceData&,
                                  const std::any&) -> Result<std::vector<ResourceData>> {
      return fail(err);
    }};
  }
  // Copies of the importer's function share this one list, which is const and so cannot change
  // between imports.
  auto list = std::make_shared<const std::vector<importComponent>>(std::move(components));
  return {.StateContext = [list, fill = std::move(fill), restInLast](
                              const sdk::core::Context& ctx, ResourceData& d,
                              const std::any& meta) -> Result<std::vector<ResourceData>> {
    auto imported = importWith(*list, restInLast, d);
    // A failed import is returned before the loop dereferences it, and without a fill function the
    // parsed attributes are the whole result.
    if (!imported || !fill) return imported;
    for (auto& one : *imported) {
      // The first object that cannot be filled fails the whole import.
      if (auto filled = fill(ctx, one, meta); !filled) return fail(filled.error());
    }
    return imported;
  }};
}

}  // namespace

sdk::schema::ResourceImporter newCompositeImporter(const ImportFormat& format,
                                                   ImportFillFunc fill) {
  return importerOf(format.components, std::move(fill), format.restInLast);
}

sdk::schema::ResourceImporter newCompositeImporter(std::vector<importComponent> components,
                                                   ImportFillFunc fill) {
  // With false, a "/" beyond the listed components is an error; a last component that takes the
  // rest needs an ImportFormat.
  return importerOf(std::move(components), std::move(fill), false);
}

}  // namespace drelm
