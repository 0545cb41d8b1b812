// The generated cloudspace and shared models through the table-driven codec: written JSON,
// strict reading, validation texts and printing.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/openapi/decode_buffers.h"
#include "sdk/openapi/json_codec.h"
#include "sdk/openapi/media.h"
#include "sdk/openapi/validate.h"
#include "swagger/generated/models/cloudspace_id_model.h"
#include "swagger/generated/models/cloudspace_info_model.h"
#include "swagger/generated/models/cloudspace_info_model_resource_limits.h"
#include "swagger/generated/models/cloudspaces.h"
#include "swagger/generated/models/cloudspaces_model.h"
#include "swagger/generated/models/cloudspaces_model_external_networks.h"
#include "swagger/generated/models/create_cloudspace.h"
#include "swagger/generated/models/custom_cloudspace_firewall.h"
#include "swagger/generated/models/default_gateway.h"
#include "swagger/generated/models/location_status.h"
#include "swagger/generated/models/pagination.h"
#include "swagger/generated/models/success_model.h"
#include "swagger/generated/models/virtual_machines.h"

namespace m = drelm::api::models;
using sdk::openapi::defaultFormats;
using sdk::openapi::JsonValue;

namespace {

template <class M>
std::string marshal(const M& v) {
  auto r = v.MarshalBinary();
  EXPECT_TRUE(r.has_value()) << r.error().text();
  return r ? *r : "";
}

template <class M>
std::string bodyJSON(const M& v) {
  std::string out;
  auto r = sdk::openapi::jsonBody(std::make_shared<M>(v))->writeJSON(out, false);
  EXPECT_TRUE(r.has_value());
  return out;
}

std::string validationText(const sdk::core::Result<void>& r) { return r ? "" : r.error().text(); }

TEST(ModelWrite, CreateCloudspaceBody) {
  m::CreateCloudspace c;
  c.Location = "loc";
  c.Name = "cs";
  c.Firewall.ExternalNetworkID = 7;
  EXPECT_EQ(
      marshal(c),
      R"({"firewall":{"custom":{},"external_network_id":7,"private":false},"location":"loc","name":"cs"})");

  m::CreateCloudspace empty;
  EXPECT_EQ(marshal(empty),
            R"({"firewall":{"custom":{},"private":false},"location":null,"name":null})");

  empty.MemoryQuota = 0;  // an optional value present as zero is written
  empty.Host = "";        // a plain optional text left empty is not
  EXPECT_EQ(
      marshal(empty),
      R"({"firewall":{"custom":{},"private":false},"location":null,"memory_quota":0,"name":null})");
}

TEST(ModelWrite, EmptyAndListForms) {
  EXPECT_EQ(marshal(m::SuccessModel{}), "{}");
  EXPECT_EQ(marshal(m::Pagination{}), "{}");
  m::Cloudspaces absent;
  EXPECT_EQ(marshal(absent), R"({"locations":null,"result":null})");
  m::Cloudspaces empty;
  empty.Locations.emplace();
  empty.Result.emplace();
  EXPECT_EQ(marshal(empty), R"({"locations":[],"result":[]})");
  // A member named like its class is stored under another C++ name but keeps its key.
  m::DefaultGateway g;
  g.DefaultGateway_ = "10.0.0.1";
  EXPECT_EQ(marshal(g), R"({"default_gateway":"10.0.0.1"})");
  EXPECT_EQ(sdk::openapi::marshalBinary(std::shared_ptr<m::DefaultGateway>()).value(), "");
}

TEST(ModelWrite, HtmlEscapingOnlyInMarshalBinary) {
  m::CloudspaceIDModel id;
  id.CloudspaceID = "<a&b>\u2028";
  EXPECT_EQ(marshal(id), R"({"cloudspace_id":"\u003ca\u0026b\u003e\u2028"})");
  EXPECT_EQ(bodyJSON(id), "{\"cloudspace_id\":\"<a&b>\\u2028\"}");
}

// Text that is not valid UTF-8 is written with one \ufffd for each byte that starts no valid
// sequence, so the body is valid JSON and reads back as the raw text itself reads.
TEST(ModelWrite, InvalidTextWrittenAsReplaced) {
  struct Case {
    std::string text;
    const char* json;
  } cases[] = {
      {"a\xe9"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xf9\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xfc\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xff", R"("\ufffd")"},
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    m::CloudspaceIDModel id;
    id.CloudspaceID = c.text;
    const std::string body = bodyJSON(id);
    EXPECT_EQ(body, std::string(R"({"cloudspace_id":)") + c.json + "}") << c.json;
    m::CloudspaceIDModel back, raw;
    ASSERT_TRUE(back.UnmarshalBinary(body).has_value()) << body;
    ASSERT_TRUE(raw.UnmarshalBinary("{\"cloudspace_id\":\"" + c.text + "\"}").has_value());
    EXPECT_EQ(back.CloudspaceID, raw.CloudspaceID) << c.json;
  }
}

TEST(ModelWrite, FloatsAndNonFinite) {
  m::CloudspaceInfoModelResourceLimits l;
  struct Case {
    double v;
    std::string json;
  } cases[] = {{0.5, R"({"memory_quota":0.5})"},
               {2, R"({"memory_quota":2})"},
               {1e21, R"({"memory_quota":1e+21})"},
               {1e-7, R"({"memory_quota":1e-7})"},
               {123456.789, R"({"memory_quota":123456.789})"}};
  for (const auto& c : cases) {
    l.MemoryQuota = c.v;
    EXPECT_EQ(marshal(l), c.json);
  }
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    l.MemoryQuota = bad;
    auto r = l.MarshalBinary();
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().text().starts_with("json: unsupported value: ")) << r.error().text();
    std::string out;
    EXPECT_FALSE(sdk::openapi::jsonBody(std::make_shared<m::CloudspaceInfoModelResourceLimits>(l))
                     ->writeJSON(out, false)
                     .has_value());
  }
}

