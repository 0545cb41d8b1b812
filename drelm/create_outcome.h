#pragma once
// A create whose answer never arrived whole may have been carried out all the same: the
// connection dropped after the request went out, the answer was cut off, or it came later than
// the request timeout. Reporting the failure and keeping nothing would leave an object on the
// platform that Terraform does not know, so the create looks for the object it asked for and,
// when the platform holds exactly that one, carries on with it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/error.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// True when a create that failed with err may have taken effect: no answer came, or an answer
// with a success status did not arrive whole. An answer with an error status is the platform's
// refusal, and a refused create made nothing.
bool outcomeUnknown(const sdk::core::Error& err);

// What a lookup found: the identifier of the one object the create asked for, or none when the
// platform holds no such object. A lookup that cannot tell (its call failed, or several objects
// carry the name the create sent) fails.
using Lookup = std::function<sdk::core::Result<std::optional<std::string>>()>;

// The outcome of a create that failed with createErr, as far as the platform tells it.
struct CreateOutcome {
  std::optional<std::string> id;  // the object the create made, to carry on with
  bool unsettled = false;         // the object may exist: where its identifier is known, keep it
  sdk::core::Error error;         // when id is empty: what the create returns
};

// When createErr leaves the outcome open, runs find and turns its answer into the outcome;
// otherwise (a refusal) the outcome is createErr itself. `what` names the object ("machine
// web-1") in the error of a lookup that could not tell.
CreateOutcome settleCreate(std::string_view what, const sdk::core::Error& createErr,
                           const Lookup& find);

// The identifier of the one candidate, none when there is no candidate, and an error naming
// them all when there are several: an object that merely carries the same name is never taken
// for the one the create made.
sdk::core::Result<std::optional<std::string>> soleCandidate(
    std::string_view what, const std::vector<std::string>& candidates);

// For a create whose object the configuration names (its identifier is known before it is made):
// after createErr, when the outcome is open, the identifier goes into d and read looks the object
// up. Found, the create has succeeded (the read was its last step); gone (read cleared the
// identifier), the create returns createErr; when read fails the identifier stays, so that
// Terraform keeps the object (tainted) instead of losing it.
sdk::core::Result<void> settleNamedCreate(std::string_view what, const sdk::core::Error& createErr,
                                          sdk::schema::ResourceData& d, const std::string& id,
                                          const std::function<sdk::core::Result<void>()>& read);

// True for the status of an object on its way out ("DELETING", "DELETED", "DESTROYED"): never
// the one a create has just made.
bool leavingStatus(std::string_view status);

}  // namespace drelm
