#include "drelm/create_outcome.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <set>

#include "drelm/api_call.h"
#include "drelm/operations.h"
#include "drelm/provider.h"
#include "sdk/core/format.h"
#include "sdk/core/log.h"
#include "sdk/openapi/api_error.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"

namespace drelm {

namespace {

constexpr size_t kNamedCommands = 10;  // candidates a failed create gives import commands for
// What a lost create's error may spend on the object's name, on the identifiers it lists, on
// their commands and on each text it quotes (the create's error, a failed look's): together with
// the words around them they stay within one diagnostic, so whatever the platform sends, the
// create's own error, which comes last, is never cut away.
constexpr size_t kWhatBound = 1024;
constexpr size_t kListedIDsBound = 3 * 1024;
constexpr size_t kCommandsBound = 6 * 1024;
constexpr size_t kQuotedBound = 4 * 1024;
static_assert(2 * kWhatBound + kListedIDsBound + kCommandsBound + kQuotedBound + 1024 <=
              sdk::core::kDiagnosticTextBound);

// Where an identifier takes the place of a command that could not carry it.
constexpr std::string_view kByHand = "import it by hand with the identifier ";

// A character a POSIX shell takes as it stands anywhere in a word.
bool plainInWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("._:/@=+,-").find(c) != std::string_view::npos;
}

bool plain(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), plainInWord);
}

