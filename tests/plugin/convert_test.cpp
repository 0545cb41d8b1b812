/*
 * Checks the conversions between the SDK's plain structs and the tfplugin5 protobuf messages:
 * toProto fills a message the caller passes by pointer, fromProto returns a struct. Paths,
 * diagnostics and schemas are taken both ways, requests only inwards and the other responses only
 * outwards. Much of the file concerns texts on their way out, which are made valid UTF-8, then
 * have control characters escaped, then are cut to a bound, in that order. Values such as a new
 * state must pass through untouched by any of this.
 */
#include "sdk/plugin/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/core/format.h"

namespace sdk::plugin {
namespace {

namespace pb = ::tfplugin5;
using K = AttributePathStep::Kind;

// One step of each kind the tests use. A name or a string key goes in the second member and an
// integer key in the third; the member a kind does not use holds "" or 0, and the round trip
// compares those too.
AttributePath samplePath() {
  return {
      {K::AttributeName, "disks", 0}, {K::ElementKeyInt, "", 2}, {K::ElementKeyString, "size", 0}};
}

TEST(Convert, AttributePathBothWays) {
  pb::AttributePath p;
  convert::toProto(samplePath(), &p);
  // Guards the indexed reads below. A getter for a field that is not set returns its default, so a
  // step written as the wrong kind shows up as "" or 0.
  ASSERT_EQ(p.steps_size(), 3);
  EXPECT_EQ(p.steps(0).attribute_name(), "disks");
  EXPECT_EQ(p.steps(1).element_key_int(), 2);
  EXPECT_EQ(p.steps(2).element_key_string(), "size");
  AttributePath back = convert::fromProto(p);
  // The loop is bounded by back, so a longer result would index past the end of the sample path.
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].kind, samplePath()[i].kind);
    EXPECT_EQ(back[i].name, samplePath()[i].name);
    EXPECT_EQ(back[i].index, samplePath()[i].index);
  }
}

TEST(Convert, DiagnosticsKeepSeverityAndOptionalPath) {
  // One diagnostic without a path and one with, so that both states of the optional attribute are
  // covered.
  Diagnostics ds = {{Diagnostic::Severity::Warning, "w", "detail", std::nullopt},
                    {Diagnostic::Severity::Error, "e", "", samplePath()}};
  pb::Configure::Response resp;
  convert::toProto(ConfigureResponse{ds}, &resp);
  ASSERT_EQ(resp.diagnostics_size(), 2);
  EXPECT_EQ(resp.diagnostics(0).severity(), pb::Diagnostic::WARNING);
  // Presence is tested rather than the number of steps, because an empty path would also have no
  // steps and yet not be absent.
  EXPECT_FALSE(resp.diagnostics(0).has_attribute());
  EXPECT_EQ(resp.diagnostics(1).severity(), pb::Diagnostic::ERROR);
  Diagnostic back = convert::fromProto(resp.diagnostics(1));
  EXPECT_EQ(back.summary, "e");
  ASSERT_TRUE(back.attribute);
  EXPECT_EQ(back.attribute->size(), 3u);
  // Back from the message, an unset path must be nullopt, not an empty path.
  EXPECT_FALSE(convert::fromProto(resp.diagnostics(0)).attribute);
}

// A diagnostic quoting a huge answer is cut on its way out, so the apply's answer stays within
// the protocol's message limit and still carries the state the call made.
TEST(Convert, HugeDiagnosticTextsAreCutButTheStateGoesWhole) {
  // 3 MiB, used in both the summary and the detail, so the message would exceed 6 MiB if neither
  // were cut.
  const std::string huge(3u << 20, 'x');
  ApplyResourceChangeResponse r;
  r.newState.msgpack = "state";
  r.diagnostics = {{Diagnostic::Severity::Error, "reading machine: " + huge, huge, std::nullopt},
                   {Diagnostic::Severity::Warning, "short", "", std::nullopt}};
  pb::ApplyResourceChange::Response out;
  convert::toProto(r, &out);
  // 64 KiB for the whole message, so both long texts must be cut, not just one of them.
  EXPECT_LT(out.ByteSizeLong(), size_t{64} << 10);
  EXPECT_EQ(out.new_state().msgpack(), "state");
  ASSERT_EQ(out.diagnostics_size(), 2);
  const auto& d = out.diagnostics(0);
  // The cut takes the end of a text, so the words saying what failed survive in front.
  EXPECT_TRUE(d.summary().starts_with("reading machine: xxx"));
  EXPECT_TRUE(d.summary().ends_with(" more bytes left out]")) << d.summary().substr(16000);
  EXPECT_TRUE(d.detail().ends_with(" more bytes left out]"));
  EXPECT_EQ(out.diagnostics(1).summary(), "short");
}

