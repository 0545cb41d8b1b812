// The operating-system layer on Windows. This is the one file of the tree that includes a
// Windows header; the macros those headers define (ERROR, DELETE, min, max, GetObject...) stay
// inside it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// Order matters: winsock2 before windows (which would pull the old winsock), windows before the
// headers built on it.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "sdk/plugin/os.h"

namespace sdk::plugin::os {

using sdk::core::fail;
using sdk::core::Result;

namespace {

std::string utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const char* text) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// What the console control handler reports to the one ShutdownWatch. The handler runs on a
// thread of its own that the system starts, so it can only reach the watch through here.
struct WatchState {
  std::mutex mu;
  std::condition_variable cv;
  bool active = false;      // guarded by mu
  bool requested = false;   // guarded by mu
  bool terminated = false;  // guarded by mu
};
WatchState gWatch;

BOOL WINAPI onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      // Terraform passes Ctrl-C to the whole console and then stops the plugin itself.
      return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      std::lock_guard l(gWatch.mu);
      if (!gWatch.active) return FALSE;
      gWatch.terminated = true;
      gWatch.cv.notify_all();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The parent process, opened so that its end can be waited for; null when unknown. A process
// created after us cannot be our parent: that rules out a recycled process id.
HANDLE openParent() {
  DWORD self = ::GetCurrentProcessId();
  DWORD parentId = 0;
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return nullptr;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snap, &entry); more; more = ::Process32NextW(snap, &entry)) {
    if (entry.th32ProcessID == self) {
      parentId = entry.th32ParentProcessID;
      break;
    }
  }
  ::CloseHandle(snap);
  if (parentId == 0) return nullptr;
  HANDLE parent = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parentId);
  if (parent == nullptr) return nullptr;
  FILETIME parentStart, ownStart, unused1, unused2, unused3;
  if (::GetProcessTimes(parent, &parentStart, &unused1, &unused2, &unused3) &&
      ::GetProcessTimes(::GetCurrentProcess(), &ownStart, &unused1, &unused2, &unused3) &&
      ::CompareFileTime(&parentStart, &ownStart) > 0) {
    ::CloseHandle(parent);
    return nullptr;
  }
  return parent;
}

bool startWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

std::optional<std::string> getEnv(const char* name) {
  // The environment is UTF-16 on Windows; the narrow CRT copy would lose what the code page
  // cannot spell.
  std::wstring key = wide(name);
  if (key.empty()) return std::nullopt;
  DWORD n = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  DWORD got = ::GetEnvironmentVariableW(key.c_str(), value.data(), n);
  if (got >= n) return std::nullopt;  // changed between the calls
  return utf8(value.data(), static_cast<int>(got));
}

