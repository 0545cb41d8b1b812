// The API description holds exactly the operations and models listed in tests/api/inventory/:
// one table per area file swagger/api/<area>.json, named <area>.tsv. A transcription that drops,
// renames, re-routes or re-keys one fails, naming it. The generator writes the same tables for
// what it generated (inventory/<area>.tsv in its output), and this test compares the two.
//
// Rows, tab-separated; blank lines and lines starting with # are ignored:
//   op     <operationId> <METHOD> <path pattern> <group> <statuses ascending, comma-separated>
//   <yes|no: XFields> model  <ModelName> <JSON keys in written order, comma-separated, or - when
//   none>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Area stem -> text of its table.
using Tables = std::map<std::string, std::string>;

// One parsed table row without its kind and name, which form its key in Rows. Area and line record
// where it was read, so that a difference found later can still point to its place.
struct Row {
  std::string area;
  // Counted from 1, including comments and blank lines.
  int line = 0;
  std::vector<std::string> cols;  // every column after the kind and the name
};

// (kind, name) -> row.
using Rows = std::map<std::pair<std::string, std::string>, Row>;

// Names the columns after kind and name, in table order. The sizes set the required width, 5 + 2 =
// 7 for op and 1 + 2 = 3 for model, and the names appear in messages. readTables also reads the
// status and xfields columns by fixed index, so a change of order here must be made there too.
const std::map<std::string, std::vector<std::string>> kColumns = {
    {"op", {"method", "path", "group", "statuses", "xfields"}},
    {"model", {"keys"}},
};

// Anything but op counts as a model, so call it only with a kind already found in kColumns.
std::string noun(const std::string& kind) { return kind == "op" ? "operation" : "model"; }

// This and areaFile share a signature so that either can be passed to readTables as its label.
// Both only build text for messages; the files are opened through the directories given by the
// build.
std::string expectedFile(const std::string& area) { return "tests/api/inventory/" + area + ".tsv"; }

std::string areaFile(const std::string& area) { return "swagger/api/" + area + ".json"; }

// Keeps empty parts: "a,,b" gives three, and an empty string gives one empty part. The result
// therefore always has a first element, which readTables relies on.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// Accepts "200,404" but refuses "404,200", the repeated "200,200" and an empty text.
bool ascendingStatuses(const std::string& s) {
  int last = 0;
  for (const auto& part : split(s, ',')) {
    // Checked before std::stoi, which would throw on text without digits. Taking unsigned char
    // keeps std::isdigit away from negative values.
    if (part.size() != 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }))
      return false;
    int code = std::stoi(part);
    // Starting from 0 and demanding a strict rise refuses repeated codes, and also 000.
    if (code <= last) return false;
    last = code;
  }
  return true;
}