// text as one word of a POSIX shell: as it stands when plain, else in single quotes, inside
// which only a single quote needs an escape.
std::string shellWord(std::string_view text) {
  if (plain(text)) return std::string(text);
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// An identifier as a list in a text shows it: as it stands when plain, else as %q shows it.
std::string shownID(std::string_view id) {
  return plain(id) ? std::string(id) : sdk::core::quote(id);
}

// The platform may still be carrying the create out: it kept the request past its timeout, or a
// gateway stopped waiting for it.
bool mayStillBeActing(const sdk::core::Error& err) {
  return sdk::core::isDeadlineExceeded(err) || sdk::openapi::isAPIErrorCode(err, 504);
}

// What one look tells: the outcome is settled (no later look could change what the error says),
// it stays open (a later look may show what the create made), or the look failed.
enum class Look { Settled, Open, Failed };

// How the looks went: how many were made, over how long, and why they ended early.
struct Looks {
  int made = 0;
  sdk::core::Duration took{0};
  std::optional<sdk::core::Error> stopped;  // ctx ended in a pause
};

// Looks at once, then again after each pause of kLookPauses while a look fails, or leaves the
// outcome open and the platform may still be at work (`acting`).
Looks lookWithPauses(const sdk::core::Context& ctx, std::string_view what, bool acting,
                     const std::function<Look()>& look) {
  const auto start = ctx.now();
  Looks looks;
  for (size_t i = 0;; ++i) {
    Look l = look();
    ++looks.made;
    if (l == Look::Settled || (l == Look::Open && !acting) || i == std::size(kLookPauses)) break;
    // A look that failed once ctx had ended failed for that reason, as its error says: a pause
    // would only say it again.
    if (l == Look::Failed && ctx.done()) break;
    sdk::core::logf("[DEBUG] {} {}: looking again in {}", what,
                    l == Look::Failed ? "could not be looked for" : "not settled yet",
                    sdk::core::formatDuration(kLookPauses[i]));
    if (!ctx.sleepFor(kLookPauses[i])) {
      looks.stopped = waitError(ctx, fmt::format("waiting to look for {} again", what));
      break;
    }
  }
  looks.took = ctx.now() - start;
  return looks;
}

// "once, right after the create failed" or "4 times over 14s after the create failed".
std::string lookedText(const Looks& looks) {
  if (looks.made == 1) return "once, right after the create failed";
  return fmt::format(
      "{} times over {} after the create failed", looks.made,
      sdk::core::formatDuration(std::chrono::duration_cast<std::chrono::seconds>(looks.took)));
}

// The end every open outcome's error shares: what to do before applying again, and the create's
// own error, cut so that nothing before it is lost.
std::string openEnd(const sdk::core::Error& createErr) {
  return fmt::format(
      "; before applying again, check whether the platform holds it and import it if it does, "
      "or the apply may make another; the create failed with: {}",
      sdk::core::cutText(createErr.text(), kQuotedBound));
}

// Why a look was tried no more, when a Stop ended the wait for the next one.
std::string stoppedText(const Looks& looks) {
  return looks.stopped ? ", and " + looks.stopped->text() : "";
}

// The error of a create whose looks all failed, the last with lookErr.
sdk::core::Error failedLookError(std::string_view what, bool acting, const Looks& looks,
                                 const sdk::core::Error& lookErr,
                                 const sdk::core::Error& createErr) {
  return sdk::core::Error(
      fmt::format("cannot tell whether {} was created: looking for it failed ({}): {}{}{}{}", what,
                  lookedText(looks), sdk::core::cutText(lookErr.text(), kQuotedBound),
                  stoppedText(looks), acting ? "; the platform may still be making it" : "",
                  openEnd(createErr)),
      lookErr);
}

// The error of a create whose looks found nothing; `nothing` says what they did not find.
sdk::core::Error notFoundError(std::string_view what, bool acting, std::string_view nothing,
                               const Looks& looks, const sdk::core::Error& createErr) {
  return sdk::core::Error(
      fmt::format("cannot tell whether {} was created: {} when looked for {}{}{}{}", what, nothing,
                  lookedText(looks), acting ? ", and the platform may still be making it" : "",
                  stoppedText(looks), openEnd(createErr)),
      createErr);
}

// Newest first: by creation time where every row carries one, then by identifier where every
// identifier is a number, then the last listed first (lists come in creation order).
void newestFirst(std::vector<Candidate>& found) {
  const bool timed =
      std::all_of(found.begin(), found.end(), [](const Candidate& c) { return c.created > 0; });
  auto number = [](const std::string& id) -> std::optional<uint64_t> {
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    if (id.empty() || ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
    return n;
  };
  const bool numbered = std::all_of(found.begin(), found.end(),
                                    [&](const Candidate& c) { return number(c.id).has_value(); });
  std::reverse(found.begin(), found.end());
  std::stable_sort(found.begin(), found.end(), [&](const Candidate& a, const Candidate& b) {
    if (timed && a.created != b.created) return a.created > b.created;
    return numbered && *number(a.id) > *number(b.id);
  });
}

// "12, 11, 10" up to kListedIDsBound (the first one cut to it), then ", and N more".
std::string listedIDs(const std::vector<Candidate>& found) {
  std::string out;
  size_t i = 0;
  for (; i < found.size(); ++i) {
    const Candidate& c = found[i];
    std::string shown = c.name.empty()                   ? shownID(c.id)
                        : sdk::core::isPrintable(c.name) ? c.name
                                                         : sdk::core::quote(c.name);
    if (i > 0 && out.size() + shown.size() + 2 > kListedIDsBound) break;
    if (i > 0) out += ", ";
    out += sdk::core::cutText(shown, kListedIDsBound);
  }
  if (i < found.size()) out += fmt::format(", and {} more", found.size() - i);
  return out;
}

// "cmd; cmd" for the newest kNamedCommands up to kCommandsBound, then "; and N more". A command
// longer than the bound alone shows its identifier cut, to be imported by hand.
std::string importCommands(const ImportHint& hint, const std::vector<Candidate>& found) {
  std::string out;
  size_t i = 0;
  for (; i < std::min(found.size(), kNamedCommands); ++i) {
    std::string cmd = importCommand(hint, found[i].id);
    if (out.size() + cmd.size() + 2 > kCommandsBound) break;
    if (i > 0) out += "; ";
    out += cmd;
  }
  if (i == 0 && !found.empty()) {
    out = std::string(kByHand) +
          sdk::core::cutText(sdk::core::quote(hint.importID(found[0].id)), kCommandsBound);
    i = 1;
  }
  if (i < found.size()) out += fmt::format("; and {} more", found.size() - i);
  return out;
}

}  // namespace

namespace {

OnePerType<LostCreateWay>& declaredWays() {
  static OnePerType<LostCreateWay> ways("ways a lost create settles");
  return ways;
}

}  // namespace

const LostCreateWay& declareLostCreate(std::string type, LostCreate way) {
  std::string shown(lostCreateName(way));
  return declaredWays().declare({std::move(type), way}, std::move(shown));
}

std::optional<LostCreate> lostCreateOf(std::string_view type) {
  const LostCreateWay* w = declaredWays().of(type);
  if (w == nullptr) return std::nullopt;
  return w->way;
}

const std::vector<std::string>& refusedLostCreateDeclarations() { return declaredWays().refused(); }

std::string_view lostCreateName(LostCreate kind) {
  return kind == LostCreate::read ? "read" : "look";
}

bool outcomeUnknown(const sdk::core::Error& err) {
  if (sdk::openapi::requestNotSent(err)) return false;
  // A documented error status arrives as its typed answer.
  if (sdk::core::errorAs<sdk::openapi::TypedResponse>(err) != nullptr) return false;
  // An undocumented status: a success the reader does not know still took effect, and a gateway
  // that lost the platform's answer cannot say whether it acted.
  if (const auto* api = sdk::core::errorAs<sdk::openapi::APIError>(err)) {
    return (api->Code >= 200 && api->Code < 300) || api->Code == 502 || api->Code == 504;
  }
  return true;
}

std::string importCommand(const ImportHint& hint, const std::string& id) {
  std::string importID = hint.importID(id);
  // Inside single quotes a line break survives the shell but not a diagnostic's layout, and no
  // quoting a POSIX shell has writes an escape character without printing it raw.
  if (!sdk::core::isPrintable(importID)) {
    return std::string(kByHand) + sdk::core::quote(importID);
  }
  return fmt::format("terraform import {} {}",
                     shellWord(fmt::format("{}_{}.<name>", providerName, hint.format.type)),
                     shellWord(importID));
}

sdk::core::Error settleCreate(const sdk::core::Context& ctx, std::string_view whole,
                              const ImportHint& hint, const sdk::core::Error& createErr,
                              const CandidateLookup& find) {
  if (!outcomeUnknown(createErr)) return createErr;
  const std::string what = sdk::core::cutText(whole, kWhatBound);
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  // A failed look hides an object Terraform will never know of if the create made one, worse
  // than a few more list calls: a dropped connection or a refusal often passes after a pause.
  // While the platform may still be at work, a namesake that was there before matches from the
  // first look on: only an identifier the first look did not show can be what the create made.
  const bool acting = mayStillBeActing(createErr);
  std::optional<std::vector<Candidate>> found;  // by the last look that succeeded
  std::optional<sdk::core::Error> lookErr;      // of the last look, when no look succeeded
  std::set<std::string> first;                  // the identifiers the first such look showed
  bool settled = false;
  Looks looks = lookWithPauses(ctx, what, acting, [&] {
    auto r = find();
    if (!r) {
      lookErr = r.error();
      return Look::Failed;
    }
    const bool isFirst = !found;
    found = std::move(*r);
    if (isFirst) {
      for (const auto& c : *found) first.insert(c.id);
      return acting ? Look::Open : Look::Settled;
    }
    settled = std::any_of(found->begin(), found->end(),
                          [&](const Candidate& c) { return !first.contains(c.id); });
    return settled ? Look::Settled : Look::Open;
  });
  if (!found) return failedLookError(what, acting, looks, *lookErr, createErr);
  if (found->empty())
    return notFoundError(what, acting, "nothing that matches it was found", looks, createErr);
  // The newest first, since the one this create may have made is the newest: a place that
  // earlier lost creates filled holds namesakes, and only so many commands fit one diagnostic.
  newestFirst(*found);
  const bool open = acting && !settled;
  return sdk::core::Error(
      fmt::format(
          "cannot tell whether {} was created: the platform holds {} it (newest first: "
          "{}), and nothing it reports tells whether this create made one of them or "
          "they were there before, so none is kept{}; to manage one, import it: {}{}",
          what,
          found->size() == 1 ? std::string("one object that matches")
                             : fmt::format("{} objects that match", found->size()),
          listedIDs(*found),
          open ? ", and the platform may still be making it" + stoppedText(looks) : "",
          importCommands(hint, *found),
          open ? openEnd(createErr)
               : "; the create failed with: " + sdk::core::cutText(createErr.text(), kQuotedBound)),
      createErr);
}

sdk::core::Error refusedAsExisting(std::string_view whole, const ImportHint& hint,
                                   const std::string& id, const sdk::core::Error& createErr,
                                   const std::function<sdk::core::Result<bool>()>& exists) {
  if (id.empty() || !sdk::openapi::isAPIErrorCode(createErr, 409)) return createErr;
  auto there = exists();
  if (!there || !*there) return createErr;
  return sdk::core::Error(
      fmt::format("{} was not made: the platform refused it as a conflict, and holds it "
                  "already; to manage it, import it: {}; the create failed with: {}",
                  sdk::core::cutText(whole, kWhatBound), importCommand(hint, id),
                  sdk::core::cutText(createErr.text(), kQuotedBound)),
      createErr);
}

sdk::core::Result<bool> existsBefore(sdk::schema::ResourceData& d, const std::string& id,
                                     const std::function<sdk::core::Result<void>()>& read) {
  d.SetId(id);
  auto r = read();
  bool exists = !d.Id().empty();
  d.SetId("");
  if (!r) return sdk::core::fail(r.error());
  return exists;
}

sdk::core::Result<void> settleNamedCreate(const sdk::core::Context& ctx, std::string_view whole,
                                          const ImportHint& hint, const sdk::core::Error& createErr,
                                          bool before, sdk::schema::ResourceData& d,
                                          const std::string& id,
                                          const std::function<sdk::core::Result<void>()>& read) {
  if (id.empty() || !outcomeUnknown(createErr)) {
    // What was there before the create is what the conflict is about: an earlier apply's create
    // that was cut short made it.
    return sdk::core::fail(refusedAsExisting(whole, hint, id, createErr,
                                             [&] { return sdk::core::Result<bool>(before); }));
  }
  const std::string what = sdk::core::cutText(whole, kWhatBound);
  if (before) {
    return sdk::core::fail(sdk::core::Error(
        fmt::format("{} was not made: it existed before its create and is never taken for it; to "
                    "manage it, import it: {}; the create failed with: {}",
                    what, importCommand(hint, id),
                    sdk::core::cutText(createErr.text(), kQuotedBound)),
        createErr));
  }
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  // It was not there before: present now, the create made it.
  const bool acting = mayStillBeActing(createErr);
  sdk::core::Result<void> r;
  Looks looks = lookWithPauses(ctx, what, acting, [&] {
    d.SetId(id);
    r = read();
    if (!r) return Look::Failed;
    return d.Id().empty() ? Look::Open : Look::Settled;
  });
  if (!r) {
    // The identifier stays: the object may be there, and Terraform keeps it tainted.
    d.SetId(id);
    return sdk::core::fail(failedLookError(what, acting, looks, r.error(), createErr));
  }
  if (d.Id().empty()) {
    return sdk::core::fail(notFoundError(what, acting, "it was not found", looks, createErr));
  }
  sdk::core::logf("[DEBUG] Found {} that the create made: {}", what, d.Id());
  return {};
}

bool leavingStatus(std::string_view status) {
  return status == "DELETING" || status == "DELETED" || status == "DESTROYED";
}

}  // namespace drelm
