#pragma once
// The operating-system calls the host needs (environment, file descriptors, pipes, signals,
// parent watch), behind one small interface so that the rest of the host stays portable.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace sdk::plugin::os {

std::optional<std::string> getEnv(const char* name);

// Writes all of text to fd, retrying short writes; errors (a closed reader) are dropped.
void writeAll(int fd, std::string_view text);

// A close-on-exec duplicate of fd, or -1.
int duplicate(int fd);

// Ignores SIGINT (Terraform signals the whole process group on Ctrl-C and then stops the plugin
// itself) and SIGPIPE (a vanished reader must not kill the process), and turns SIGTERM into a
// shutdown request.
class ShutdownWatch {
 public:
  enum class Reason { Requested, Terminated, ParentGone };

  // watchFd: a stream whose reader is the parent (the original standard error); its reader
  // going away counts as the parent going away. Only one watch may exist at a time.
  static sdk::core::Result<std::unique_ptr<ShutdownWatch>> install(int watchFd);
  ~ShutdownWatch();

  // Thread-safe; wakes wait().
  void request();
  // Blocks until request(), SIGTERM, or the parent process is gone.
  Reason wait();

 private:
  ShutdownWatch() = default;
  int readFd_ = -1;
  int writeFd_ = -1;
  int watchFd_ = -1;
  int parent_ = 0;
};

// Points file descriptors 1 and 2 at pipes and hands what arrives on them to sink, from a
// reader thread.
class StdioCapture {
 public:
  enum class Channel { Stdout = 1, Stderr = 2 };
  using Sink = std::function<void(Channel, std::string_view)>;

  static sdk::core::Result<std::unique_ptr<StdioCapture>> start(Sink sink, int originalStderr);
  // Flushes the C streams, points 1 at the null device and 2 back at the original standard
  // error, and waits up to bound until everything written to the pipes before has reached the
  // sink. False when the bound passed first: a write end lives on elsewhere (a child process),
  // so the end of the pipe may never come.
  bool stop(std::chrono::milliseconds bound);
  // Stops as stop(0) does and never calls the sink again. A reader that is still waiting for
  // the end of its pipe is left to it, with what it holds.
  ~StdioCapture();

 private:
  struct Impl;
  explicit StdioCapture(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Ends the process at once with status, flushing nothing but the C standard streams.
[[noreturn]] void exitNow(int status);

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call, from range
// [min, max] in order; none when every port is taken.
std::optional<int> findFreeLoopbackPort(int min, int max);

}  // namespace sdk::plugin::os