// Reads every table into one set of rows; `label` names a row's origin in messages.
Rows readTables(const Tables& tables, bool checkForm, std::vector<std::string>& problems,
                std::string (*label)(const std::string&)) {
  Rows rows;
  for (const auto& [area, text] : tables) {
    std::istringstream in(text);
    std::string line;
    // The counter advances on skipped lines too, so that messages give the line number an editor
    // shows.
    for (int n = 1; std::getline(in, line); ++n) {
      // getline leaves the carriage return of a Windows line ending, which would otherwise stick
      // to the last column.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The blank test comes first, so line[0] is read only when there is a character. A # marks a
      // comment only at the very start of the line.
      if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
      std::string where = label(area) + ":" + std::to_string(n);
      auto cols = split(line, '\t');
      auto shape = kColumns.find(cols[0]);
      if (shape == kColumns.end()) {
        problems.push_back(where + ": a row starts with op or model, not \"" + cols[0] + "\"");
        continue;
      }
      // The extra two are kind and name. Passing this check is what makes the fixed indexes below
      // and the column loop in compareInventories stay in range.
      if (cols.size() != shape->second.size() + 2 || cols[1].empty()) {
        problems.push_back(where + ": " + noun(cols[0]) + " row needs " +
                           std::to_string(shape->second.size() + 2) +
                           " tab-separated columns, has " + std::to_string(cols.size()));
        // A rejected row is never stored, so a later well-formed row of the same name does not
        // count as a repeat.
        continue;
      }
      // Problems of form are reported but the row is kept and compared as well. An xfields of
      // "maybe" is thus named twice, once for its form and once as a difference.
      if (checkForm && cols[0] == "op") {
        if (cols[6] != "yes" && cols[6] != "no")
          problems.push_back(where + ": xfields of " + cols[1] + " is yes or no, not \"" + cols[6] +
                             "\"");
        if (!ascendingStatuses(cols[5]))
          problems.push_back(where + ": statuses of " + cols[1] +
                             " are not three-digit codes in ascending order: " + cols[5]);
      }
      // Dropping kind and name lines the row up with kColumns: cols[0] is the method of an
      // operation or the keys of a model.
      Row row{area, n, {cols.begin() + 2, cols.end()}};
      // emplace leaves an existing entry alone, so the first row wins and the repeat is only
      // reported. The key has no area, so a name listed in two different tables is a repeat as
      // well.
      auto [it, fresh] = rows.emplace(std::pair{cols[0], cols[1]}, row);
      if (!fresh)
        problems.push_back(where + ": " + noun(cols[0]) + " " + cols[1] +
                           " listed again (first at " + label(it->second.area) + ":" +
                           std::to_string(it->second.line) + ")");
    }
  }
  return rows;
}

// What tells two comma-separated key lists apart, shortly.
std::string keyDifference(const std::string& want, const std::string& got) {
  // For id,size in the table against id,name in the description, name ends up in missing and size
  // in extra, giving " (not listed: name; not in the description: size)".
  auto a = split(want, ','), b = split(got, ',');
  std::set<std::string> sa(a.begin(), a.end()), sb(b.begin(), b.end());
  std::string missing, extra;
  for (const auto& k : sb)
    if (!sa.count(k)) missing += (missing.empty() ? "" : ",") + k;
  for (const auto& k : sa)
    if (!sb.count(k)) extra += (extra.empty() ? "" : ",") + k;
  if (missing.empty() && extra.empty()) return " (same keys, other order)";
  std::string out;
  if (!missing.empty()) out += " not listed: " + missing + ";";
  if (!extra.empty()) out += " not in the description: " + extra + ";";
  // Removes the last semicolon, and substr(1) below drops the leading space. Both need a non-empty
  // text, which the return above ensures.
  out.pop_back();
  return " (" + out.substr(1) + ")";
}

