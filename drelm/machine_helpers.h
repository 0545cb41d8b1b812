#pragma once
// Lookups and waits of the machine resource that its data sources and the cloudspace deletion
// share, each call bounded by the caller's context and the request timeout, and the pure network
// logic of the machine's create and update (exposed for unit tests).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "drelm/answers.h"
#include "drelm/api_call.h"
#include "drelm/client.h"
#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "swagger/generated/models/external_nic_structs.h"
#include "swagger/generated/models/virtual_machines.h"
#include "swagger/generated/models/vm_info_model.h"

namespace drelm {

// The machines of one cloudspace, as the platform lists them when asked for nothing more.
sdk::core::Result<Answer<api::models::VirtualMachines>> listMachines(
    const Calls& calls, const std::string& customerID, const std::string& cloudspaceID);

// Polls the cloudspace's machine list (a 2 s pause before each of at most 150 polls, each with
// a 10 s request timeout) until vmID is no longer listed; "VM %d did not delete within timeout"
// after that. Sleeps on ctx, and returns ctx's error when it ends first.
sdk::core::Result<void> waitForVMDeletion(const Calls& calls, const std::string& customerID,
                                          const std::string& cloudspaceID, int64_t vmID);
// The address of the machine's first interface whose network is not one of its external NICs'
// ("" when there is none), without its "/nn" suffix.
std::string privateAddress(const api::models::VMInfoModel& vm,
                           const api::models::ExternalNicStructs& nics);

// One interface of the machine as the last read stored it.
struct StoredInterface {
  int64_t networkID = 0;
  std::string ipAddress;
};

struct ExternalNetworkChange {
  std::vector<int64_t> attach;      // one network identifier per attach, in order
  std::vector<std::string> detach;  // bare addresses, in order; never empty
};

// What turns the prior external_networks list into the planned one: per network, the planned
// count against the prior count; a surplus detaches the addresses the interfaces hold on that
// network beyond the planned count (every one for a network no longer planned). Fails when an
// interface's address is neither an address nor CIDR text.
sdk::core::Result<ExternalNetworkChange> reconcileExternalNetworks(
    const std::vector<int64_t>& prior, const std::vector<int64_t>& planned,
    const std::vector<StoredInterface>& interfaces);

// The positions of the interfaces that `change` leaves in place, in order: a detached address
// takes the interface holding it. None when an address is held by several interfaces (which
// one goes is the platform's choice) or by none. Interfaces whose address is neither an
// address nor CIDR text never go (reconcileExternalNetworks refuses them first).
std::optional<std::vector<size_t>> interfacesKept(const std::vector<StoredInterface>& interfaces,
                                                  const ExternalNetworkChange& change);

}  // namespace drelm