void writeAll(int fd, std::string_view text) {
  // Straight to the handle: the CRT's text mode would turn the handshake's "\n" into "\r\n".
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

int duplicate(int fd) {
  int dup = ::_dup(fd);
  if (dup < 0) return -1;
  // Not inherited by child processes, as close-on-exec does elsewhere.
  ::SetHandleInformation(handleOf(dup), HANDLE_FLAG_INHERIT, 0);
  return dup;
}

Result<std::unique_ptr<ShutdownWatch>> ShutdownWatch::install(int watchFd) {
  std::unique_ptr<ShutdownWatch> w(new ShutdownWatch());
  w->watchFd_ = watchFd;
  {
    std::lock_guard l(gWatch.mu);
    gWatch.active = true;
    gWatch.requested = false;
    gWatch.terminated = false;
  }
  // Without a console there are no console events to handle: the watch still serves request()
  // and the parent's end.
  ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
  return w;
}

ShutdownWatch::~ShutdownWatch() {
  ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
  std::lock_guard l(gWatch.mu);
  gWatch.active = false;
}

void ShutdownWatch::request() {
  std::lock_guard l(gWatch.mu);
  gWatch.requested = true;
  gWatch.cv.notify_all();
}

ShutdownWatch::Reason ShutdownWatch::wait() {
  constexpr auto kParentCheck = std::chrono::milliseconds(100);
  HANDLE parent = openParent();
  auto result = Reason::Requested;
  {
    std::unique_lock l(gWatch.mu);
    while (true) {
      if (gWatch.cv.wait_for(l, kParentCheck,
                             [] { return gWatch.requested || gWatch.terminated; })) {
        result = gWatch.terminated ? Reason::Terminated : Reason::Requested;
        gWatch.requested = false;
        gWatch.terminated = false;
        break;
      }
      if (parent != nullptr && ::WaitForSingleObject(parent, 0) == WAIT_OBJECT_0) {
        result = Reason::ParentGone;
        break;
      }
    }
  }
  if (parent != nullptr) ::CloseHandle(parent);
  return result;
}

struct StdioCapture::Impl {
  Sink sink;
  int originalStderr = -1;
  int readOut = -1;
  int readErr = -1;
  std::thread outReader;
  std::thread errReader;
  bool redirectedBack = false;  // only the owner's thread reads or writes it
  std::mutex sinkMu;  // the two readers hand their data to sink one at a time; guards the below
  std::condition_variable ended;
  int readersLeft = 2;    // readers not yet at the end of their pipe
  bool sinkGone = false;  // the owner is gone: nothing reaches sink any more

  // Windows has no poll() for pipes: one blocking reader per stream.
  void run(int fd, Channel channel) {
    char buf[64 * 1024];
    while (true) {
      int n = ::_read(fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard l(sinkMu);
      if (!sinkGone) sink(channel, std::string_view(buf, static_cast<size_t>(n)));
    }
    {
      std::lock_guard l(sinkMu);
      --readersLeft;
    }
    ended.notify_all();
  }
};

StdioCapture::StdioCapture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {
// Keeps the Windows standard handles in step with descriptors 1 and 2, for code that writes
// through the Windows API instead of the C runtime.
void syncStdHandles() {
  ::SetStdHandle(STD_OUTPUT_HANDLE, handleOf(1));
  ::SetStdHandle(STD_ERROR_HANDLE, handleOf(2));
}
}  // namespace

Result<std::unique_ptr<StdioCapture>> StdioCapture::start(Sink sink, int originalStderr) {
  auto impl = std::make_unique<Impl>();
  impl->sink = std::move(sink);
  impl->originalStderr = originalStderr;
  constexpr unsigned kPipeSize = 64 * 1024;
  int out[2], err[2];
  if (::_pipe(out, kPipeSize, _O_BINARY | _O_NOINHERIT) != 0)
    return fail("stdout pipe: cannot create");
  if (::_pipe(err, kPipeSize, _O_BINARY | _O_NOINHERIT) != 0) {
    ::_close(out[0]);
    ::_close(out[1]);
    return fail("stderr pipe: cannot create");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  bool ok = ::_dup2(out[1], 1) == 0 && ::_dup2(err[1], 2) == 0;
  ::_close(out[1]);
  ::_close(err[1]);
  impl->readOut = out[0];
  impl->readErr = err[0];
  if (!ok) {
    ::_close(out[0]);
    ::_close(err[0]);
    return fail("redirecting the standard streams failed");
  }
  syncStdHandles();
  impl->outReader = std::thread([p = impl.get()] { p->run(p->readOut, Channel::Stdout); });
  impl->errReader = std::thread([p = impl.get()] { p->run(p->readErr, Channel::Stderr); });
  return std::unique_ptr<StdioCapture>(new StdioCapture(std::move(impl)));
}

bool StdioCapture::stop(std::chrono::milliseconds bound) {
  if (!impl_->redirectedBack) {
    impl_->redirectedBack = true;
    std::fflush(stdout);
    std::fflush(stderr);
    // Replacing descriptors 1 and 2 closes the pipes' last write ends here: the readers read
    // what they hold and then their end.
    int devNull = ::_open("NUL", _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (devNull >= 0) {
      ::_dup2(devNull, 1);
      ::_close(devNull);
    }
    if (impl_->originalStderr >= 0) ::_dup2(impl_->originalStderr, 2);
    syncStdHandles();
  }
  std::unique_lock l(impl_->sinkMu);
  return impl_->ended.wait_for(l, bound, [this] { return impl_->readersLeft == 0; });
}

StdioCapture::~StdioCapture() {
  bool finished = stop(std::chrono::milliseconds(0));
  {
    std::lock_guard l(impl_->sinkMu);
    impl_->sinkGone = true;
    finished = impl_->readersLeft == 0;
  }
  if (!finished) {
    // A pipe may never end: the readers keep what they use, and the process ends around them.
    impl_->outReader.detach();
    impl_->errReader.detach();
    static_cast<void>(impl_.release());
    return;
  }
  impl_->outReader.join();
  impl_->errReader.join();
  if (impl_->readOut >= 0) ::_close(impl_->readOut);
  if (impl_->readErr >= 0) ::_close(impl_->readErr);
}

void exitNow(int status) {
  std::fflush(nullptr);
  // At once, as _exit does elsewhere: ExitProcess would first run every library's detach code
  // while other threads may hold its locks.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);
}

std::optional<int> findFreeLoopbackPort(int min, int max) {
  if (!startWinsock()) return std::nullopt;
  for (int port = min; port <= max; ++port) {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return std::nullopt;
    // Without it Windows lets a second socket share a port another one is bound to.
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = ::htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    bool free = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::closesocket(s);
    if (free) return port;
  }
  return std::nullopt;
}

}  // namespace sdk::plugin::os
