#pragma once
// A create whose answer never arrived whole may have been carried out all the same: the
// connection dropped after the request went out, the answer was cut off, or it came later than
// the request timeout. Reporting the failure and keeping nothing would leave an object on the
// platform that Terraform does not know; taking an object that merely looks like the one asked
// for would hand Terraform someone else's, which its next plan changes and its destroy deletes.
// So a create settles only on an object it can prove it made, and otherwise fails naming what
// it found and how to import it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// True when a create that failed with err may have taken effect: its request may have reached
// the platform and no answer came, an answer with a success status did not arrive whole, or a
// gateway answered 502 or 504 (the platform behind it may have acted). A request that never
// went out made nothing, and an answer with any other error status is the platform's refusal.
bool outcomeUnknown(const sdk::core::Error& err);

// How an existing object is taken over: its resource type's key ("machine") and the import
// identifier of an object of it, given the object's identifier.
struct ImportHint {
  std::string type;
  std::function<std::string(const std::string& id)> importID;
};

// "terraform import <provider>_<type>.<name> <import identifier of id>".
std::string importCommand(const ImportHint& hint, const std::string& id);

// The identifiers of the objects that carry every value the create sends, as the platform lists
// them. Called only once the create's outcome is open: a create that succeeded never lists.
using Candidates = std::function<sdk::core::Result<std::vector<std::string>>()>;

// The error of a create that failed with createErr, as far as the platform tells it. A refusal is
// createErr itself, with no look. When createErr leaves the outcome open, the candidates are
// listed: none, and the create made nothing the platform shows (createErr). Any, and nothing the
// list reports tells the one this create made from one that was there before or that another
// client made meanwhile (names need not be unique, and a create whose answer is lost may have
// been refused because its object existed): none is taken, and the error names each with the
// command that imports it. A look that fails is made again, three in all. `what` names the
// object ("machine \"web\" in cloudspace cs1").
sdk::core::Error settleCreate(std::string_view what, const ImportHint& hint,
                              const sdk::core::Error& createErr, const Candidates& find);

// For a create whose object the configuration names (its identifier is known before it is made),
// before the create is sent: whether the object exists already. Sets d's id to id and runs read,
// which clears it when the object is gone; d's id is empty afterwards. The create is sent either
// way (the platform says whether it takes it); this only tells what a lost answer may settle on.
sdk::core::Result<bool> existsBefore(sdk::schema::ResourceData& d, const std::string& id,
                                     const std::function<sdk::core::Result<void>()>& read);

// After a create that failed with createErr, when the outcome is open: an object that existed
// before the create (`before`, from existsBefore) was not made by it, and the create fails naming
// it and how to import it. Otherwise the identifier goes into d and read looks the object up:
// present now, the create made it and has succeeded (the read was its last step); gone (read
// cleared the identifier), the create returns createErr; when read fails the identifier stays,
// so that Terraform keeps the object (tainted) instead of losing it.
sdk::core::Result<void> settleNamedCreate(std::string_view what, const ImportHint& hint,
                                          const sdk::core::Error& createErr, bool before,
                                          sdk::schema::ResourceData& d, const std::string& id,
                                          const std::function<sdk::core::Result<void>()>& read);

// True for the status of an object on its way out ("DELETING", "DELETED", "DESTROYED"): never
// the one a create has just made.
bool leavingStatus(std::string_view status);

}  // namespace drelm
