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
  EXPECT_EQ(b.takeUnreportedDrops(), 4u + 3u);
  EXPECT_EQ(b.takeUnreportedDrops(), 0u);  // said once
  b.push(Channel::Stdout, "0123456789");
  b.push(Channel::Stdout, "d");
  EXPECT_EQ(b.takeUnreportedDrops(), 10u);
  EXPECT_EQ(b.droppedBytes(), 4u + 3u + 10u);
}

// What the host pushed before it closed the buffer is what the client must still get: the last
// lines before a shutdown are the ones that explain it.
TEST(StdioBuffer, WhatIsPendingAtCloseIsStillTaken) {
  StdioBuffer b;
  b.push(Channel::Stdout, "last out");
  b.push(Channel::Stderr, "last err");
  b.close();
  EXPECT_FALSE(b.finished());
  auto start = std::chrono::steady_clock::now();
  auto got = b.take(100s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].channel, Channel::Stdout);
  EXPECT_EQ(got[0].data, "last out");
  EXPECT_EQ(got[1].channel, Channel::Stderr);
  EXPECT_EQ(got[1].data, "last err");
  EXPECT_TRUE(b.finished());
  EXPECT_TRUE(b.take(100s).empty());  // at once: nothing more is coming
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST(StdioBuffer, SplitAfterLines) {
  struct Case {
    std::string data;
    size_t max;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"", 4, {}},
      {"ab\n", 4, {"ab\n"}},
      {"abcd", 4, {"abcd"}},
      {"ab\ncd\nef", 4, {"ab\n", "cd\n", "ef"}},        // after the last newline that fits
      {"a\nb\ncdef", 4, {"a\nb\n", "cdef"}},            // two lines in one piece
      {"abcdefghij\nk", 4, {"abcd", "efgh", "ij\nk"}},  // a longer line is cut at the bound
      // A piece of the line end alone would be an empty message: the line is cut instead.
      {"abc\ndefg\n", 4, {"abc\n", "def", "g\n"}},
  };
  for (const auto& c : cases) {
    auto pieces = splitAfterLines(c.data, c.max);
    std::vector<std::string> got(pieces.begin(), pieces.end());
    EXPECT_EQ(got, c.want) << "data " << testing::PrintToString(c.data);
  }
}

// The receiver trims each message: a cut never splits a character, and never stands next to a
// blank (of any script) that trimming would drop, but the line end it follows. Where no cut
// keeps everything, the pieces stay bounded.
TEST(StdioBuffer, SplitKeepsCharactersAndBlanks) {
  const std::string euro = "\u20ac", grin = "\U0001F600", nbsp = "\u00a0";
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    const char* name;
    std::string data;
    size_t max;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"two-byte characters at the bound", "a\u00e9\u00e9\u00e9", 4, {"a\u00e9", "\u00e9\u00e9"}},
      {"three-byte characters at the bound", "ab" + times(euro, 3), 4, {"ab", euro, euro, euro}},
      {"four-byte characters at the bound", "a" + grin + grin, 4, {"a", grin, grin}},
      {"500 euro signs at the message bound",
       times(euro, 500),
       1024,
       {times(euro, 341), times(euro, 159)}},
      {"a blank at the bound moves the cut", "hello  world foo", 7, {"hell", "o  worl", "d foo"}},
      {"a blank after the bound", "abcd efgh", 4, {"abc", "d ef", "gh"}},
      {"a blank before a line end", "ab \ncdefg", 5, {"ab \nc", "defg"}},
      {"an indented line after a line end", "ab\n  cdefgh", 6, {"ab\n  c", "defgh"}},
      {"a CRLF line end", "ab\r\ncdef", 5, {"ab\r\n", "cdef"}},
      {"a no-break space at the bound", "ab" + nbsp + "cd", 4, {"a", "b" + nbsp + "c", "d"}},
      {"an ideographic space at the bound", "ab\u3000cd", 5, {"a", "b\u3000c", "d"}},
      // Nothing can be kept whole: bounded, still between characters.
      {"a long run of blanks", "a" + std::string(10, ' ') + "b", 4, {"a   ", "    ", "   b"}},
      {"a long run of no-break spaces", times(nbsp, 5), 4, {nbsp + nbsp, nbsp + nbsp, nbsp}},
      {"invalid bytes are characters of their own",
       "\xff\xff\xff\xff\xff",
       2,
       {"\xff\xff", "\xff\xff", "\xff"}},
      {"a truncated sequence is bytes of its own",
       "ab\xe2\x82"
       "cd",
       3,
       {"ab\xe2",
        "\x82"
        "cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = splitAfterLines(c.data, c.max);
    std::vector<std::string> got(pieces.begin(), pieces.end());
    EXPECT_EQ(got, c.want);
    std::string whole;
    for (const auto& p : got) {
      EXPECT_LE(p.size(), c.max);
      whole += p;
    }
    EXPECT_EQ(whole, c.data);
  }
}

