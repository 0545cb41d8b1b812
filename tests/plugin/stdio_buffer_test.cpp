#include "sdk/plugin/stdio_buffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace sdk::plugin {
namespace {

using namespace std::chrono_literals;
using Channel = StdioBuffer::Channel;

std::string joined(const std::vector<StdioBuffer::Chunk>& chunks) {
  std::string s;
  for (const auto& c : chunks) s += c.data;
  return s;
}

TEST(StdioBuffer, KeepsOrderAndChannel) {
  StdioBuffer b;
  b.push(Channel::Stdout, "out1");
  b.push(Channel::Stderr, "err1");
  b.push(Channel::Stdout, "");
  auto got = b.take(0ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].channel, Channel::Stdout);
  EXPECT_EQ(got[0].data, "out1");
  EXPECT_EQ(got[1].channel, Channel::Stderr);
  EXPECT_TRUE(b.take(0ms).empty());
}

TEST(StdioBuffer, UnreadOutputIsBoundedOldestFirst) {
  StdioBuffer b(10);
  b.push(Channel::Stdout, "aaaa");
  b.push(Channel::Stdout, "bbbb");
  b.push(Channel::Stdout, "cccc");  // over 10: the oldest chunk goes
  EXPECT_EQ(joined(b.take(0ms)), "bbbbcccc");
  b.push(Channel::Stdout, "0123456789abc");  // alone larger than the bound: its tail stays
  EXPECT_EQ(joined(b.take(0ms)), "3456789abc");
  EXPECT_EQ(b.droppedBytes(), 4u + 3u);
}

// Whichever thread runs first, take returns what was pushed, and returns at once after close.
// A take's own bound is far longer than another thread needs to start on a loaded machine, and
// longer still than the check that the close, not the bound, ended it.
TEST(StdioBuffer, TakeWakesOnPushAndOnClose) {
  StdioBuffer b;
  std::thread writer([&] { b.push(Channel::Stderr, "late"); });
  EXPECT_EQ(joined(b.take(100s)), "late");
  writer.join();

  std::thread closer([&] { b.close(); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(b.take(100s).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  closer.join();
  EXPECT_TRUE(b.closed());
}

}  // namespace
}  // namespace sdk::plugin