TEST(ModelRead, CloudspaceInfo) {
  m::CloudspaceInfoModel info;
  ASSERT_TRUE(info.UnmarshalBinary(R"({"cloudspace_id":"a","NAME":"n","extra":{"x":[1,{"y":null}]},
      "status":null,"creation_time":-5,"resource_limits":{}})")
                  .has_value());
  EXPECT_EQ(info.CloudspaceID, "a");
  EXPECT_EQ(info.Name, "n");  // matched regardless of case
  EXPECT_EQ(info.CreationTime, -5);
  ASSERT_TRUE(info.ResourceLimits);
  EXPECT_EQ(info.ResourceLimits->MemoryQuota, 0);

  m::CloudspaceInfoModel bare;
  ASSERT_TRUE(bare.UnmarshalBinary(std::string("\0\0{}\0", 5)).has_value());
  EXPECT_FALSE(bare.ResourceLimits);
}

// A null read into a plain field keeps what the field held, as a key read twice shows; a
// typed read that fails on the null must not have written it.
TEST(ModelRead, NullKeepsPlainValue) {
  m::CloudspaceInfoModel info;
  ASSERT_TRUE(
      info.UnmarshalBinary(R"({"name":"n","name":null,"creation_time":5,"creation_time":null,
      "resource_limits":{"memory_quota":2.5,"memory_quota":null}})")
          .has_value());
  EXPECT_EQ(info.Name, "n");
  EXPECT_EQ(info.CreationTime, 5);
  ASSERT_TRUE(info.ResourceLimits);
  EXPECT_EQ(info.ResourceLimits->MemoryQuota, 2.5);
}

TEST(ModelRead, KeysMatchHoweverWritten) {
  struct Case {
    const char* json;
    const char* id;
    const char* name;
  } cases[] = {
      {R"({"cloudspace_id":"a","name":"n"})", "a", "n"},
      {R"({"name":"n","cloudspace_id":"a"})", "a", "n"},
      {R"({"cloudspace\u005fid":"a","n\u0061me":"n"})", "a", "n"},
      {R"({"cloudspace_idx":"x","cloudspace_i":"y","cloudspace_id":"a"})", "a", ""},
      {R"({"Cloudspace_ID":"a","cloudspace_id":"b"})", "b", ""},
      {R"({"name\"":"x","name":"n"})", "", "n"},
  };
  for (const auto& c : cases) {
    m::CloudspaceInfoModel info;
    auto r = info.UnmarshalBinary(c.json);
    ASSERT_TRUE(r.has_value()) << c.json << " -> " << r.error().text();
    EXPECT_EQ(info.CloudspaceID, c.id) << c.json;
    EXPECT_EQ(info.Name, c.name) << c.json;
  }
}

// Text fields: taken as written, unescaped where they hold an escape, wherever in a word of
// the input the escape or the closing quote falls.
TEST(ModelRead, TextValuesWithAndWithoutEscapes) {
  struct Case {
    const char* json;  // the value as written
    std::string text;
  } cases[] = {
      {R"("")", ""},
      {R"("a")", "a"},
      {R"("abcdefg")", "abcdefg"},
      {R"("abcdefgh")", "abcdefgh"},
      {R"("abcdefghijklmnopq")", "abcdefghijklmnopq"},
      {R"("\"")", "\""},
      {R"("abcdefg\"")", "abcdefg\""},
      {R"("abcdefgh\\")", "abcdefgh\\"},
      {R"("abcdefghijklmno\n")", "abcdefghijklmno\n"},
      {R"("\u00e9t\u00e9")", "\xc3\xa9t\xc3\xa9"},
      {"\"\xc3\xa9t\xc3\xa9 \"", "\xc3\xa9t\xc3\xa9 "},
      {R"("a\/b")", "a/b"},
  };
  for (const auto& c : cases) {
    for (const char* tail : {"}", R"(,"status":"s"})", " }"}) {
      const std::string json = std::string(R"({"name":)") + c.json + tail;
      m::CloudspaceInfoModel info;
      auto r = info.UnmarshalBinary(json);
      ASSERT_TRUE(r.has_value()) << json << " -> " << r.error().text();
      EXPECT_EQ(info.Name, c.text) << json;
    }
  }
  m::CloudspaceInfoModel info;
  const std::string longText(1000, 'x');
  ASSERT_TRUE(info.UnmarshalBinary(R"({"name":")" + longText + R"("})").has_value());
  EXPECT_EQ(info.Name, longText);
}

