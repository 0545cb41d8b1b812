#pragma once
// The cloudspace resource's callbacks that live in their own file (the deletion with its waits
// and retries), declared for the definition and for unit tests.
#include "drelm/api_call.h"
#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"

namespace drelm {

// Deletes the cloudspace's machines, then the cloudspace (retried on 409 and 5xx), and waits
// until the platform reports it gone; clears the resource ID only then.
sdk::core::Result<void> resourceDrelmCloudSpaceDelete(const Calls& calls,
                                                      sdk::schema::ResourceData& d);

// Deletes every machine of the cloudspace one after the other, awaiting each one's removal.
sdk::core::Result<void> deleteCloudspaceVMs(const Calls& calls, const sdk::schema::ResourceData& d);

}  // namespace drelm
