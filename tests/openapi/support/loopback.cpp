#include "loopback.h"

// The one file of the test servers that includes a system's socket headers; on Windows the
// macros its headers define stay inside it (the build defines WIN32_LEAN_AND_MEAN and NOMINMAX).
#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace openapi_test::loopback {

namespace {

#ifdef _WIN32
using Length = int;
constexpr int kShutBoth = SD_BOTH;

// Winsock counts its users: started once for the process, never cleaned up, as the servers
// may outlive any one test.
void startSockets() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("test server: WSAStartup failed");
}
int lastError() { return ::WSAGetLastError(); }
SOCKET native(Socket s) { return static_cast<SOCKET>(s); }
int nativeClose(Socket s) { return ::closesocket(native(s)); }
int nativePoll(pollfd* fds, unsigned long n, int ms) { return ::WSAPoll(fds, n, ms); }
long nativeRead(Socket s, char* buf, size_t n) {
  return ::recv(native(s), buf, static_cast<int>(std::min<size_t>(n, 1 << 30)), 0);
}
long nativeWrite(Socket s, std::string_view data) {
  return ::send(native(s), data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 30)),
                0);
}
// A shutdown alone leaves a receive blocked in another thread waiting on Windows; cancelling the
// socket's pending operations ends it (later ones fail at once, the socket being shut).
void endBlockedCalls(Socket s) { ::CancelIoEx(reinterpret_cast<HANDLE>(native(s)), nullptr); }
// Only this socket may take the port: Windows' SO_REUSEADDR would let another bind over it.
void claimPort(Socket s) {
  BOOL exclusive = TRUE;
  ::setsockopt(native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
}
#else
using Length = socklen_t;
constexpr int kShutBoth = SHUT_RDWR;

void startSockets() {
  // A client that gives up mid-answer must not kill the test process (the plugin host does the
  // same for the product).
  ::signal(SIGPIPE, SIG_IGN);
}
int lastError() { return errno; }
int native(Socket s) { return s; }
int nativeClose(Socket s) { return ::close(s); }
int nativePoll(pollfd* fds, nfds_t n, int ms) { return ::poll(fds, n, ms); }
long nativeRead(Socket s, char* buf, size_t n) { return static_cast<long>(::read(s, buf, n)); }
long nativeWrite(Socket s, std::string_view data) {
  return static_cast<long>(::write(s, data.data(), data.size()));
}
// A shutdown ends a blocked receive by itself.
void endBlockedCalls(Socket) {}
void claimPort(Socket s) {
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}
#endif

Socket openStream() {
  startSockets();
  auto s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return s == static_cast<decltype(s)>(kNoSocket) ? kNoSocket : static_cast<Socket>(s);
}

std::string failure(const char* what) {
  return std::string("test server: ") + what + " (error " + std::to_string(lastError()) + ")";
}

sockaddr_in loopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Listeners that were shut down. Windows neither ends a blocked accept on shutdown() nor allows
// it on a listening socket, so a shutdown connects to the listener once instead, and the accept
// that wakes sees the listener here and gives up.
std::mutex shutMu;
std::set<Socket> shutListeners;

bool isListening(Socket s) {
  int listening = 0;
  Length len = sizeof listening;
  return ::getsockopt(native(s), SOL_SOCKET, SO_ACCEPTCONN, reinterpret_cast<char*>(&listening),
                      &len) == 0 &&
         listening != 0;
}

}  // namespace

Socket listenOn(int& port) {
  Socket s = openStream();
  if (s == kNoSocket) throw std::runtime_error(failure("socket"));
  claimPort(s);
  sockaddr_in a = loopbackAddress(0);
  if (::bind(native(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(native(s), 64) != 0) {
    std::string why = failure("cannot listen on loopback");
    nativeClose(s);
    throw std::runtime_error(why);
  }
  Length len = sizeof a;
  getsockname(native(s), reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

Socket acceptFrom(Socket listener) {
  auto c = ::accept(native(listener), nullptr, nullptr);
  Socket got = c == static_cast<decltype(c)>(kNoSocket) ? kNoSocket : static_cast<Socket>(c);
  std::lock_guard l(shutMu);
  if (shutListeners.contains(listener)) {
    if (got != kNoSocket) nativeClose(got);
    return kNoSocket;
  }
  return got;
}

Socket connectTo(int port) {
  Socket s = openStream();
  if (s == kNoSocket) return kNoSocket;
  sockaddr_in a = loopbackAddress(port);
  if (::connect(native(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    nativeClose(s);
    return kNoSocket;
  }
  return s;
}

void shutdownSocket(Socket s) {
  if (!isListening(s)) {
    ::shutdown(native(s), kShutBoth);
    endBlockedCalls(s);
    return;
  }
  {
    std::lock_guard l(shutMu);
    shutListeners.insert(s);
  }
  ::shutdown(native(s), kShutBoth);  // enough where the system allows it
  sockaddr_in a{};
  Length len = sizeof a;
  if (getsockname(native(s), reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    Socket wake = connectTo(ntohs(a.sin_port));
    if (wake != kNoSocket) nativeClose(wake);
  }
}

void closeSocket(Socket s) {
  {
    // The number may be handed out again, to a socket that is no shut listener.
    std::lock_guard l(shutMu);
    shutListeners.erase(s);
  }
  nativeClose(s);
}

long readSome(Socket s, char* buf, size_t n) { return nativeRead(s, buf, n); }

bool writeAll(Socket s, std::string_view data) {
  while (!data.empty()) {
    long n = nativeWrite(s, data);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void relay(Socket a, Socket b, const std::function<bool()>& stop) {
  pollfd fds[2] = {{native(a), POLLIN, 0}, {native(b), POLLIN, 0}};
  Socket ends[2] = {a, b};
  char buf[16384];
  for (;;) {
    if (nativePoll(fds, 2, 200) < 0 || stop()) return;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      long n = nativeRead(ends[i], buf, sizeof buf);
      if (n <= 0 || !writeAll(ends[1 - i], std::string_view(buf, static_cast<size_t>(n)))) return;
    }
  }
}

}  // namespace openapi_test::loopback
