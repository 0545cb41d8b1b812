/*
 * Checks the text work behind an HTTP request without any network: escaping, path and query
 * assembly, scheme choice, status text, multipart bodies and sniffed content types. The escaping,
 * path and sniffing tests walk tables and print the row's input when it fails. The multipart tests
 * hand in-memory readers to a MultipartSource and pull the body out in buffers of several sizes,
 * so the bytes must be the same wherever the reads split them.
 */
#include <gtest/gtest.h>

#include "sdk/openapi/request_build.h"

namespace sdk::openapi {
namespace {

// A space is %20 in a path but + in a query, and $&+:=@ stay bare in a path while a query escapes
// them. Both work on bytes, so a two-byte UTF-8 letter becomes two escapes.
TEST(RequestText, Escaping) {
  struct Case {
    const char* in;
    const char* path;
    const char* query;
  } cases[] = {
      {"a/b", "a%2Fb", "a%2Fb"},
      {"x y", "x%20y", "x+y"},
      {"a,b", "a%2Cb", "a%2Cb"},
      {"a;b?c#d%", "a%3Bb%3Fc%23d%25", "a%3Bb%3Fc%23d%25"},
      {"$&+:=@-_.~", "$&+:=@-_.~", "%24%26%2B%3A%3D%40-_.~"},
      {"\xc3\xa9", "%C3%A9", "%C3%A9"},
      {"{id}", "%7Bid%7D", "%7Bid%7D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathEscape(c.in), c.path) << c.in;
    EXPECT_EQ(queryEscape(c.in), c.query) << c.in;
  }
}

TEST(RequestText, PathJoiningAndExpansion) {
  struct Case {
    const char* base;
    const char* pattern;
    std::map<std::string, std::string> params;
    const char* want;
  } cases[] = {
      {"/api/1", "/customers/{customer_id}", {{"customer_id", "c1"}}, "/api/1/customers/c1"},
      {"/api/1/", "//customers//x/", {}, "/api/1/customers/x/"},
      {"/api/1", "/a/{id}/b", {{"id", ""}}, "/api/1/a//b"},
      {"/api/1", "/a/{id}", {{"id", "x/../y"}}, "/api/1/a/x%2F..%2Fy"},
      // A value that looks like another placeholder is not expanded again.
      {"/api/1", "/{a}/{b}", {{"a", "{b}"}, {"b", "2"}}, "/api/1/%7Bb%7D/2"},
      {"/api/1", "/a/{unset}", {}, "/api/1/a/{unset}"},
      {"", "/x", {}, "/x"},
      {"/", "/", {}, "/"},
  };
  for (const auto& c : cases) {
    // Joining comes first and collapses repeated slashes; values go in afterwards. That is why an
    // empty id still leaves /a//b, and why a slash inside a value arrives as %2F and adds no
    // segment.
    EXPECT_EQ(expandPath(joinPath(c.base, c.pattern), c.params), c.want) << c.pattern;
  }
}

// Byte order puts B (0x42) before _ (0x5F), a (0x61) and z (0x7A), whatever order the keys were
// written in.
TEST(RequestText, QueryKeysInByteOrder) {
  EXPECT_EQ(encodeQuery({{"z", "1"}, {"a", "x y"}, {"B", "a,b"}, {"_", "u"}}),
            "B=a%2Cb&_=u&a=x+y&z=1");
  EXPECT_EQ(encodeQuery({}), "");
}

// The first list decides whenever it has entries, even if the second offers https. Within the
// deciding list https wins from any position, and two empty lists give http.
TEST(RequestText, SchemeChoice) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pickScheme({"https"}, {"http"}), "https");
  EXPECT_EQ(pickScheme({"http", "https"}, {}), "https");
  EXPECT_EQ(pickScheme({"http"}, {"https"}), "http");
  EXPECT_EQ(pickScheme({}, V{"wss", "https"}), "https");
  EXPECT_EQ(pickScheme({}, {}), "http");
}

// The server's own reason is kept. An empty or absent one is filled in from the code, and a code
// without a known text, such as 599, keeps its trailing space.
TEST(RequestText, StatusMessage) {
  EXPECT_EQ(statusMessage("HTTP/1.1 404 Not Found", 404), "404 Not Found");
  EXPECT_EQ(statusMessage("HTTP/1.1 200 Fine By Me", 200), "200 Fine By Me");
  EXPECT_EQ(statusMessage("HTTP/2 404", 404), "404 Not Found");
  EXPECT_EQ(statusMessage("HTTP/1.1 418 ", 418), "418 I'm a teapot");
  EXPECT_EQ(statusMessage("", 599), "599 ");
}

class FixedReader : public NamedReader {
 public:
  FixedReader(std::string name, std::string data)
      : name_(std::move(name)), data_(std::move(data)) {}
  std::string name() const override { return name_; }
  Result<size_t> read(char* buf, size_t n) override {
    // Clamping to what is left makes the read after the last byte return 0, which marks the end:
    // DATA read by threes gives 3, 1, 0.
    size_t k = std::min(n, data_.size() - off_);
    std::copy_n(data_.data() + off_, k, buf);
    off_ += k;
    return k;
  }