// Every difference between the expected tables (tests/api/inventory) and the generated ones (one
// per area file of the description), by name. Empty when they agree.
std::vector<std::string> compareInventories(const Tables& expected, const Tables& generated) {
  std::vector<std::string> problems;
  // Areas present on one side only are reported first, as whole files.
  for (const auto& [area, _] : generated)
    if (!expected.count(area))
      problems.push_back(areaFile(area) + " has no table " + expectedFile(area));
  for (const auto& [area, _] : expected)
    if (!generated.count(area))
      problems.push_back(expectedFile(area) + " belongs to no area file " + areaFile(area));

  // Only the hand-kept tables are checked for form. The label decides how rows are named in
  // messages: by table for the expected side, by area file for the generated side.
  Rows want = readTables(expected, true, problems, expectedFile);
  Rows got = readTables(generated, false, problems, areaFile);
  for (const auto& [key, g] : got) {
    const auto& [kind, name] = key;
    auto w = want.find(key);
    if (w == want.end()) {
      // When the area has no table at all, that was already reported once above, so its rows are
      // not listed one by one.
      if (expected.count(g.area))
        problems.push_back(noun(kind) + " " + name + " of " + areaFile(g.area) +
                           " is missing from " + expectedFile(g.area));
      continue;
    }
    std::string where = expectedFile(w->second.area) + ":" + std::to_string(w->second.line) + ": ";
    // A row in the wrong table is still found, because the lookup ignores the area. Its columns
    // are then compared as usual, so a misplaced row can give further messages.
    if (w->second.area != g.area)
      problems.push_back(where + noun(kind) + " " + name + " belongs in " + expectedFile(g.area) +
                         ": " + areaFile(g.area) + " defines it");
    // Neither at() nor the indexing can fail: both rows passed the kind and width checks in
    // readTables, and they share the kind because it is part of the key.
    const auto& names = kColumns.at(kind);
    for (size_t i = 0; i < names.size(); ++i) {
      const auto& a = w->second.cols[i];
      const auto& b = g.cols[i];
      if (a == b) continue;
      std::string text = where + noun(kind) + " " + name + ": " + names[i] + " listed as " + a +
                         ", the description has " + b;
      // Key lists can be long, so the message also says which keys differ or that only the order
      // does.
      if (names[i] == "keys") text += keyDifference(a, b);
      problems.push_back(text);
    }
  }
  // The opposite direction: rows the table lists but the description lacks. The loop above cannot
  // see them, as it walks the generated rows.
  for (const auto& [key, w] : want)
    if (!got.count(key))
      problems.push_back(expectedFile(w.area) + ":" + std::to_string(w.line) + ": " +
                         noun(key.first) + " " + key.second + " is not in the description");
  return problems;
}

// Binary mode keeps the bytes as they are; readTables deals with carriage returns itself. A file
// that cannot be opened reads as empty text.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each line starts with its own line break, so the list begins below the message it is appended
// to, and an empty list adds nothing.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

// Compares the real tables with the generator's output and reports all differences in one failure.
TEST(Inventory, TablesMatchWhatTheGeneratorProduced) {
  Tables expected, generated;
  // The areas come from the description's JSON files, not from the generated directory, so a
  // leftover generated table of a removed area is not read.
  for (const auto& e : fs::directory_iterator(fs::path(DRELM_SWAGGER_DIR) / "api")) {
    if (e.path().extension() != ".json") continue;
    std::string area = e.path().stem().string();
    fs::path table = fs::path(DRELM_GENERATED_INVENTORY_DIR) / (area + ".tsv");
    // An area file without a generated table means the generator is older than the description.
    ASSERT_TRUE(fs::exists(table)) << table << " is missing: regenerate the API client";
    generated[area] = readFile(table);
  }
  // Takes every table found, not just those of known areas, so that a table whose area file is
  // gone is reported too.
  for (const auto& e : fs::directory_iterator(DRELM_INVENTORY_DIR)) {
    if (e.path().extension() == ".tsv") expected[e.path().stem().string()] = readFile(e.path());
  }
  // With no area files and no tables the comparison would find nothing to object to and pass; this
  // catches a wrong directory.
  ASSERT_FALSE(generated.empty());
  auto problems = compareInventories(expected, generated);
  EXPECT_TRUE(problems.empty()) << problems.size() << " differences between the inventory and the"
                                << " API description:" << joined(problems);
}