// Terraform refuses a whole answer that holds a string that is not UTF-8, the state it carries
// included: every text that may quote a peer goes out valid, each invalid byte one U+FFFD as
// Go's encoders write it, and a cut never splits a character.
TEST(Convert, TextsGoOutValidUtf8) {
  // U+FFFD takes three bytes in UTF-8, so each replaced byte makes the text two bytes longer.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string e9 = "\xC3\xA9";  // é
  struct Case {
    const char* what;
    std::string in, want;
  };
  // Some literals are split because a hex escape takes every hex digit that follows: "\xE9essayez"
  // would read the "e" as part of the escape. Replacement is per byte, not per broken sequence:
  // the truncated "\xE2\x82" becomes two U+FFFD and the encoded surrogate "\xED\xA0\x80" three.
  const std::vector<Case> cases = {
      {"valid, kept", "r" + e9 + "essayez \xF0\x9F\x98\x80", "r" + e9 + "essayez \xF0\x9F\x98\x80"},
      {"a Latin-1 byte",
       "backend overloaded, r\xE9"
       "essayez",
       "backend overloaded, r" + fffd + "essayez"},
      {"stray continuation bytes, one each",
       "a\x80\xBF"
       "b",
       "a" + fffd + fffd + "b"},
      {"truncated sequence at the end", "ok\xE2\x82", "ok" + fffd + fffd},
      {"overlong form", "\xC0\xAF", fffd + fffd},
      {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"0xFF", "\xFF", fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ApplyResourceChangeResponse r;
    r.newState.msgpack = "state";
    // The same bytes go into the summary, the detail, an attribute name and a string key, since
    // each is a separate string field and one left unconverted would spoil the whole message.
    r.diagnostics = {{Diagnostic::Severity::Error, c.in, "detail: " + c.in,
                      AttributePath{{K::AttributeName, c.in, 0}, {K::ElementKeyString, c.in, 0}}}};
    pb::ApplyResourceChange::Response out;
    convert::toProto(r, &out);
    ASSERT_EQ(out.diagnostics_size(), 1);
    const auto& d = out.diagnostics(0);
    EXPECT_EQ(d.summary(), c.want);
    EXPECT_EQ(d.detail(), "detail: " + c.want);
    ASSERT_EQ(d.attribute().steps_size(), 2);
    EXPECT_EQ(d.attribute().steps(0).attribute_name(), c.want);
    EXPECT_EQ(d.attribute().steps(1).element_key_string(), c.want);
    EXPECT_EQ(out.new_state().msgpack(), "state");
    // A stop error is a bare string with its own toProto overload, so it is checked apart from
    // diagnostics.
    pb::Stop::Response stop;
    convert::toProto(c.in, &stop);
    EXPECT_EQ(stop.error(), c.want);
    // What the Go side does with it: a message that parses again.
    std::string wire;
    ASSERT_TRUE(out.SerializeToString(&wire));
    pb::ApplyResourceChange::Response back;
    // Parsing is the telling half: protobuf refuses a proto3 string field that is not UTF-8 when
    // it reads a message.
    EXPECT_TRUE(back.ParseFromString(wire));
  }
  // Made valid before the cut: the replacements count towards the bound, and the cut lands on
  // a character's boundary.
  const std::string huge = std::string(sdk::core::kDiagnosticTextBound - 1, 'x') + "\xE9\xE9\xE9";
  pb::Diagnostic d;
  convert::toProto(Diagnostic{Diagnostic::Severity::Error, huge, "", std::nullopt}, &d);
  // With a bound of B, the input is B-1 letters and three bad bytes, which become nine bytes, B+8
  // in all. A cut at B would fall one byte into the first U+FFFD, so it moves back to B-1 and
  // leaves out 9 bytes. Counting before the replacement would give 3.
  EXPECT_TRUE(d.summary().starts_with(std::string(sdk::core::kDiagnosticTextBound - 1, 'x') +
                                      " ... [9 more bytes left out]"))
      << d.summary().substr(sdk::core::kDiagnosticTextBound - 8);
}

// A text/plain error page's ESC sequences and CRs reach the user's terminal in Terraform's
// output: every text shown goes out with each control character escaped as %q writes it, line
// breaks and tabs kept; made valid first, so that an invalid byte never joins an escape; escaped
// before the cut, so that the escapes count towards the bound.
TEST(Convert, ShownTextsEscapeControlCharacters) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"a terminal's commands", "502 Bad Gateway\x1b[2J\x1b[H\rOK",
       "502 Bad Gateway\\x1b[2J\\x1b[H\\rOK"},
      {"line breaks and tabs stay", "line 1\n\tline 2", "line 1\n\tline 2"},
      {"NUL, BEL, backspace, DEL", std::string("a\0b\a\b\x7f", 6), "a\\x00b\\a\\b\\x7f"},
      {"a C1 control (CSI)",
       "x\xC2\x9B"
       "31m",
       "x\\u009b31m"},
      {"an invalid byte before a control", "\xE9\x1b", "\xEF\xBF\xBD\\x1b"},
      {"printable text, backslashes too, as it is", "C:\\dir \xC3\xA9", "C:\\dir \xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pb::Diagnostic d;
    convert::toProto(Diagnostic{Diagnostic::Severity::Error, c.in, "detail: " + c.in, std::nullopt},
                     &d);
    EXPECT_EQ(d.summary(), c.want);
    EXPECT_EQ(d.detail(), "detail: " + c.want);
    pb::Stop::Response stop;
    convert::toProto(c.in, &stop);
    EXPECT_EQ(stop.error(), c.want);
  }
  // Exactly the bound before escaping, so a length check made too early would let it through
  // whole. Each ESC becomes the four characters \x1b, which makes the text four times the bound.
  const std::string huge(sdk::core::kDiagnosticTextBound, '\x1b');
  pb::Diagnostic d;
  convert::toProto(Diagnostic{Diagnostic::Severity::Error, huge, "", std::nullopt}, &d);
  // The extra 64 bytes leave room for the closing note, which is 27 characters plus the digits of
  // its count.
  EXPECT_LE(d.summary().size(), sdk::core::kDiagnosticTextBound + 64);
  EXPECT_TRUE(d.summary().starts_with("\\x1b\\x1b")) << d.summary().substr(0, 20);
  EXPECT_EQ(d.summary().find('\x1b'), std::string::npos);
}