 private:
  std::string name_, data_;
  size_t off_ = 0;
};

// Collects what src yields until a read returns 0 or fails. A failure just ends the text early, so
// it shows up as a mismatch in the caller's comparison.
std::string drain(MultipartSource& src, size_t step) {
  std::string out;
  std::vector<char> buf(step);
  while (auto n = src.read(buf.data(), buf.size())) {
    if (*n == 0) break;
    out.append(buf.data(), *n);
  }
  return out;
}

TEST(RequestText, MultipartBodyLayout) {
  auto file = std::make_shared<FixedReader>("img\"1\r\n.iso", "DATA");
  for (size_t step : {size_t(1), size_t(7), size_t(4096)}) {
    // Each round copies the unread reader, because reading moves its offset. The file name checks
    // header quoting: the quote gets a backslash, while CR and LF become %0D%0A and cannot start a
    // new header line.
    MultipartSource src("BND", {{"a", "1"}}, {{"file", std::make_shared<FixedReader>(*file)}});
    EXPECT_EQ(drain(src, step),
              "--BND\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
              "\r\n--BND\r\nContent-Disposition: form-data; name=\"file\"; "
              "filename=\"img\\\"1%0D%0A.iso\"\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n\r\nDATA"
              "\r\n--BND--\r\n")
        << step;
  }
}

// A part's type is sniffed from its first 512 bytes, which are read before its header; the rest
// follows as it is read, and the name loses its directories.
TEST(RequestText, MultipartPartTypeAndName) {
  // 2009 bytes, well past the sniffed prefix, so the body must join the bytes read early to those
  // read later without loss or repetition.
  std::string big = "%PDF-1.7\n" + std::string(2000, '\x01');
  for (size_t step : {size_t(1), size_t(300), size_t(4096)}) {
    MultipartSource src("B", {},
                        {{"pdf", std::make_shared<FixedReader>("/var/tmp/a\\b/inv.pdf", big)}});
    EXPECT_EQ(drain(src, step),
              "--B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"inv.pdf\"\r\n"
              "Content-Type: application/pdf\r\n\r\n" +
                  big + "\r\n--B--\r\n")
        << step;
  }
}

class FailingReader : public NamedReader {
 public:
  std::string name() const override { return "f"; }
  Result<size_t> read(char*, size_t) override { return core::fail("disk gone"); }
};

// Sniffing needs file data before the part's header can be written, so the very first read already
// reports the reader's error.
TEST(RequestText, MultipartReadFailureBeforeTheHeader) {
  MultipartSource src("B", {}, {{"f", std::make_shared<FailingReader>()}});
  char buf[64];
  EXPECT_FALSE(src.read(buf, sizeof buf).has_value());
  ASSERT_TRUE(src.error().has_value());
  EXPECT_EQ(src.error()->text(), "disk gone");
}

// Strings with NUL bytes inside that matter are built with an explicit length, since a plain
// literal would stop at the first NUL. The <htmlx row shows that a tag must end after its name to
// count as HTML.
TEST(RequestText, SniffedContentTypes) {
  struct Case {
    std::string data;
    const char* type;
  } cases[] = {
      {"%PDF-1.4", "application/pdf"},
      {"  <!DOCTYPE html><p>", "text/html; charset=utf-8"},
      {"<html>", "text/html; charset=utf-8"},
      {"<htmlx", "text/plain; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"\x89PNG\r\n\x1a\n\0\0", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"GIF89a", "image/gif"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("PK\x03\x04\0", 5), "application/zip"},
      {"\x1F\x8B\x08\0", "application/x-gzip"},
      {"\xEF\xBB\xBFhi", "text/plain; charset=utf-8"},
      {"plain words\n", "text/plain; charset=utf-8"},
      {"", "text/plain; charset=utf-8"},
      {std::string("\0\1\2", 3), "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniffContentType(c.data), c.type) << c.data;
}

}  // namespace
}  // namespace sdk::openapi