// A read of the pipe may end inside a character: its start waits for the rest, by channel, so
// that no chunk (and so no message) holds a broken one; at close it goes as it is.
TEST(StdioBuffer, CharacterSplitBetweenPushesIsJoined) {
  StdioBuffer b;
  b.push(Channel::Stdout, "ab\xe2\x82");
  b.push(Channel::Stderr, "\xf0\x9f");
  auto got = b.take(0ms);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, "ab");
  b.push(Channel::Stdout,
         "\xac"
         "cd\xc3");
  b.push(Channel::Stderr, "\x98\x80!");
  got = b.take(0ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].channel, Channel::Stdout);
  EXPECT_EQ(got[0].data,
            "\u20ac"
            "cd");
  EXPECT_EQ(got[1].channel, Channel::Stderr);
  EXPECT_EQ(got[1].data, "\U0001F600!");
  b.close();
  got = b.take(0ms);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, "\xc3");
  EXPECT_TRUE(b.finished());
}

// A line that reaches the stream in several writes goes out in messages that trimming keeps
// whole: its end is held for the rest, and a writer gone quiet has it sent only up to a cut
// with no blank beside it, the blank waiting for what follows.
TEST(StdioBuffer, MessageCutterHoldsTheEndOfALine) {
  struct Step {
    std::string add;  // empty: the writer went quiet
    bool final;
    std::vector<std::string> sent;
  };
  struct Case {
    const char* name;
    size_t max;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"a line in two writes is one message",
       8,
       {{"ab ", false, {}}, {"cd\n", false, {"ab cd\n"}}}},
      {"finished lines go at once, the rest is held",
       16,
       {{"one\ntwo", false, {"one\n"}}, {"\n", false, {"two\n"}}}},
      {"a line that starts with a blank stays with the one before",
       16,
       {{"one\n  two", false, {}}, {"\n", false, {"one\n  two\n"}}}},
      {"quiet: sent up to the last cut with no blank beside it",
       32,
       {{"two blanks  ", false, {}},
        {"", false, {"two blank"}},
        {"  at the flush\n", false, {"s    at the flush\n"}}}},
      {"quiet with only blanks held: they wait",
       32,
       {{"   ", false, {}}, {"", false, {}}, {"", true, {"   "}}}},
      {"past the bound: whole pieces go, the unfinished one is held",
       4,
       {{"abcdefg", false, {"abcd"}}, {"h\n", false, {"efg", "h\n"}}}},
      {"a character cut by the bound is never split",
       4,
       {{"ab\u20ac", false, {"ab"}}, {"", true, {"\u20ac"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCutter cutter(c.max);
    for (const auto& step : c.steps) {
      auto got = step.add.empty() ? cutter.flush(step.final) : cutter.add(step.add);
      EXPECT_EQ(got, step.sent) << "after " << testing::PrintToString(step.add);
    }
  }
}

// A writer that ends with a prompt and then waits: however long it stays quiet, every
// character it wrote that is no blank reaches the receiver.
TEST(StdioBuffer, MessageCutterLetsAQuietPromptGo) {
  for (const std::string prompt : {"Enter a value: ", "Continue? ", "name =\t"}) {
    SCOPED_TRACE(prompt);
    MessageCutter cutter(1024);
    std::string sent;
    for (auto& m : cutter.add(prompt)) sent += m;
    for (int quiet = 0; quiet < 5; ++quiet)
      for (auto& m : cutter.flush(false)) sent += m;
    const auto last = prompt.find_last_not_of(" \t");
    EXPECT_EQ(sent.substr(0, last + 1), prompt.substr(0, last + 1));
  }
}

// Unread output that gives way keeps whole characters: the part of one is dropped with it.
TEST(StdioBuffer, BoundKeepsWholeCharacters) {
  StdioBuffer b(4);
  b.push(Channel::Stdout, "\u20ac\u20ac");
  EXPECT_EQ(joined(b.take(0ms)), "\u20ac");
  EXPECT_EQ(b.droppedBytes(), 3u);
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
