#include "sdk/plugin/stdio_buffer.h"

namespace sdk::plugin {

void StdioBuffer::push(Channel channel, std::string_view data) {
  if (data.empty()) return;
  {
    std::lock_guard l(mu_);
    if (data.size() > capacity_) {
      dropped_ += data.size() - capacity_;
      data = data.substr(data.size() - capacity_);
    }
    while (!chunks_.empty() && bytes_ + data.size() > capacity_) {
      bytes_ -= chunks_.front().data.size();
      dropped_ += chunks_.front().data.size();
      chunks_.pop_front();
    }
    chunks_.push_back({channel, std::string(data)});
    bytes_ += data.size();
  }
  cv_.notify_all();
}

std::vector<StdioBuffer::Chunk> StdioBuffer::take(std::chrono::milliseconds timeout) {
  std::unique_lock l(mu_);
  cv_.wait_for(l, timeout, [&] { return closed_ || !chunks_.empty(); });
  std::vector<Chunk> out;
  out.assign(std::make_move_iterator(chunks_.begin()), std::make_move_iterator(chunks_.end()));
  chunks_.clear();
  bytes_ = 0;
  return out;
}

void StdioBuffer::close() {
  {
    std::lock_guard l(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool StdioBuffer::closed() const {
  std::lock_guard l(mu_);
  return closed_;
}

bool StdioBuffer::finished() const {
  std::lock_guard l(mu_);
  return closed_ && chunks_.empty();
}

size_t StdioBuffer::takeUnreportedDrops() {
  std::lock_guard l(mu_);
  size_t n = dropped_ - reported_;
  reported_ = dropped_;
  return n;
}

size_t StdioBuffer::droppedBytes() const {
  std::lock_guard l(mu_);
  return dropped_;
}

std::vector<std::string_view> splitAfterLines(std::string_view data, size_t max) {
  std::vector<std::string_view> pieces;
  while (data.size() > max) {
    size_t nl = data.rfind('\n', max - 1);
    size_t n = nl == std::string_view::npos ? max : nl + 1;
    pieces.push_back(data.substr(0, n));
    data.remove_prefix(n);
  }
  if (!data.empty()) pieces.push_back(data);
  return pieces;
}

}  // namespace sdk::plugin
