#pragma once
// The socket calls of the test servers and nothing else: a listener on 127.0.0.1, its
// connections, and a tunnel to a loopback port. Another system's port of the servers starts
// and ends here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace openapi_test::loopback {

#ifdef _WIN32
// Winsock's SOCKET, spelled without its headers.
using Socket = std::uintptr_t;
inline constexpr Socket kNoSocket = ~Socket{0};
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// A listening socket on 127.0.0.1 and the free port it got; throws std::runtime_error when
// there is none.
Socket listenOn(int& port);
// The next connection, or kNoSocket once the listener is shut down.
Socket acceptFrom(Socket listener);
// A connection to 127.0.0.1:port, or kNoSocket.
Socket connectTo(int port);
// Ends reads and writes on s at once: a blocked accept or read returns. closeSocket frees it.
void shutdownSocket(Socket s);
void closeSocket(Socket s);
// Up to n bytes; 0 at the end, negative on a failure.
long readSome(Socket s, char* buf, size_t n);
bool writeAll(Socket s, std::string_view data);
// Copies bytes both ways between a and b until either side ends or fails, or stop() is true
// (asked at least every 200 ms).
void relay(Socket a, Socket b, const std::function<bool()>& stop);

}  // namespace openapi_test::loopback
