#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace openapi_test::loopback {

namespace {

sockaddr_in loopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

}  // namespace

Socket listenOn(int& port) {
  // A client that gives up mid-answer must not kill the test process (the plugin host does the
  // same for the product).
  ::signal(SIGPIPE, SIG_IGN);
  Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("test server: socket");
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = loopbackAddress(0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("test server: cannot listen on loopback");
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

Socket acceptFrom(Socket listener) {
  Socket c = ::accept(listener, nullptr, nullptr);
  return c < 0 ? kNoSocket : c;
}

Socket connectTo(int port) {
  Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in a = loopbackAddress(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

void shutdownSocket(Socket s) { ::shutdown(s, SHUT_RDWR); }

void closeSocket(Socket s) { ::close(s); }

long readSome(Socket s, char* buf, size_t n) { return static_cast<long>(::read(s, buf, n)); }

bool writeAll(Socket s, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(s, data.data(), data.size());
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void relay(Socket a, Socket b, const std::function<bool()>& stop) {
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buf[16384];
  for (;;) {
    if (::poll(fds, 2, 200) < 0 || stop()) return;
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0 || !writeAll(fds[1 - i].fd, std::string_view(buf, static_cast<size_t>(n)))) return;
    }
  }
}

}  // namespace openapi_test::loopback