// Feeds compareInventories small tables made in memory and checks the full wording of its
// messages, so changing a message means changing it here as well.
TEST(Inventory, ComparisonNamesEveryDifference) {
  // The usual description side. Most rows below alter the expected table against these two lines.
  // The text ends in a newline, so rows can be joined by simple addition.
  const std::string op = "op\tgetThing\tGET\t/things/{id}\tcustomers\t200,404\tyes\n";
  const std::string model = "model\tThing\tid,name\n";
  struct Case {
    const char* name;
    Tables expected, generated;
    std::vector<std::string> problems;
  };
  // In the first row the "\r\n" after op forms a line holding only a carriage return, which must
  // count as blank. The two sides also list their rows in different order, which must not matter.
  const std::vector<Case> cases = {
      {"equal, with comments and blank lines",
       {{"a", "# things\n\n" + op + "\r\n" + model}},
       {{"a", model + op}},
       {}},
      {"an area file without table and a table without area file",
       {{"b", ""}},
       {{"a", ""}},
       {"swagger/api/a.json has no table tests/api/inventory/a.tsv",
        "tests/api/inventory/b.tsv belongs to no area file swagger/api/b.json"}},
      {"missing and extra rows",
       {{"a", "op\tgetOther\tGET\t/o\tcustomers\t200\tno\n"}},
       {{"a", op + model}},
       {"operation getThing of swagger/api/a.json is missing from tests/api/inventory/a.tsv",
        "model Thing of swagger/api/a.json is missing from tests/api/inventory/a.tsv",
        "tests/api/inventory/a.tsv:1: operation getOther is not in the description"}},
      {"a row in the table of another area",
       {{"a", op}, {"b", model}},
       {{"a", model}, {"b", op}},
       {"tests/api/inventory/b.tsv:1: model Thing belongs in tests/api/inventory/a.tsv: "
        "swagger/api/a.json defines it",
        "tests/api/inventory/a.tsv:1: operation getThing belongs in tests/api/inventory/b.tsv: "
        "swagger/api/b.json defines it"}},
      {"every column of an operation",
       {{"a", "op\tgetThing\tPUT\t/things/{thing}\talpha\t200\tno\n"}},
       {{"a", op}},
       {"tests/api/inventory/a.tsv:1: operation getThing: method listed as PUT, the description "
        "has GET",
        "tests/api/inventory/a.tsv:1: operation getThing: path listed as /things/{thing}, the "
        "description has /things/{id}",
        "tests/api/inventory/a.tsv:1: operation getThing: group listed as alpha, the description "
        "has customers",
        "tests/api/inventory/a.tsv:1: operation getThing: statuses listed as 200, the "
        "description has 200,404",
        "tests/api/inventory/a.tsv:1: operation getThing: xfields listed as no, the description "
        "has yes"}},
      {"keys in another order, and keys missing on either side",
       {{"a", "model\tThing\tname,id\nmodel\tOther\tid,size\n"}},
       {{"a", model + "model\tOther\tid,name\n"}},
       {"tests/api/inventory/a.tsv:1: model Thing: keys listed as name,id, the description has "
        "id,name (same keys, other order)",
        "tests/api/inventory/a.tsv:2: model Other: keys listed as id,size, the description has "
        "id,name (not listed: name; not in the description: size)"}},
      {"malformed and repeated rows",
       {{"a",
         "op\tgetThing\tGET\n"
         "thing\tX\n"
         "op\tgetThing\tGET\t/things/{id}\tcustomers\t404,200\tmaybe\n" +
             model + model}},
       {{"a", "op\tgetThing\tGET\t/things/{id}\tcustomers\t200,404\tyes\n" + model}},
       {"tests/api/inventory/a.tsv:1: operation row needs 7 tab-separated columns, has 3",
        "tests/api/inventory/a.tsv:2: a row starts with op or model, not \"thing\"",
        "tests/api/inventory/a.tsv:3: xfields of getThing is yes or no, not \"maybe\"",
        "tests/api/inventory/a.tsv:3: statuses of getThing are not three-digit codes in "
        "ascending order: 404,200",
        "tests/api/inventory/a.tsv:5: model Thing listed again (first at "
        "tests/api/inventory/a.tsv:4)",
        "tests/api/inventory/a.tsv:3: operation getThing: statuses listed as 404,200, the "
        "description has 200,404",
        "tests/api/inventory/a.tsv:3: operation getThing: xfields listed as maybe, the "
        "description has yes"}},
  };
  for (const auto& c : cases) {
    auto got = compareInventories(c.expected, c.generated);
    // Both lists are sorted, so a case states which messages appear and how often, but not their
    // order.
    std::sort(got.begin(), got.end());
    auto want = c.problems;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name << ":" << joined(got);
  }
}

}  // namespace