// Decoding buffers are reused: what a longer document left in them is never read again.
TEST(ModelRead, ShorterDocumentAfterLongerOne) {
  m::CloudspaceInfoModel info;
  ASSERT_TRUE(info.UnmarshalBinary(R"({"name":")" + std::string(5000, 'x') + R"("} )").has_value());
  for (const char* json : {R"({"name":"b")", R"({"name":"b)", "{", ""}) {
    m::CloudspaceInfoModel again;
    EXPECT_FALSE(again.UnmarshalBinary(json).has_value()) << json;
  }
  ASSERT_TRUE(info.UnmarshalBinary(R"({"name":"b"})").has_value());
  EXPECT_EQ(info.Name, "b");
}

namespace {
// Waits (boundedly) until the idle decoding buffers hold less than bytes, decoding tick
// meanwhile, if given.
bool idleBuffersFallBelow(size_t bytes, const std::function<void()>& tick = nullptr) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sdk::openapi::idleDecodeCapacity() >= bytes) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (tick) tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct RestoreDecodeBuffersIdle {
  ~RestoreDecodeBuffersIdle() {
    sdk::openapi::setDecodeBuffersIdle(sdk::openapi::kDecodeBuffersIdle);
  }
};
}  // namespace

// The buffers a large answer needed serve the large answers after it, on this thread or
// another, until none has come for the idle time; then nothing of their size is left. Answers
// of the usual size keep buffers of the usual size, and do not keep large ones alive. Whether
// the answer was copied in or read where its body lies.
TEST(ModelRead, LargeAnswersShareBuffersUntilNoneComes) {
  RestoreDecodeBuffersIdle restore;
  const std::string large = R"({"result":[)" + std::string(4 << 20, ' ') + R"({"name":"a"}]})";
  const std::string small = R"({"result":[{"name":"b"}]})";
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> ways = {
      {"copied",
       [](const std::string& doc) {
         m::Cloudspaces out;
         return sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<m::Cloudspaces>::info, &out,
                                         std::string_view(doc))
             .has_value();
       }},
      {"in place",
       [](const std::string& doc) {
         sdk::openapi::ClientResponse resp;
         resp.body = sdk::openapi::memoryBody(doc);
         std::shared_ptr<m::Cloudspaces> read;
         return sdk::openapi::readPayload(resp, *sdk::openapi::consumerFor("application/json"),
                                          read)
             .has_value();
       }},
  };
  const size_t trace = large.size() / 8;
  for (const auto& [name, decode] : ways) {
    SCOPED_TRACE(name);
    sdk::openapi::setDecodeBuffersIdle(std::chrono::milliseconds(0));
    ASSERT_TRUE(idleBuffersFallBelow(trace)) << "what earlier tests left";
    ASSERT_TRUE(decode(large));
    EXPECT_LT(sdk::openapi::idleDecodeCapacity(), trace) << "no idle time: let go at once";
    ASSERT_TRUE(decode(small));
    const size_t usual = sdk::openapi::idleDecodeCapacity();
    EXPECT_GT(usual, 0u) << "buffers of the usual size are kept";

    sdk::openapi::setDecodeBuffersIdle(std::chrono::hours(1));
    ASSERT_TRUE(decode(large));
    const size_t grown = sdk::openapi::idleDecodeCapacity();
    EXPECT_GT(grown, large.size()) << "the buffers a large answer needed";
    ASSERT_TRUE(decode(large));
    EXPECT_EQ(sdk::openapi::idleDecodeCapacity(), grown) << "the next answer maps nothing anew";
    std::thread([&] { ASSERT_TRUE(decode(large)); }).join();
    EXPECT_EQ(sdk::openapi::idleDecodeCapacity(), grown) << "nor one on another thread";

    sdk::openapi::setDecodeBuffersIdle(std::chrono::milliseconds(200));
    ASSERT_TRUE(decode(large));
    EXPECT_TRUE(idleBuffersFallBelow(trace, [&] { EXPECT_TRUE(decode(small)); }))
        << "small answers keep a large answer's buffers past the idle time";
    ASSERT_TRUE(decode(small));
  }
}

// Decodes at once never share a set of buffers, while sets are let go of and grown again
// around them.
TEST(ModelRead, ConcurrentDecodesEachHaveTheirOwnBuffers) {
  RestoreDecodeBuffersIdle restore;
  sdk::openapi::setDecodeBuffersIdle(std::chrono::milliseconds(1));
  constexpr int kThreads = 6, kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        // Every other answer past the size kept anyway, so sets grow and are let go.
        const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        const std::string pad((i % 2) ? 200 << 10 : 0, ' ');
        const std::string doc = R"({"result":[)" + pad + R"({"name":")" + name + R"("}]})";
        m::Cloudspaces out;
        ASSERT_TRUE(sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<m::Cloudspaces>::info, &out,
                                             std::string_view(doc)));
        ASSERT_TRUE(out.Result && out.Result->size() == 1 && (*out.Result)[0]);
        ASSERT_EQ((*out.Result)[0]->Name, name);
      }
    });
  }
  for (auto& t : threads) t.join();
}

