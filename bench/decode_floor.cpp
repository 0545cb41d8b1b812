// The floor of the Cloudspaces decode: simdjson's On Demand parser visiting every field of the
// same document, each key compared and each value read as its type (strings unescaped, numbers
// converted), with nothing kept. No decoder that builds the records can be faster than this.
// Prints the least time of a few decodes in ms, as the Go reference does.
// Usage: decode_floor FILE [runs, default 10]
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace od = simdjson::ondemand;

// What a visit reads, summed so the compiler cannot leave the reads out.
struct Sink {
  size_t bytes = 0;
  int64_t numbers = 0;
  size_t fields = 0;
};

// Every value below v, the way a decoder with no schema would read it; false on a parse error.
bool visit(od::value v, Sink& sink) {
  od::json_type t;
  if (v.type().get(t)) return false;
  switch (t) {
    case od::json_type::object: {
      od::object o;
      if (v.get_object().get(o)) return false;
      for (auto member : o) {
        od::field f;
        if (std::move(member).get(f)) return false;
        std::string_view key;
        if (f.unescaped_key().get(key)) return false;
        sink.bytes += key.size();
        ++sink.fields;
        if (!visit(f.value(), sink)) return false;
      }
      return true;
    }
    case od::json_type::array: {
      od::array a;
      if (v.get_array().get(a)) return false;
      for (auto item : a) {
        od::value iv;
        if (item.get(iv) || !visit(iv, sink)) return false;
      }
      return true;
    }
    case od::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) return false;
      sink.bytes += s.size();
      return true;
    }
    case od::json_type::number: {
      int64_t i = 0;
      if (v.get_int64().get(i)) {
        double d = 0;
        if (v.get_double().get(d)) return false;
        i = static_cast<int64_t>(d);
      }
      sink.numbers += i;
      return true;
    }
    case od::json_type::boolean: {
      bool b = false;
      if (v.get_bool().get(b)) return false;
      sink.numbers += b;
      return true;
    }
    case od::json_type::null:
      return v.is_null();
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: decode_floor FILE [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  simdjson::padded_string doc;
  if (simdjson::padded_string::load(argv[1]).get(doc)) {
    std::fprintf(stderr, "decode_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  od::parser parser;
  double best = 1e300;
  Sink sink;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    od::document d;
    od::value root;
    if (parser.iterate(doc).get(d) || d.get_value().get(root) || !visit(root, sink)) {
      std::fprintf(stderr, "decode_floor: the document does not parse\n");
      return 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  if (sink.fields == 0) return 1;
  std::printf("%.3f\n", best);
  return 0;
}
