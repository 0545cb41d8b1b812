#include "sdk/plugin/stdio.h"

#include <atomic>
#include <mutex>

#include "sdk/plugin/os.h"
#include "sdk/plugin/stdio_internal.h"

namespace sdk::plugin {

namespace {
// The process's original standard error is process-wide by nature: fd is set once by the host
// before it captures the streams; writeMu serialises writers so records never interleave.
std::atomic<int> gOriginalStderr{2};
std::mutex writeMu;
}  // namespace

void writeOriginalStderr(std::string_view text) {
  std::lock_guard l(writeMu);
  os::writeAll(gOriginalStderr.load(), text);
}

int originalStderrFd() { return gOriginalStderr.load(); }

int keepOriginalStderr() {
  int fd = gOriginalStderr.load();
  if (fd != 2) return fd;
  int dup = os::duplicate(2);
  if (dup >= 0) gOriginalStderr.store(dup);
  return gOriginalStderr.load();
}

}  // namespace sdk::plugin
