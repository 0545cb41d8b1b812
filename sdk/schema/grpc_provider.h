#pragma once
// The schema framework behind the plugin seam: turns a provider definition into a
// ProviderServer (schemas on the wire, codecs, validation, plan, apply, read, import, upgrade).
#include <memory>

#include "sdk/protocol/provider_server.h"
#include "sdk/schema/provider.h"

namespace sdk::schema {

std::unique_ptr<sdk::protocol::ProviderServer> newProviderServer(
    std::shared_ptr<const Provider> provider);

}  // namespace sdk::schema