// What a document decodes into is bounded, not only its bytes: rows, list elements and
// free-form values that hold next to nothing fail the decode once they would pass the budget,
// with a typed error that says so, while a document of as many bytes of full rows decodes.
TEST(ModelRead, DecodedFormPastItsBudgetFails) {
  constexpr size_t kBudget = 1 << 20;
  auto repeat = [](std::string_view item, size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
      if (!out.empty()) out += ',';
      out += item;
    }
    return out;
  };
  const std::string full =
      R"({"cloudspace_id":"cs-000001","name":"a cloudspace with a name","location":"loc-1",)"
      R"("status":"DEPLOYED","creation_time":1700000000,"external_networks":[[{"id":7}]]})";
  sdk::openapi::DecodeOptions opts;
  opts.maxDecodedBytes = kBudget;
  struct Case {
    const char* name;
    const sdk::openapi::TypeInfo& type;
    std::string json;
    bool fits;
  };
  const Case cases[] = {
      {"rows that hold nothing", sdk::openapi::EmbeddedOf<m::Cloudspaces>::info,
       R"({"result":[)" + repeat("{}", 128 << 10) + "]}", false},
      {"a free-form list", sdk::openapi::typeOf<JsonValue>(), "[" + repeat("0", 128 << 10) + "]",
       false},
      {"a free-form object", sdk::openapi::typeOf<JsonValue>(),
       "{" + repeat(R"("":0)", 128 << 10) + "}", false},
      {"as many bytes of full rows", sdk::openapi::EmbeddedOf<m::Cloudspaces>::info,
       R"({"result":[)" + repeat(full, 128 << 10) + "]}", true},
      // 98,000 numbers fill 784 KB of their list but take the 1 MiB its buffer grew to, beside
      // the row that holds them.
      {"a list of one-digit numbers, at what its buffer takes",
       sdk::openapi::EmbeddedOf<m::VirtualMachines>::info,
       R"({"result":[{"disks":[)" + repeat("1", 192 << 10) + "]}]}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m::Cloudspaces cs;
    m::VirtualMachines vms;
    JsonValue v;
    void* dst = &c.type == &sdk::openapi::typeOf<JsonValue>() ? static_cast<void*>(&v)
                : &c.type == &sdk::openapi::EmbeddedOf<m::VirtualMachines>::info
                    ? static_cast<void*>(&vms)
                    : &cs;
    size_t decoded = 0;
    opts.decoded = &decoded;
    auto r = sdk::openapi::decodeJSON(c.type, dst, std::string_view(c.json), opts);
    if (c.fits) {
      EXPECT_TRUE(r.has_value()) << r.error().text();
      // What the read counts on from: the records and lists, within the budget.
      EXPECT_GT(decoded, cs.Result->size() * sizeof(m::CloudspacesModel));
      EXPECT_LE(decoded, kBudget);
      continue;
    }
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "the answer's decoded form would pass 1048576 bytes (1 MiB)");
    EXPECT_NE(sdk::core::errorAs<sdk::openapi::DecodedTooLarge>(r.error()), nullptr);
  }
}

TEST(ModelRead, StrictFailuresNameTheField) {
  struct Case {
    const char* json;
    const char* text;  // a part of the error text
  } cases[] = {
      {R"({"creation_time":1.5})", "CloudspaceInfoModel.creation_time of type int64"},
      {R"({"creation_time":"5"})",
       "cannot unmarshal string into field CloudspaceInfoModel.creation_time"},
      {R"({"creation_time":9223372036854775808})", "number 9223372036854775808"},
      {R"({"creation_time":1e2})", "creation_time"},
      {R"({"name":5})", "CloudspaceInfoModel.name of type string"},
      {R"({"resource_limits":[]})", "resource_limits of type *CloudspaceInfoModelResourceLimits"},
      {R"({"resource_limits":{"memory_quota":true}})",
       "CloudspaceInfoModelResourceLimits.memory_quota"},
      {R"([])", "cannot unmarshal array"},
      {R"({"name":"a"} {})", "json:"},
      {R"({"name":"a"} 5)", "json:"},
      {R"({"name":"a")", "json:"},
      {R"({"x":[1,tru]})", "json:"},
      {"", "json:"},
  };
  for (const auto& c : cases) {
    m::CloudspaceInfoModel info;
    info.Name = "kept";
    auto r = info.UnmarshalBinary(c.json);
    ASSERT_FALSE(r.has_value()) << c.json;
    EXPECT_NE(r.error().text().find(c.text), std::string::npos)
        << c.json << " -> " << r.error().text();
    EXPECT_EQ(info.Name, "kept") << "a failed decoding changes nothing";
  }
}

