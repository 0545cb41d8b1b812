/*
 * Turns process events into bytes on pipes so that poll() loops can wait for them. SIGTERM and
 * request() each write one byte to the same self-pipe, and wait() tells them apart by its value,
 * checking the parent between polls. Captured output flows from descriptors 1 and 2 through two
 * pipes to one reader thread, which hands it to the sink under a mutex. stop() must put those
 * descriptors back before the reader can meet the end of its pipes, and the destructor then joins
 * the reader or leaves Impl to it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "sdk/plugin/os.h"

namespace sdk::plugin::os {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// The signal handler's only way out: the write end of the watch's self-pipe (-1 when none).
std::atomic<int> gSignalFd{-1};

// Runs in signal context, so it does nothing beyond a lock-free load and write(), which is
// async-signal-safe.
void onTerm(int) {
  int fd = gSignalFd.load();
  if (fd >= 0) {
    char c = 'T';
    [[maybe_unused]] ssize_t n = ::write(fd, &c, 1);
  }
}

bool makePipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string errnoText(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::optional<std::string> getEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The lowest number allowed is 3, so the copy never lands on 0, 1 or 2, which a later dup2 could
// replace.
int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

Result<std::unique_ptr<ShutdownWatch>> ShutdownWatch::install(int watchFd) {
  std::unique_ptr<ShutdownWatch> w(new ShutdownWatch());
  int fds[2];
  if (!makePipe(fds)) return fail(errnoText("shutdown pipe"));
  w->readFd_ = fds[0];
  w->writeFd_ = fds[1];
  ::fcntl(w->writeFd_, F_SETFL, O_NONBLOCK);
  // Borrowed: the destructor closes the self-pipe but not this descriptor.
  w->watchFd_ = watchFd;
  w->parent_ = static_cast<int>(::getppid());
  // Published before the handler is installed, so the first SIGTERM already finds a pipe to write
  // to.
  gSignalFd.store(w->writeFd_);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, nullptr);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction term {};
  term.sa_handler = onTerm;
  term.sa_flags = SA_RESTART;
  ::sigemptyset(&term.sa_mask);
  ::sigaction(SIGTERM, &term, nullptr);
  return w;
}

ShutdownWatch::~ShutdownWatch() {
  // Withdrawn before the pipe is closed, so a later signal cannot write to a reused descriptor
  // number.
  gSignalFd.store(-1);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGTERM, &dfl, nullptr);
  closeFd(readFd_);
  closeFd(writeFd_);
}

void ShutdownWatch::request() {
  char c = 'R';
  // The write end is non-blocking: a full pipe drops this byte, but the unread ones already wake
  // wait().
  [[maybe_unused]] ssize_t n = ::write(writeFd_, &c, 1);
}

ShutdownWatch::Reason ShutdownWatch::wait() {
  constexpr int kParentCheckMs = 100;
  while (true) {
    // With no events asked for, poll still reports POLLERR, POLLHUP and POLLNVAL. Without a
    // watched stream the second entry is not polled and its revents stays 0.
    pollfd fds[2] = {{readFd_, POLLIN, 0}, {watchFd_, 0, 0}};
    int n = ::poll(fds, watchFd_ >= 0 ? 2 : 1, kParentCheckMs);
    if (n < 0 && errno != EINTR) return Reason::Requested;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      char c = 0;
      if (::read(readFd_, &c, 1) == 1) return c == 'T' ? Reason::Terminated : Reason::Requested;
    }
    if (n > 0 && (fds[1].revents & (POLLERR | POLLHUP))) return Reason::ParentGone;
    // A descriptor that is not open would make every poll return at once; dropping it leaves the
    // parent id check, made at least about every 100 ms.
    if (n > 0 && (fds[1].revents & POLLNVAL)) watchFd_ = -1;
    // An orphaned process gets a new parent, so a changed id means the old one ended. An
    // interrupted poll also comes through here.
    if (static_cast<int>(::getppid()) != parent_) return Reason::ParentGone;
  }
}

struct StdioCapture::Impl {
  Sink sink;
  int originalStderr = -1;
  int readOut = -1;
  int readErr = -1;
  std::thread reader;
  bool redirectedBack = false;  // only the owner's thread reads or writes it
  std::mutex mu;                // guards the three below
  std::condition_variable ended;
  bool finished = false;  // both pipes at their end
  bool sinkGone = false;  // the owner is gone: nothing reaches sink any more

  void run() {
    char buf[64 * 1024];
    int live = 2;
    pollfd fds[2] = {{readOut, POLLIN, 0}, {readErr, POLLIN, 0}};
    while (live > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // A closed write end may show as POLLHUP without POLLIN, so any event leads to a read,
        // which then returns 0.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          fds[i].fd = -1;  // poll skips negative descriptors
          --live;
          continue;
        }
        // Held during the sink call, so once the destructor has set sinkGone no call is running or
        // will start. The sink must not call stop(), which takes this same mutex.
        std::lock_guard l(mu);
        if (!sinkGone)
          sink(i == 0 ? Channel::Stdout : Channel::Stderr,
               std::string_view(buf, static_cast<size_t>(n)));
      }
    }
    {
      std::lock_guard l(mu);
      finished = true;
    }
    ended.notify_all();
  }
};

StdioCapture::StdioCapture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<StdioCapture>> StdioCapture::start(Sink sink, int originalStderr) {
  auto impl = std::make_unique<Impl>();
  impl->sink = std::move(sink);
  impl->originalStderr = originalStderr;
  int out[2], err[2];
  if (!makePipe(out)) return fail(errnoText("stdout pipe"));
  if (!makePipe(err)) {
    ::close(out[0]);
    ::close(out[1]);
    return fail(errnoText("stderr pipe"));
  }
  // Text buffered so far belongs to the original streams; flushed later, it would land in the
  // pipes.
  std::fflush(stdout);
  std::fflush(stderr);
  // Unlike the pipe descriptors, the copies at 1 and 2 are not close-on-exec, so child processes
  // inherit them and can keep a pipe open.
  bool ok = ::dup2(out[1], 1) >= 0 && ::dup2(err[1], 2) >= 0;
  ::close(out[1]);
  ::close(err[1]);
  impl->readOut = out[0];
  impl->readErr = err[0];
  if (!ok) {
    ::close(out[0]);
    ::close(err[0]);
    return fail(errnoText("redirecting the standard streams"));
  }
  // The raw pointer stays valid when impl is moved, since the object itself does not move.
  impl->reader = std::thread([p = impl.get()] { p->run(); });
  return std::unique_ptr<StdioCapture>(new StdioCapture(std::move(impl)));
}

bool StdioCapture::stop(std::chrono::milliseconds bound) {
  if (!impl_->redirectedBack) {
    impl_->redirectedBack = true;
    std::fflush(stdout);
    std::fflush(stderr);
    // Replacing descriptors 1 and 2 closes the pipes' last write ends here: the reader reads
    // what they hold and then their end.
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
      ::dup2(devNull, 1);
      ::close(devNull);
    }
    if (impl_->originalStderr >= 0) ::dup2(impl_->originalStderr, 2);
  }
  std::unique_lock l(impl_->mu);
  return impl_->ended.wait_for(l, bound, [this] { return impl_->finished; });
}

StdioCapture::~StdioCapture() {
  bool finished = stop(std::chrono::milliseconds(0));
  {
    std::lock_guard l(impl_->mu);
    impl_->sinkGone = true;
    // Read again under the lock: the reader may have finished since stop(0) gave up, and can then
    // be joined.
    finished = impl_->finished;
  }
  if (!finished) {
    // Its pipe may never end: the reader keeps what it uses, and the process ends around it.
    impl_->reader.detach();
    static_cast<void>(impl_.release());
    return;
  }
  impl_->reader.join();
  closeFd(impl_->readOut);
  closeFd(impl_->readErr);
}

void exitNow(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

// Probes by binding and closing at once, so another process may take the port before the caller
// does. With 5000 taken and 5001 free, the range 5000 to 5002 gives 5001; min above max gives
// none.
std::optional<int> findFreeLoopbackPort(int min, int max) {
  for (int port = min; port <= max; ++port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::nullopt;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);
    if (free) return port;
  }
  return std::nullopt;
}

}  // namespace sdk::plugin::os
