#pragma once
// What the process writes to its captured standard streams, held until the client's
// GRPCStdio stream takes it. Bounded: a client that never reads must not stall the provider or
// grow memory without limit, so the oldest bytes give way.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sdk::plugin {

class StdioBuffer {
 public:
  enum class Channel { Stdout = 1, Stderr = 2 };
  struct Chunk {
    Channel channel;
    std::string data;
  };

  explicit StdioBuffer(size_t capacityBytes = 1 << 20) : capacity_(capacityBytes) {}

  void push(Channel channel, std::string_view data);
  // Everything pending, waiting up to timeout for the first chunk; empty on timeout or close.
  std::vector<Chunk> take(std::chrono::milliseconds timeout);
  // Wakes every taker; later takes return at once.
  void close();
  bool closed() const;
  size_t droppedBytes() const;

 private:
  const size_t capacity_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  std::deque<Chunk> chunks_;
  size_t bytes_ = 0;
  size_t dropped_ = 0;
  bool closed_ = false;
};

}  // namespace sdk::plugin
