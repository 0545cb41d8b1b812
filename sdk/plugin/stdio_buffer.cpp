#include "sdk/plugin/stdio_buffer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "sdk/core/utf8.h"

namespace sdk::plugin {

namespace {

// Where the sequence that holds data[i] starts: i itself unless i is inside a valid sequence.
size_t sequenceStart(std::string_view data, size_t i) {
  for (size_t back = 1; back <= 3 && back <= i; ++back) {
    size_t j = i - back;
    if ((static_cast<unsigned char>(data[j]) & 0xC0) == 0x80) continue;
    auto r = sdk::core::decodeUtf8(data, j);
    return r.cp >= 0 && j + r.size > i ? j : i;
  }
  return i;
}

// The code point whose sequence ends right before data[end], or -1 (invalid byte).
int32_t runeBefore(std::string_view data, size_t end) {
  size_t j = sequenceStart(data, end - 1);
  return sdk::core::decodeUtf8(data, j).cp;
}

// What Go's unicode.IsSpace takes, and so what trimming a message drops.
bool isSpace(int32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Where the start of a character that data ends inside of begins, or data.size(): a lead byte
// followed by fewer continuation bytes than it announces, and nothing else.
size_t incompleteTail(std::string_view data) {
  for (size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    size_t j = data.size() - back;
    const auto c = static_cast<unsigned char>(data[j]);
    if ((c & 0xC0) == 0x80) continue;
    size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    return need > back ? j : data.size();
  }
  return data.size();
}

enum class Cut { Bad, Inline, AfterLine };

// What a cut of data before data[n] (0 < n < size) is worth. The receiver trims each message:
// a cut is good only where trimming its two sides drops nothing but the line end before it.
Cut cutAt(std::string_view data, size_t n) {
  if (sequenceStart(data, n) != n) return Cut::Bad;
  if (isSpace(sdk::core::decodeUtf8(data, n).cp)) return Cut::Bad;
  size_t end = n;
  bool lineEnd = data[end - 1] == '\n';
  if (lineEnd) {
    --end;
    if (end > 0 && data[end - 1] == '\r') --end;
    if (end == 0) return Cut::Bad;
  }
  if (isSpace(runeBefore(data, end))) return Cut::Bad;
  return lineEnd ? Cut::AfterLine : Cut::Inline;
}

// The length of the next piece of data (longer than max).
size_t nextCut(std::string_view data, size_t max) {
  size_t inlineCut = 0;
  for (size_t n = max; n > 0; --n) {
    Cut c = cutAt(data, n);
    if (c == Cut::AfterLine) return n;
    if (c == Cut::Inline && inlineCut == 0) inlineCut = n;
  }
  if (inlineCut > 0) return inlineCut;
  // Blanks all along, or no character boundary at all: bounded still, between sequences
  // where there is a boundary.
  for (size_t n = max; n > 0; --n) {
    if (sequenceStart(data, n) == n) return n;
  }
  return max;
}

}  // namespace

void StdioBuffer::push(Channel channel, std::string_view given) {
  if (given.empty()) return;
  {
    std::lock_guard l(mu_);
    std::string& partial = partial_[channel == Channel::Stdout ? 0 : 1];
    std::string joined;
    std::string_view data = given;
    if (!partial.empty()) {
      joined = std::move(partial) + std::string(given);
      partial.clear();
      data = joined;
    }
    size_t whole = incompleteTail(data);
    partial.assign(data.substr(whole));
    data = data.substr(0, whole);
    if (data.empty()) return;
    if (data.size() > capacity_) {
      // What is kept starts with a whole character.
      size_t from = data.size() - capacity_;
      while (from < data.size() && sequenceStart(data, from) != from) ++from;
      dropped_ += from;
      data = data.substr(from);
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
    // No rest is coming: what was held back goes as it is.
    for (Channel c : {Channel::Stdout, Channel::Stderr}) {
      std::string& partial = partial_[c == Channel::Stdout ? 0 : 1];
      if (partial.empty()) continue;
      chunks_.push_back({c, std::move(partial)});
      bytes_ += chunks_.back().data.size();
      partial.clear();
    }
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
    size_t n = nextCut(data, max);
    pieces.push_back(data.substr(0, n));
    data.remove_prefix(n);
  }
  if (!data.empty()) pieces.push_back(data);
  return pieces;
}

std::vector<std::string> MessageCutter::add(std::string_view data) {
  std::vector<std::string> out;
  quiet_ = false;
  held_.append(data);
  if (held_.size() <= max_) {
    if (!held_.empty() && held_.back() == '\n') {
      out.push_back(std::exchange(held_, {}));
    } else if (size_t nl = held_.rfind('\n');
               nl != std::string::npos && cutAt(held_, nl + 1) == Cut::AfterLine) {
      // The lines that ended go now; the one still being written waits.
      out.push_back(held_.substr(0, nl + 1));
      held_.erase(0, nl + 1);
    }
    return out;
  }
  auto pieces = splitAfterLines(held_, max_);
  size_t sent = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i + 1 == pieces.size() && pieces[i].back() != '\n') break;
    out.emplace_back(pieces[i]);
    sent += pieces[i].size();
  }
  held_.erase(0, sent);
  return out;
}

std::vector<std::string> MessageCutter::flush(bool final) {
  std::vector<std::string> out;
  if (held_.empty()) return out;
  size_t n = held_.size();
  if (!final && !std::exchange(quiet_, true)) {
    // Up to the last good cut; a held end that trimming would shorten waits for what follows.
    // A cut at the very end is judged as one before a character that is no blank.
    const std::string probe = held_ + "x";
    while (n > 0 && cutAt(probe, n) == Cut::Bad) --n;
  }
  if (n == 0) return out;
  out.push_back(held_.substr(0, n));
  held_.erase(0, n);
  return out;
}

}  // namespace sdk::plugin
