#pragma once
// A create whose answer never arrived whole may have been carried out all the same: the
// connection dropped after the request went out, the answer was cut off, or it came later than
// the request timeout. Reporting the failure and keeping nothing would leave an object on the
// platform that Terraform does not know; taking an object that merely looks like the one asked
// for would hand Terraform someone else's, which its next plan changes and its destroy deletes.
// So a create settles only on an object it can prove it made, and otherwise fails naming what
// it found and how to import it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drelm/import_state.h"
#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// True when a create that failed with err may have taken effect: its request may have reached
// the platform and no answer came, an answer with a success status did not arrive whole, or a
// gateway answered 502 or 504 (the platform behind it may have acted). A request that never
// went out made nothing, and an answer with any other error status is the platform's refusal.
bool outcomeUnknown(const sdk::core::Error& err);

// How an existing object is taken over: its resource type's import format, and the parts of
// the identifier the create knows before any object is found (all but the object's own
// identifier, in the format's order).
struct ImportHint {
  const ImportFormat& format;
  std::vector<std::string> others;

  // The import identifier of the object whose identifier is id.
  std::string importID(const std::string& id) const { return importIdentifier(format, id, others); }
};

// "terraform import '<provider>_<type>.<name>' <import identifier of id>", each word as a POSIX
// shell reads it back whole (single-quoted unless it holds only letters, digits and
// "._:/@=+,-"). An import identifier that holds what no pasted command carries whole (a line
// break, an escape or another control character, bytes that are not UTF-8) gives "import it by
// hand with the identifier" and the identifier as %q shows it instead.
std::string importCommand(const ImportHint& hint, const std::string& id);

// One object that carries every value the create sends, as the platform lists it: its identifier,
// what the error calls it where the identifier does not name it alone (empty: the identifier),
// and, where the list's rows carry one, its creation time (0 when they do not).
struct Candidate {
  std::string id;
  double created = 0;
  std::string name;
};

// The objects that carry every value the create sends, as the platform lists them. Called only
// once the create's outcome is open: a create that succeeded never lists.
using CandidateLookup = std::function<sdk::core::Result<std::vector<Candidate>>()>;

// The pauses before each later look for what a create whose outcome is open may have made: a
// platform that has just failed a create or kept it past the request timeout is often still at
// it. Each is slept on the callback's context, so a Stop ends the wait.
inline constexpr sdk::core::Duration kLookPauses[] = {
    std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8)};

// The error of a create that failed with createErr, as far as the platform tells it. A refusal is
// createErr itself, with no look. When createErr leaves the outcome open, the candidates are
// listed on the create's own context (find binds it). A look that fails is made again after a
// pause; after a request timeout or a 504 (the platform may still be making the object) so is
// one that succeeds, through every pause, unless it shows an identifier the first look that
// succeeded did not (a namesake that was there before matches from the first look on); ctx,
// which a Stop ends, is what the pauses sleep on. Any candidate, and nothing the list reports
// tells the one this create made from one that was there before or that another client made
// meanwhile (names need not be unique, and a create whose answer is lost may have been refused
// because its object existed): none is taken, and the error names them, the newest first
// (latest creation time, else highest numeric identifier, else last listed), each identifier
// where its bound allows and the newest with the commands that import them where theirs does,
// all before the create's own error, which it quotes cut to a third bound: together they fit one
// diagnostic. None, or no look that succeeds, and the error says what was looked for, that
// nothing was found by then, and what to check before applying again. Wherever the platform
// may still be making the object and no later look showed a new one, the error says so, with
// that check. `what` names the object ("machine \"web\" in cloudspace cs1").
sdk::core::Error settleCreate(const sdk::core::Context& ctx, std::string_view what,
                              const ImportHint& hint, const sdk::core::Error& createErr,
                              const CandidateLookup& find);

// The error of a create the platform refused with 409 (conflict), which it answers for an
// object that exists already, among other conflicts: where exists (asked only then) says the
// object the configuration names is there, the command that imports it (its identifier id), then
// createErr. Any other error, no id, or an object not seen (or not looked for: exists failed)
// gives createErr as it stands.
sdk::core::Error refusedAsExisting(std::string_view what, const ImportHint& hint,
                                   const std::string& id, const sdk::core::Error& createErr,
                                   const std::function<sdk::core::Result<bool>()>& exists);

// For a create whose object the configuration names (its identifier is known before it is made),
// before the create is sent: whether the object exists already. Sets d's id to id and runs read,
// which clears it when the object is gone; d's id is empty afterwards. The create is sent either
// way (the platform says whether it takes it); this only tells what a lost answer may settle on.
sdk::core::Result<bool> existsBefore(sdk::schema::ResourceData& d, const std::string& id,
                                     const std::function<sdk::core::Result<void>()>& read);

// After a create that failed with createErr, when the outcome is open (a refusal is
// refusedAsExisting's error where the object was there before): an object that
// existed before the create (`before`, from existsBefore) was not made by it, and the create fails
// naming it and how to import it. Otherwise the identifier goes into d and read looks the object
// up, again after a pause as settleCreate looks: present, the create made it and has succeeded (the
// read was its last step); gone at the last look (read cleared the identifier), the create fails
// saying it was not found by then; when the last read fails the identifier stays, so that
// Terraform keeps the object (tainted) instead of losing it.
sdk::core::Result<void> settleNamedCreate(const sdk::core::Context& ctx, std::string_view what,
                                          const ImportHint& hint, const sdk::core::Error& createErr,
                                          bool before, sdk::schema::ResourceData& d,
                                          const std::string& id,
                                          const std::function<sdk::core::Result<void>()>& read);

// How a resource type's create settles when its answer is lost: by looking through the objects
// that carry what it sent (settleCreate), which never takes one, or, for an object the
// configuration names, by reading it (settleNamedCreate), which takes one that was not there
// before. Its page explains the one it uses; the call-context unit test holds each type's
// declaration to what its create does.
enum class LostCreate { look, read };
struct LostCreateWay {
  std::string type;  // the resource type's key: "disk"
  LostCreate way;
};
// Keeps type's way for lostCreateOf(), for the life of the program, and returns it (the one
// declared before, should the type have one). Meant for a namespace-scope constant of the
// resource's file, beside its read.
const LostCreateWay& declareLostCreate(std::string type, LostCreate way);
// The way of resource type `type` (its key: "disk"); none for a type that declares none.
std::optional<LostCreate> lostCreateOf(std::string_view type);
// Each second way a type declared, refused: "disk declares two ways a lost create settles: ...".
const std::vector<std::string>& refusedLostCreateDeclarations();
// "look", "read".
std::string_view lostCreateName(LostCreate kind);

// True for the status of an object on its way out ("DELETING", "DELETED", "DESTROYED"): never
// the one a create has just made.
bool leavingStatus(std::string_view status);

}  // namespace drelm
