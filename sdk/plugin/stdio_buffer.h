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

  // A character that data ends inside of (a read of the pipe may end there) is held back until
  // the rest of it comes with the channel's next push, or until close.
  void push(Channel channel, std::string_view data);
  // Everything pending, waiting up to timeout for the first chunk; empty on timeout, and at
  // once when closed with nothing left.
  std::vector<Chunk> take(std::chrono::milliseconds timeout);
  // No more output is coming: takers get what is still pending, then nothing, without waiting.
  void close();
  bool closed() const;
  // Closed and nothing left to take.
  bool finished() const;
  size_t droppedBytes() const;
  // Bytes dropped since the last call: what a reader has not been told of yet.
  size_t takeUnreportedDrops();

 private:
  const size_t capacity_;
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  std::deque<Chunk> chunks_;
  size_t bytes_ = 0;
  size_t dropped_ = 0;
  size_t reported_ = 0;  // of dropped_
  bool closed_ = false;
  std::string partial_[2];  // by channel: the start of a character whose rest has not come
};

// data cut into pieces of at most max bytes (max > 0) for a receiver that trims each one: cut
// only between UTF-8 sequences, and never next to a blank that trimming would drop; after the
// last line end that fits where there is such a cut, else after the last character that fits
// and is no blank. A run of blanks longer than max is cut where it must.
std::vector<std::string_view> splitAfterLines(std::string_view data, size_t max);

// One stream's cutting of a channel's output into messages for a receiver that trims each one.
// A pipe read, or a C library flushing its full buffer, may end anywhere in a line: the end of a
// line that has not ended yet is held until it does, until it reaches the bound, or until the
// writer has been quiet for a while, and is then cut only where splitAfterLines would cut.
class MessageCutter {
 public:
  explicit MessageCutter(size_t max) : max_(max) {}
  // The messages data completes; what may still go on is held.
  std::vector<std::string> add(std::string_view data);
  // The writer has gone quiet: what is held, up to its last cut that trimming loses nothing at
  // (all of it when final, as no more is coming, or when it stayed quiet since the last flush:
  // a prompt waits for its answer, and its last characters must not wait with it).
  std::vector<std::string> flush(bool final);
  bool holding() const { return !held_.empty(); }

 private:
  const size_t max_;
  std::string held_;
  bool quiet_ = false;  // flushed, and nothing added since
};

}  // namespace sdk::plugin