TEST(Convert, SchemaRoundTripsNestedBlocks) {
  Schema s;
  s.version = 3;
  s.block.description = "top";
  s.block.descriptionKind = StringKind::Markdown;
  // The two attributes set different flags, required and sensitive here and the others below, so a
  // flag copied into the wrong field is noticed. type holds JSON text, hence the quotes inside the
  // string.
  s.block.attributes.push_back(
      {.name = "name", .type = "\"string\"", .required = true, .sensitive = true});
  s.block.attributes.push_back({.name = "tags",
                                .type = R"(["map","string"])",
                                .optional = true,
                                .computed = true,
                                .deprecated = true,
                                .writeOnly = true,
                                .deprecationMessage = "use labels"});
  // A nested block is held through a shared pointer.
  auto inner = std::make_shared<SchemaBlock>();
  inner->deprecated = true;
  inner->deprecationMessage = "disks move to their own resource";
  inner->attributes.push_back({.name = "size", .type = "\"number\"", .computed = true});
  // The limits 1 and 4 differ so that swapping minItems and maxItems would fail.
  s.block.blockTypes.push_back({"disk", inner, SchemaNestedBlock::Nesting::Set, 1, 4});

  pb::Schema p;
  convert::toProto(s, &p);
  // The message itself is checked as well, because a mistake made alike in both directions would
  // cancel out in the round trip.
  EXPECT_EQ(p.block().attributes(0).type(), "\"string\"");
  EXPECT_EQ(p.block().block_types(0).nesting(), pb::Schema::NestedBlock::SET);
  Schema back = convert::fromProto(p);
  EXPECT_EQ(back.version, 3);
  EXPECT_EQ(back.block.descriptionKind, StringKind::Markdown);
  ASSERT_EQ(back.block.attributes.size(), 2u);
  EXPECT_TRUE(back.block.attributes[0].required && back.block.attributes[0].sensitive);
  const auto& tags = back.block.attributes[1];
  EXPECT_TRUE(tags.optional && tags.computed && tags.deprecated && tags.writeOnly &&
              !tags.required);
  EXPECT_EQ(p.block().attributes(1).deprecation_message(), "use labels");
  EXPECT_EQ(tags.deprecationMessage, "use labels");
  EXPECT_EQ(back.block.attributes[0].deprecationMessage, "");
  ASSERT_EQ(back.block.blockTypes.size(), 1u);
  const auto& disk = back.block.blockTypes[0];
  EXPECT_EQ(disk.typeName, "disk");
  EXPECT_EQ(disk.nesting, SchemaNestedBlock::Nesting::Set);
  EXPECT_EQ(disk.minItems, 1);
  EXPECT_EQ(disk.maxItems, 4);
  // The pointer must be set before the lines below follow it into the nested block.
  ASSERT_TRUE(disk.block);
  EXPECT_EQ(disk.block->attributes.at(0).name, "size");
  EXPECT_TRUE(disk.block->deprecated);
  EXPECT_EQ(disk.block->deprecationMessage, "disks move to their own resource");
}