// A record of a list reads its keys in the order the previous record had them: whatever the
// order, the keys and the rows each record of a list has, it reads as it does alone.
TEST(ModelRead, RecordsOfAListReadAsAlone) {
  const char* records[] = {
      R"({"cloudspace_id":"a","name":"n1","status":"S","creation_time":1})",
      R"({"creation_time":2,"status":"T","name":"n2","cloudspace_id":"b"})",
      R"({"name":"n3","extra":[{"name":"no"}],"cloudspace_id":"c"})",
      R"({"cloudspace_id":"d"})",
      R"({"cloudspace_id":"e","NAME":"n5","n\u0061me":"n6","creation_time":5,"location":"L"})",
      R"({"extra":1,"other":2,"status":"U","update_time":7,"name":"n7","cloudspace_id":"f"})",
      R"({})",
      R"({"name":"n8","name":"n9","status":"V","external_networks":[[{"ip":"x","id":4}]]})",
      R"({"status":"W","name":"n10"})",
  };
  std::string list = R"({"result":[)";
  for (size_t i = 0; i < std::size(records); ++i) list += (i ? "," : "") + std::string(records[i]);
  list += "]}";
  m::Cloudspaces cs;
  auto r = cs.UnmarshalBinary(list);
  ASSERT_TRUE(r.has_value()) << r.error().text();
  ASSERT_TRUE(cs.Result);
  ASSERT_EQ(cs.Result->size(), std::size(records));
  for (size_t i = 0; i < std::size(records); ++i) {
    m::CloudspacesModel alone;
    ASSERT_TRUE(alone.UnmarshalBinary(records[i]).has_value()) << records[i];
    ASSERT_TRUE((*cs.Result)[i]) << records[i];
    EXPECT_EQ(marshal(*(*cs.Result)[i]), marshal(alone)) << records[i];
  }
  EXPECT_EQ((*cs.Result)[5]->UpdateTime, 7);
  EXPECT_EQ((*cs.Result)[7]->Name, "n9") << "the last of a repeated key holds";
}

TEST(ModelRead, ListsOfListsAndNulls) {
  m::Cloudspaces cs;
  ASSERT_TRUE(
      cs.UnmarshalBinary(R"({"result":[{"external_networks":[[{"id":3,"ip":"1.2.3.4"}],[]]},null],
      "locations":[{"location":"l1","status":"anything"}]})")
          .has_value());
  ASSERT_TRUE(cs.Result);
  ASSERT_EQ(cs.Result->size(), 2u);
  const auto& nets = (*cs.Result)[0]->ExternalNetworks;
  ASSERT_TRUE(nets);
  ASSERT_EQ(nets->size(), 2u);
  EXPECT_EQ((*nets)[0][0]->ID, 3);
  EXPECT_TRUE((*nets)[1].empty());
  EXPECT_FALSE((*cs.Result)[1]) << "a null element stays absent";
  EXPECT_TRUE(cs.Validate(defaultFormats()).has_value());
  EXPECT_EQ(marshal(*(*cs.Result)[0]), R"({"external_networks":[[{"id":3,"ip":"1.2.3.4"}],[]]})");
}

// Records are made in blocks shared by the records of one decode: each stays whole for as long
// as anyone holds it, on any thread, and goes with its last owner (the sanitizer build reports a
// block freed early or never).
TEST(ModelRead, RecordsOutliveTheirDecodeAndTheirNeighbours) {
  std::string list = R"({"result":[{"name":"gone"}],"result":[)";
  const int n = 3000;  // more records than a few blocks hold
  for (int i = 0; i < n; ++i) {
    list += (i ? "," : "") + std::string(R"({"cloudspace_id":"cs-)") + std::to_string(i) +
            R"(","name":"a name longer than the short-string buffer )" + std::to_string(i) +
            R"(","external_networks":[[{"id":)" + std::to_string(i) + "}]]}";
  }
  list += "]}";
  std::vector<std::shared_ptr<m::CloudspacesModel>> kept;
  std::shared_ptr<m::CloudspacesModelExternalNetworks> net;
  std::weak_ptr<m::CloudspacesModel> dropped;
  {
    m::Cloudspaces cs;
    auto r = cs.UnmarshalBinary(list);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    ASSERT_EQ(cs.Result->size(), size_t{n}) << "the repeated list replaces the first";
    for (int i = 0; i < n; i += 997) kept.push_back((*cs.Result)[i]);
    net = (*(*cs.Result)[1500]->ExternalNetworks)[0][0];
    dropped = (*cs.Result)[1];
  }
  EXPECT_TRUE(dropped.expired());
  EXPECT_EQ(net->ID, 1500);
  std::thread([kept = std::move(kept)]() mutable {
    for (size_t k = 0; k < kept.size(); ++k) {
      const int i = static_cast<int>(k) * 997;
      EXPECT_EQ(kept[k]->CloudspaceID, "cs-" + std::to_string(i));
      EXPECT_EQ(kept[k]->Name, "a name longer than the short-string buffer " + std::to_string(i));
    }
    kept.clear();
  }).join();
  net.reset();

  // A decode that fails part way leaves nothing behind.
  m::Cloudspaces failed;
  EXPECT_FALSE(failed.UnmarshalBinary(R"({"result":[{"name":"a"},{"name":"b"},{"name":5}]})"));
}

