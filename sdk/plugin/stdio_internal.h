#pragma once
// Host-side control of the original standard error (see stdio.h).
namespace sdk::plugin {

// Keeps a duplicate of file descriptor 2 as the original standard error, before the host
// captures the streams; returns it. Idempotent.
int keepOriginalStderr();

}  // namespace sdk::plugin