TEST(Convert, ProviderSchemaResponseMaps) {
  GetProviderSchemaResponse r;
  // Indexing creates the entry. The versions 1 and 2 differ, so resource and data source schemas
  // cannot change places unnoticed.
  r.resourceSchemas["p_machine"].version = 1;
  r.dataSourceSchemas["p_image"].version = 2;
  r.capabilities.planDestroy = true;
  pb::GetProviderSchema::Response p;
  convert::toProto(r, &p);
  EXPECT_EQ(p.resource_schemas().at("p_machine").version(), 1);
  EXPECT_EQ(p.data_source_schemas().at("p_image").version(), 2);
  EXPECT_TRUE(p.server_capabilities().plan_destroy());
  // Nothing on the seam answers GenerateResourceConfig, so it is never announced.
  EXPECT_FALSE(p.server_capabilities().generate_resource_config());
  EXPECT_TRUE(p.action_schemas().empty());
  EXPECT_FALSE(p.has_provider_meta());
  EXPECT_TRUE(p.has_provider());  // Terraform requires a provider schema, even an empty one
}

TEST(Convert, RequestsCarryValuesPrivateAndCapabilities) {
  pb::PlanResourceChange::Request in;
  in.set_type_name("p_machine");
  // The prior state is given as msgpack and the proposed one as JSON, so each encoding must arrive
  // in its own member.
  in.mutable_prior_state()->set_msgpack("\xc0");
  in.mutable_proposed_new_state()->set_json("{}");
  in.set_prior_private("priv");
  in.mutable_client_capabilities()->set_deferral_allowed(true);
  PlanResourceChangeRequest r = convert::fromProto(in);
  EXPECT_EQ(r.typeName, "p_machine");
  // The byte 0xC0 never occurs in valid UTF-8, so this also shows that a value is not cleaned as a
  // text would be.
  EXPECT_EQ(r.priorState.msgpack, "\xc0");
  EXPECT_EQ(r.proposedNewState.json, "{}");
  // config was never set on the message and must arrive as an empty value.
  EXPECT_TRUE(r.config.empty());
  EXPECT_EQ(r.priorPrivate, "priv");
  EXPECT_TRUE(r.clientCapabilities.deferralAllowed);

  pb::UpgradeResourceState::Request up;
  (*up.mutable_raw_state()->mutable_flatmap())["id"] = "7";
  up.set_version(2);
  UpgradeResourceStateRequest ur = convert::fromProto(up);
  EXPECT_EQ(ur.version, 2);
  EXPECT_EQ(ur.rawState.flatmap.at("id"), "7");
}

TEST(Convert, AbsentValuesStayAbsentInResponses) {
  // The same message is filled twice below, first without a new state and then with one.
  pb::ApplyResourceChange::Response out;
  ApplyResourceChangeResponse r;
  r.privateData = "p";
  convert::toProto(r, &out);
  EXPECT_FALSE(out.has_new_state());  // Terraform reads an absent value as null
  EXPECT_EQ(out.private_(), "p");
  r.newState.msgpack = "\x81";
  convert::toProto(r, &out);
  // 0x81 alone is not valid UTF-8 and would become U+FFFD in a diagnostic; in a state it must go
  // out as it is.
  EXPECT_EQ(out.new_state().msgpack(), "\x81");
}

}  // namespace
}  // namespace sdk::plugin