// An answer's body is decoded where it was read; the result and the failures are those of the
// same text decoded from anywhere else.
TEST(ModelRead, BodyDecodedInPlaceAsElsewhere) {
  const char* docs[] = {
      R"({"result":[{"name":"n","external_networks":[[{"id":1}]]}],"locations":null})",
      R"(  {"result":[]}  )",
      "null",
      R"({"result":[{"name":"a"}]} {})",
      R"({"result":[{"name":"a"}]})",
      R"({"result":[{"name":5}]})",
      R"({"result":[)",
      R"("text")",
      "[]",
      "",
  };
  for (const char* doc : docs) {
    m::Cloudspaces copied;
    auto want = sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<m::Cloudspaces>::info, &copied,
                                         std::string_view(doc));
    sdk::openapi::ClientResponse resp;
    resp.body = sdk::openapi::memoryBody(doc);
    std::shared_ptr<m::Cloudspaces> read;
    auto got =
        sdk::openapi::readPayload(resp, *sdk::openapi::consumerFor("application/json"), read);
    ASSERT_TRUE(read) << doc;
    if (std::string_view(doc).empty()) {
      EXPECT_TRUE(got.has_value()) << "an empty body leaves the payload empty";
      continue;
    }
    ASSERT_EQ(got.has_value(), want.has_value()) << doc;
    if (want) {
      EXPECT_EQ(marshal(*read), marshal(copied)) << doc;
    } else {
      EXPECT_EQ(got.error().text(), want.error().text()) << doc;
    }
  }
}

// U+FFFD, what an invalid byte or a lone surrogate reads as.
#define FFFD "\xef\xbf\xbd"

// Text that is not valid UTF-8, raw or escaped, reads as Go's decoder reads it (one U+FFFD for
// each byte that starts no valid sequence, one for each surrogate escape that is not half of a
// pair) wherever it stands, and under a key the model ignores it never fails the read. Valid
// text reads byte for byte as ever, also where another value's repair takes the slow way.
TEST(ModelRead, InvalidTextReadAsReplaced) {
  struct Case {
    std::string json;  // the value as written, quotes included
    std::string text;
  } cases[] = {
      {"\"\xe9\"", FFFD},
      {"\"a\xe9"
       "b\"",
       "a" FFFD "b"},
      {"\"\x80\"", FFFD},
      {"\"\xff\"", FFFD},
      {"\"\xc2\"", FFFD},
      {"\"\xe2\x82\"", FFFD FFFD},           // truncated three-byte form
      {"\"\xf0\x9f\x98\"", FFFD FFFD FFFD},  // truncated four-byte form
      {"\"\xe2\x82"
       "abcdefgh\"",
       FFFD FFFD "abcdefgh"},
      {"\"\xc0\xaf\"", FFFD FFFD},  // overlong "/"
      {"\"\xe0\x80\xaf\"", FFFD FFFD FFFD},
      {"\"\xf0\x80\x80\xaf\"", FFFD FFFD FFFD FFFD},
      {"\"\xed\xa0\x80\"", FFFD FFFD FFFD},           // an encoded surrogate
      {"\"\xf4\x90\x80\x80\"", FFFD FFFD FFFD FFFD},  // past U+10FFFF
      {"\"\xf8\x88\x80\x80\x80\"", FFFD FFFD FFFD FFFD FFFD},
      {"\"\xfc\x80\x80\x80\"", FFFD FFFD FFFD FFFD},
      {"\"\xe9\\\"\xe9\"", FFFD "\"" FFFD},
      {R"("\ud800")", FFFD},
      {R"("\udc00")", FFFD},
      {R"("\udc00\ud800")", FFFD FFFD},  // a pair reversed
      {R"("\ud800\ud800\udc00")", FFFD "\xf0\x90\x80\x80"},
      {R"("\ud800\udbff")", FFFD FFFD},
      {R"("\ud800\u0041")", FFFD "A"},
      {R"("\ud800x")", FFFD "x"},
      {R"("\ud800\n")", FFFD "\n"},
      {R"("\ud800\"")", FFFD "\""},
      {R"("\ud83d\ude00\ud800")", "\xf0\x9f\x98\x80" FFFD},
      {"\"\xe9\\ud83d\\ude00\"", FFFD "\xf0\x9f\x98\x80"},
      // Valid text.
      {"\"\xc3\xa9t\xc3\xa9\"", "\xc3\xa9t\xc3\xa9"},
      {"\"\xe2\x82\xac \xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"",
       "\xe2\x82\xac \xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\uD83D\uDE00")", "\xf0\x9f\x98\x80"},
      {R"("\u00e9\ufffd\\ud800")", "\xc3\xa9" FFFD "\\ud800"},
      {"\"" FFFD "\"", FFFD},
  };
  for (const auto& c : cases) {
    const std::string docs[] = {
        R"({"name":)" + c.json + "}",
        // The slow way for every case: another value needs its repair first.
        R"({"status":"ok","x":"\udfff","name":)" + c.json + "}",
        "{\"x\":\"\xe9\",\"name\":" + c.json + R"(,"status":"ok"})",
    };
    for (const auto& doc : docs) {
      m::CloudspaceInfoModel info;
      auto r = info.UnmarshalBinary(doc);
      ASSERT_TRUE(r.has_value()) << doc << " -> " << r.error().text();
      EXPECT_EQ(info.Name, c.text) << doc;
    }
    // Under a key the model ignores, as such a key, and in a free-form value.
    for (const std::string& doc :
         {R"({"x":)" + c.json + R"(,"name":"n"})", R"({"x":{"y":[)" + c.json + R"(]},"name":"n"})",
          "{" + c.json + R"(:1,"name":"n"})"}) {
      m::CloudspaceInfoModel info;
      auto r = info.UnmarshalBinary(doc);
      ASSERT_TRUE(r.has_value()) << doc << " -> " << r.error().text();
      EXPECT_EQ(info.Name, "n") << doc;
    }
    JsonValue v;
    auto r = sdk::openapi::decodeJSON(sdk::openapi::typeOf<JsonValue>(), &v,
                                      "{" + c.json + ":[" + c.json + "]}");
    ASSERT_TRUE(r.has_value()) << c.json << " -> " << r.error().text();
    ASSERT_EQ(v.members().size(), 1u);
    EXPECT_EQ(v.members()[0].first, c.text);
    ASSERT_EQ(v.members()[0].second.items().size(), 1u);
    EXPECT_EQ(v.members()[0].second.items()[0].text(), c.text);
  }
}

