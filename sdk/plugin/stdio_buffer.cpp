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
  if (closed_) return out;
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

size_t StdioBuffer::droppedBytes() const {
  std::lock_guard l(mu_);
  return dropped_;
}

}  // namespace sdk::plugin
