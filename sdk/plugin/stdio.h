#pragma once
// The standard error the process was started with. Once the host serves, file descriptors 1 and 2
// are captured and streamed to Terraform; components that must write to the original stream (the
// host's own log records, the token refresher's plain lines) go through these functions.
#include <string_view>

namespace sdk::plugin {

// Writes text as it stands (add the newline yourself) to the original standard error. Writes from
// several threads never interleave within one call. Safe before, during and after serve().
void writeOriginalStderr(std::string_view text);

// A file descriptor of the original standard error: 2 until the host captures the streams, a
// duplicate of the original afterwards. Valid for the life of the process; do not close it.
int originalStderrFd();

}  // namespace sdk::plugin