// The repair touches nothing but text inside strings: a document malformed in any other way
// still fails, and a fault the first reading stopped short of is still found.
TEST(ModelRead, RepairHidesNoOtherFault) {
  struct Case {
    std::string json;
    const char* text;  // a part of the error text
  } cases[] = {
      {"{\"name\":\"a\"}\xe9", "not valid UTF-8"},
      {"{\"name\":\xe9}", "json:"},
      {"{\"name\":\"\xe9\",\xe9\"x\":1}", "json:"},
      {"{\"name\":\"\xe9\"}\xe9", "json:"},
      {R"({"name":"\x"})", "json:"},
      {"{\"name\":\"\xe9\\x\"}", "json:"},
      {"{\"name\":\"\\\xe9\"}", "json:"},
      {R"({"name":"\ud80"})", "json:"},
      {R"({"name":"\ud800\udc0"})", "json:"},
      {R"({"name":"\ud800)", "json:"},
      {"{\"name\":\"\xe9", "json:"},
      {R"({"name":"\ud800","creation_time":"5"})",
       "cannot unmarshal string into field CloudspaceInfoModel.creation_time"},
      {"{\"creation_time\":1.5,\"name\":\"\xe9\"}", "CloudspaceInfoModel.creation_time"},
      {R"({"name":"\ud800"} 5)", "json:"},
  };
  for (const auto& c : cases) {
    m::CloudspaceInfoModel info;
    info.Name = "kept";
    auto r = info.UnmarshalBinary(c.json);
    ASSERT_FALSE(r.has_value()) << c.json;
    EXPECT_NE(r.error().text().find(c.text), std::string::npos)
        << c.json << " -> " << r.error().text();
    EXPECT_EQ(info.Name, "kept") << c.json;
  }
}

// The records a first reading made before it met the faulty text are read once, whether the
// body is decoded where it was read or from a copy.
TEST(ModelRead, ListWithOneFaultyRecordReadsWhole) {
  for (const char* bad : {R"("\ud800")", "\"\xe9\""}) {
    const std::string doc = std::string(R"({"result":[{"name":"a","external_networks":[[{}]]},)") +
                            R"({"name":)" + bad + R"(,"external_networks":[[{},{}]]},)" +
                            R"({"name":"c"}],"locations":[{}]})";
    m::Cloudspaces copied;
    ASSERT_TRUE(sdk::openapi::decodeJSON(sdk::openapi::EmbeddedOf<m::Cloudspaces>::info, &copied,
                                         std::string_view(doc))
                    .has_value())
        << doc;
    sdk::openapi::ClientResponse resp;
    resp.body = sdk::openapi::memoryBody(doc);
    std::shared_ptr<m::Cloudspaces> read;
    ASSERT_TRUE(
        sdk::openapi::readPayload(resp, *sdk::openapi::consumerFor("application/json"), read)
            .has_value());
    for (const m::Cloudspaces* got : {&copied, read.get()}) {
      ASSERT_TRUE(got->Result);
      ASSERT_EQ(got->Result->size(), 3u) << doc;
      EXPECT_EQ((*got->Result)[0]->Name, "a");
      EXPECT_EQ((*got->Result)[1]->Name, FFFD);
      EXPECT_EQ((*got->Result)[2]->Name, "c");
      ASSERT_TRUE((*got->Result)[1]->ExternalNetworks);
      EXPECT_EQ((*got->Result)[1]->ExternalNetworks->at(0).size(), 2u);
      ASSERT_TRUE(got->Locations);
      EXPECT_EQ(got->Locations->size(), 1u);
    }
  }
}

TEST(ModelValidate, Texts) {
  m::CreateCloudspace c;
  EXPECT_EQ(validationText(c.Validate(defaultFormats())),
            "validation failure list:\nlocation in body is required\nname in body is required");
  c.Location = "";
  c.Name = "n";
  EXPECT_TRUE(c.Validate(defaultFormats()).has_value()) << "an empty required text is present";

  struct Case {
    std::optional<std::string> type;
    std::string text;
  } cases[] = {
      {std::nullopt, ""},
      {"Linux", ""},
      {"Other", ""},
      {"linux",
       "validation failure list:\ntype in body should be one of [Linux Windows Unix BSD Darwin "
       "Other]"},
      {"",
       "validation failure list:\ntype in body should be one of [Linux Windows Unix BSD Darwin "
       "Other]"},
  };
  for (const auto& k : cases) {
    m::CustomCloudspaceFirewall f;
    f.Type = k.type;
    auto r = f.Validate(defaultFormats());
    EXPECT_EQ(validationText(r), k.text) << k.type.value_or("(absent)");
    if (!r) {
      const auto* comp = sdk::core::errorAs<sdk::openapi::CompositeError>(r.error());
      ASSERT_NE(comp, nullptr);
      EXPECT_EQ(comp->Code, 422);
      const auto* one = sdk::core::errorAs<sdk::openapi::ValidationError>(comp->Errors.at(0));
      ASSERT_NE(one, nullptr);
      EXPECT_EQ(one->Code, 606);
      EXPECT_EQ(one->Values.size(), 6u);
    }
  }
  // The embedded firewall (and the custom part inside it) are not looked at by the parent.
  c.Firewall.Custom.Type = "nope";
  EXPECT_TRUE(c.Validate(defaultFormats()).has_value());
  EXPECT_TRUE(c.ContextValidate(sdk::core::Context::background(), defaultFormats()).has_value());
}

