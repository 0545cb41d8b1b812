#include "drelm/create_outcome.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

#include "drelm/api_call.h"
#include "drelm/provider.h"
#include "sdk/core/format.h"
#include "sdk/core/log.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/transport.h"

namespace drelm {

namespace {

constexpr size_t kNamedCommands = 10;  // candidates a failed create gives import commands for
// What a lost create's error may spend on the identifiers it lists and on each text it quotes
// (the create's error, a failed look's): whatever those hold, the candidates and their commands
// fit in one diagnostic ahead of them.
constexpr size_t kListedIDsBound = 4 * 1024;
constexpr size_t kQuotedBound = 4 * 1024;

// The platform may still be carrying the create out: it kept the request past its timeout, or a
// gateway stopped waiting for it.
bool mayStillBeActing(const sdk::core::Error& err) {
  return sdk::core::isDeadlineExceeded(err) || sdk::openapi::isAPIErrorCode(err, 504);
}

enum class Look { Found, Nothing, Failed };

// How the looks went: how many were made, over how long, and why they ended early.
struct Looks {
  int made = 0;
  sdk::core::Duration took{0};
  std::optional<sdk::core::Error> stopped;  // ctx ended in a pause
};

// Looks at once, then again after each pause of kLookPauses while a look fails, or finds nothing
// and createErr says the platform may still be at work.
Looks lookWithPauses(const sdk::core::Context& ctx, std::string_view what,
                     const sdk::core::Error& createErr, const std::function<Look()>& look) {
  const bool acting = mayStillBeActing(createErr);
  const auto start = ctx.now();
  Looks looks;
  for (size_t i = 0;; ++i) {
    Look l = look();
    ++looks.made;
    if (l == Look::Found || (l == Look::Nothing && !acting) || i == std::size(kLookPauses)) break;
    sdk::core::logf("[DEBUG] {} {}: looking again in {}", what,
                    l == Look::Failed ? "could not be looked for" : "not found yet",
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

// The error of a create whose last look failed with lookErr.
sdk::core::Error failedLookError(std::string_view what, const Looks& looks,
                                 const sdk::core::Error& lookErr,
                                 const sdk::core::Error& createErr) {
  return sdk::core::Error(
      fmt::format("cannot tell whether {} was created: looking for it failed ({}): {}{}{}", what,
                  lookedText(looks), sdk::core::cutText(lookErr.text(), kQuotedBound),
                  stoppedText(looks), openEnd(createErr)),
      lookErr);
}

// The error of a create whose looks found nothing; `nothing` says what they did not find.
sdk::core::Error notFoundError(std::string_view what, std::string_view nothing, const Looks& looks,
                               const sdk::core::Error& createErr) {
  return sdk::core::Error(
      fmt::format("cannot tell whether {} was created: {} when looked for {}, and the platform "
                  "may still be making it{}{}",
                  what, nothing, lookedText(looks), stoppedText(looks), openEnd(createErr)),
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

// "12, 11, 10" up to kListedIDsBound, then ", and N more".
std::string listedIDs(const std::vector<Candidate>& found) {
  std::string out;
  size_t i = 0;
  for (; i < found.size(); ++i) {
    if (i > 0 && out.size() + found[i].id.size() + 2 > kListedIDsBound) break;
    if (i > 0) out += ", ";
    out += found[i].id;
  }
  if (i < found.size()) out += fmt::format(", and {} more", found.size() - i);
  return out;
}

}  // namespace

bool outcomeUnknown(const sdk::core::Error& err) {
  if (sdk::openapi::requestNotSent(err)) return false;
  // A documented error status arrives as its typed answer.
  if (err.as<sdk::openapi::TypedResponse>() != nullptr) return false;
  // An undocumented status: a success the reader does not know still took effect, and a gateway
  // that lost the platform's answer cannot say whether it acted.
  if (const auto* api = sdk::openapi::asAPIError(err)) {
    return (api->Code >= 200 && api->Code < 300) || api->Code == 502 || api->Code == 504;
  }
  return true;
}

std::string importCommand(const ImportHint& hint, const std::string& id) {
  return fmt::format("terraform import {}_{}.<name> {}", providerName, hint.type,
                     hint.importID(id));
}

sdk::core::Error settleCreate(const sdk::core::Context& ctx, std::string_view what,
                              const ImportHint& hint, const sdk::core::Error& createErr,
                              const Candidates& find) {
  if (!outcomeUnknown(createErr)) return createErr;
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  // A failed look hides an object Terraform will never know of if the create made one, worse
  // than a few more list calls: a dropped connection or a refusal often passes after a pause.
  sdk::core::Result<std::vector<Candidate>> found = std::vector<Candidate>{};
  Looks looks = lookWithPauses(ctx, what, createErr, [&] {
    found = find();
    if (!found) return Look::Failed;
    return found->empty() ? Look::Nothing : Look::Found;
  });
  if (!found) return failedLookError(what, looks, found.error(), createErr);
  if (found->empty())
    return notFoundError(what, "nothing that matches it was found", looks, createErr);
  // The newest first, since the one this create may have made is the newest: a place that
  // earlier lost creates filled holds namesakes, and only so many commands fit one diagnostic.
  newestFirst(*found);
  const size_t shown = std::min(found->size(), kNamedCommands);
  std::vector<std::string> commands;
  for (size_t i = 0; i < shown; ++i) commands.push_back(importCommand(hint, (*found)[i].id));
  std::string more =
      shown < found->size() ? fmt::format("; and {} more", found->size() - shown) : "";
  return sdk::core::Error(
      fmt::format("cannot tell whether {} was created: the platform holds {} it (newest first: "
                  "{}), and nothing it reports tells whether this create made one of them or "
                  "they were there before, so none is kept; to manage one, import it: {}{}; "
                  "the create failed with: {}",
                  what,
                  found->size() == 1 ? std::string("one object that matches")
                                     : fmt::format("{} objects that match", found->size()),
                  listedIDs(*found), fmt::join(commands, "; "), more,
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

sdk::core::Result<void> settleNamedCreate(const sdk::core::Context& ctx, std::string_view what,
                                          const ImportHint& hint, const sdk::core::Error& createErr,
                                          bool before, sdk::schema::ResourceData& d,
                                          const std::string& id,
                                          const std::function<sdk::core::Result<void>()>& read) {
  if (id.empty() || !outcomeUnknown(createErr)) return sdk::core::fail(createErr);
  if (before) {
    return sdk::core::fail(sdk::core::Error(
        fmt::format("{} was not made: it existed before its create and is never taken for it; to "
                    "manage it, import it: {}; the create failed with: {}",
                    what, importCommand(hint, id),
                    sdk::core::cutText(createErr.text(), kQuotedBound)),
        createErr));
  }
  sdk::core::logf("[DEBUG] No whole answer to the create of {}: looking for it", what);
  sdk::core::Result<void> r;
  Looks looks = lookWithPauses(ctx, what, createErr, [&] {
    d.SetId(id);
    r = read();
    if (!r) return Look::Failed;
    return d.Id().empty() ? Look::Nothing : Look::Found;
  });
  if (!r) {
    // The identifier stays: the object may be there, and Terraform keeps it tainted.
    d.SetId(id);
    return sdk::core::fail(failedLookError(what, looks, r.error(), createErr));
  }
  if (d.Id().empty()) {
    return sdk::core::fail(notFoundError(what, "it was not found", looks, createErr));
  }
  sdk::core::logf("[DEBUG] Found {} that the create made: {}", what, d.Id());
  return {};
}

bool leavingStatus(std::string_view status) {
  return status == "DELETING" || status == "DELETED" || status == "DESTROYED";
}

}  // namespace drelm