TEST(ModelPrint, PayloadForm) {
  auto info = std::make_shared<m::CloudspaceInfoModel>();
  info->CloudspaceID = "cs1";
  info->Status = "DEPLOYED";
  EXPECT_EQ(
      sdk::openapi::printPayload(info),
      "&{CloudspaceID:cs1 CloudspaceMode: CreationTime:0 ExternalNetworkID: ExternalNetworkIP: "
      "LocalDomain: Location: Name: PrivateNetwork: ResourceLimits:<nil> RouterType: "
      "Status:DEPLOYED UpdateTime:0}");
  auto g = std::make_shared<m::DefaultGateway>();
  EXPECT_EQ(sdk::openapi::printPayload(g), "&{DefaultGateway:}");
  EXPECT_EQ(sdk::openapi::printPayload(std::shared_ptr<m::DefaultGateway>()), "<nil>");
}

// Runs f on a thread with a 1 MiB stack: the bound holds for the shipped build. AddressSanitizer
// pads every frame with red zones, so a sanitized build gets proportionally more room.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = size_t(8) << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSmallStack = size_t(8) << 20;
#else
constexpr size_t kSmallStack = size_t(1) << 20;
#endif
#else
constexpr size_t kSmallStack = size_t(1) << 20;
#endif

void onSmallStack(std::function<void()> f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSmallStack);
  pthread_t t;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, &f), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

std::string nested(int depth, const char* open, const char* close, const char* leaf) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += leaf;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(ModelRead, DeepNestingFailsCleanly) {
  onSmallStack([] {
    constexpr int kMax = 10000;
    struct Case {
      int depth;
      bool ok;
      bool okInModel;  // one level more: the model's own object
    } cases[] = {{50, true, true},
                 {kMax - 1, true, true},
                 {kMax, true, false},
                 {kMax + 1, false, false},
                 {200000, false, false}};
    for (const auto& c : cases) {
      for (auto [open, close, leaf] :
           {std::tuple{"[", "]", "1"}, std::tuple{"{\"a\":", "}", "null"}}) {
        JsonValue v;
        const std::string text = nested(c.depth, open, close, leaf);
        auto r = sdk::openapi::decodeJSON(sdk::openapi::typeOf<JsonValue>(), &v, text);
        EXPECT_EQ(r.has_value(), c.ok) << c.depth << open;
        if (r) {
          // What was read is written back as it came, printed, and freed, all on this stack.
          std::string out;
          ASSERT_TRUE(sdk::openapi::encodeJSON(sdk::openapi::typeOf<JsonValue>(), &v, out, false));
          EXPECT_EQ(out, text);
          const std::string printed =
              sdk::openapi::printValue(sdk::openapi::typeOf<JsonValue>(), &v);
          const bool array = *open == '[';
          EXPECT_EQ(printed, nested(c.depth, array ? "[" : "map[a:", "]", array ? "1" : "<nil>"));
          v = JsonValue();
        } else {
          EXPECT_NE(r.error().text().find("exceeded max depth"), std::string::npos)
              << r.error().text();
        }
        // Inside a model, under a key the model ignores.
        m::CloudspaceInfoModel info;
        auto rm = info.UnmarshalBinary("{\"x\":" + text + "}");
        EXPECT_EQ(rm.has_value(), c.okInModel) << c.depth << open;
      }
    }
  });
}

TEST(ModelRead, FreeFormKeepsNumberText) {
  JsonValue v;
  ASSERT_TRUE(sdk::openapi::decodeJSON(sdk::openapi::typeOf<JsonValue>(), &v,
                                       R"({"b":[1.10,12345678901234567890],"a":"x<","b":2})")
                  .has_value());
  std::string out;
  ASSERT_TRUE(
      sdk::openapi::encodeJSON(sdk::openapi::typeOf<JsonValue>(), &v, out, false).has_value());
  EXPECT_EQ(out, R"({"a":"x<","b":2})") << "members sorted, a later duplicate wins";
  JsonValue w;
  ASSERT_TRUE(
      sdk::openapi::decodeJSON(sdk::openapi::typeOf<JsonValue>(), &w, "[1.10,12345678901234567890]")
          .has_value());
  out.clear();
  ASSERT_TRUE(
      sdk::openapi::encodeJSON(sdk::openapi::typeOf<JsonValue>(), &w, out, true).has_value());
  EXPECT_EQ(out, "[1.10,12345678901234567890]");
}

}  // namespace
