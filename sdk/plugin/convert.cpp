/*
 * Translates between the tfplugin5 protobuf messages and the plain structs the provider code works
 * with. The fromProto overloads build a struct by value from a message, and the toProto overloads
 * fill a message the caller owns. Small converters for dynamic values, attribute paths,
 * diagnostics, schemas and capabilities do the groundwork, and the request and response overloads
 * are assembled from them. Schema blocks nest, so they are walked by recursion in both directions.
 * Text in diagnostics, paths and the stop error is made valid UTF-8 on its way out, while schema
 * texts and encoded values are copied unchanged. No state is kept between calls.
 */
#include "sdk/plugin/convert.h"

#include "sdk/core/format.h"
#include "sdk/core/utf8.h"

namespace sdk::plugin::convert {

namespace {

// A protobuf string must be valid UTF-8, and Terraform refuses a whole answer that holds one
// that is not, the state it carries included. Every text here that a peer's words can reach (an
// error quoting an answer's body, a key of a map the platform sent) goes through this.
std::string protoText(std::string_view s) {
  // Valid text, the usual case, is copied byte for byte; only text that fails the check goes
  // through the repair.
  return core::isValidUtf8(s) ? std::string(s) : core::toValidUtf8(s);
}

// A text Terraform shows to the user: valid, and with no control character a terminal would
// obey (a text/plain error page's ESC sequences could move the cursor or clear the screen, a CR
// overwrite the line that says what failed); line breaks and tabs lay it out and stay.
std::string shownText(std::string_view s) { return core::escapeControls(protoText(s)); }

// A diagnostic's text: shown safely, then cut (the cut never splits a character of valid text).
// A summary may quote a peer's whole answer: cut, it can never push the answer that carries it
// past the protocol's message limit and lose what the call did, a created object's identifier.
std::string diagnosticText(std::string_view s) {
  // The cut comes last so that the bound holds for the text as it is sent, whatever the escaping
  // did to its length.
  return core::cutText(shownText(s), core::kDiagnosticTextBound);
}

// A template because the response messages share no base class that declares
// mutable_diagnostics(); it accepts whichever message has that field.
template <class Ds, class Out>
void diagnosticsTo(const Ds& ds, Out* out) {
  // Resolves to the overload for a whole list, which appends to the message's repeated field.
  toProto(ds, out->mutable_diagnostics());
}

template <class Map, class Out>
void schemaMapTo(const Map& in, Out* out) {
  // Indexing the protobuf map creates the entry, which is then filled in place, so no temporary
  // Schema message is built and copied.
  for (const auto& [name, schema] : in) toProto(schema, &(*out)[name]);
}

void blockTo(const SchemaBlock& b, pb::Schema::Block* out);

// Reads a block and, by recursion, the blocks nested in it. Attributes and nested blocks are
// appended, so the target must start out empty. A field added here needs its counterpart in
// blockTo, or it is lost on the way back.
void blockFrom(const pb::Schema::Block& b, SchemaBlock* out) {
  out->version = b.version();
  out->description = b.description();
  // The number is carried over without a check, here and in the other enum casts, so the struct's
  // enumerators must keep the same values as the protocol's.
  out->descriptionKind = static_cast<StringKind>(b.description_kind());
  out->deprecated = b.deprecated();
  out->deprecationMessage = b.deprecation_message();
  for (const auto& a : b.attributes()) {
    out->attributes.push_back(SchemaAttribute{
        .name = a.name(),
        .type = a.type(),
        .description = a.description(),
        .required = a.required(),
        .optional = a.optional(),
        .computed = a.computed(),
        .sensitive = a.sensitive(),
        .descriptionKind = static_cast<StringKind>(a.description_kind()),
        .deprecated = a.deprecated(),
        .writeOnly = a.write_only(),
        .deprecationMessage = a.deprecation_message(),
    });
  }
  for (const auto& nb : b.block_types()) {
    SchemaNestedBlock n;
    n.typeName = nb.type_name();
    // The child must exist before the recursion writes into it. A block read from a message
    // therefore has a non-null pointer even when the message left the nested block out; it is then
    // simply empty.
    n.block = std::make_shared<SchemaBlock>();
    blockFrom(nb.block(), n.block.get());
    n.nesting = static_cast<SchemaNestedBlock::Nesting>(nb.nesting());
    n.minItems = nb.min_items();
    n.maxItems = nb.max_items();
    out->blockTypes.push_back(std::move(n));
  }
}

// The reverse of blockFrom, with the same recursion. Nested messages are created inside their
// parent and belong to it, so the pointers used here are never freed by hand.
void blockTo(const SchemaBlock& b, pb::Schema::Block* out) {
  out->set_version(b.version);
  out->set_description(b.description);
  out->set_description_kind(static_cast<pb::StringKind>(b.descriptionKind));
  out->set_deprecated(b.deprecated);
  out->set_deprecation_message(b.deprecationMessage);
  for (const auto& a : b.attributes) {
    auto* pa = out->add_attributes();
    pa->set_name(a.name);
    pa->set_type(a.type);
    pa->set_description(a.description);
    pa->set_required(a.required);
    pa->set_optional(a.optional);
    pa->set_computed(a.computed);
    pa->set_sensitive(a.sensitive);
    pa->set_description_kind(static_cast<pb::StringKind>(a.descriptionKind));
    pa->set_deprecated(a.deprecated);
    pa->set_write_only(a.writeOnly);
    pa->set_deprecation_message(a.deprecationMessage);
  }
  for (const auto& nb : b.blockTypes) {
    auto* pn = out->add_block_types();
    pn->set_type_name(nb.typeName);
    // A null block leaves the submessage unset rather than failing; blockFrom would read that back
    // as an empty block.
    if (nb.block) blockTo(*nb.block, pn->mutable_block());
    pn->set_nesting(static_cast<pb::Schema::NestedBlock::NestingMode>(nb.nesting));
    pn->set_min_items(nb.minItems);
    pn->set_max_items(nb.maxItems);
  }
}

}  // namespace

// Both encodings are carried over without choosing between them or decoding either. A message
// field that was not set reads as protobuf's default instance, so it arrives here as two empty
// strings.
DynamicValue fromProto(const pb::DynamicValue& v) { return DynamicValue{v.msgpack(), v.json()}; }

void toProto(const DynamicValue& v, pb::DynamicValue* out) {
  out->set_msgpack(v.msgpack);
  out->set_json(v.json);
}

// Keeps the steps in order, since the order is the path from the outer value to the inner one.
// Names and string keys fill the step's text and leave the index 0; integer keys fill the index
// and leave the text empty.
AttributePath fromProto(const pb::AttributePath& p) {
  AttributePath path;
  for (const auto& s : p.steps()) {
    using K = AttributePathStep::Kind;
    switch (s.selector_case()) {
      case pb::AttributePath::Step::kAttributeName:
        path.push_back({K::AttributeName, s.attribute_name(), 0});
        break;
      case pb::AttributePath::Step::kElementKeyString:
        path.push_back({K::ElementKeyString, s.element_key_string(), 0});
        break;
      case pb::AttributePath::Step::kElementKeyInt:
        path.push_back({K::ElementKeyInt, {}, s.element_key_int()});
        break;
      // A step without a selector names nothing and is dropped, so a message of three steps with
      // one unset gives a path of two.
      case pb::AttributePath::Step::SELECTOR_NOT_SET:
        break;
    }
  }
  return path;
}

void toProto(const AttributePath& p, pb::AttributePath* out) {
  for (const auto& s : p) {
    auto* ps = out->add_steps();
    switch (s.kind) {
      case AttributePathStep::Kind::AttributeName:
        // Only the encoding is repaired, here and for string keys. Control characters are not
        // escaped as in a diagnostic's text, because an escaped key would no longer be the key the
        // path points at.
        ps->set_attribute_name(protoText(s.name));
        break;
      case AttributePathStep::Kind::ElementKeyString:
        ps->set_element_key_string(protoText(s.name));
        break;
      case AttributePathStep::Kind::ElementKeyInt:
        ps->set_element_key_int(s.index);
        break;
    }
  }
}

Diagnostic fromProto(const pb::Diagnostic& d) {
  Diagnostic out;
  out.severity = static_cast<Diagnostic::Severity>(d.severity());
  out.summary = d.summary();
  out.detail = d.detail();
  // Asking has_attribute() first keeps "no attribute" apart from "an attribute with an empty
  // path"; reading the field alone would give an empty path for both.
  if (d.has_attribute()) out.attribute = fromProto(d.attribute());
  return out;
}

// Summary and detail are escaped and bounded separately, so a long detail takes nothing from the
// summary.
void toProto(const Diagnostic& d, pb::Diagnostic* out) {
  out->set_severity(static_cast<pb::Diagnostic::Severity>(d.severity));
  out->set_summary(diagnosticText(d.summary));
  out->set_detail(diagnosticText(d.detail));
  // Calling mutable_attribute() marks the field as present, so it must not be reached for a
  // diagnostic that has no path.
  if (d.attribute) toProto(*d.attribute, out->mutable_attribute());
}

// Appends in list order and leaves what the field already holds in place.
void toProto(const Diagnostics& ds, google::protobuf::RepeatedPtrField<pb::Diagnostic>* out) {
  for (const auto& d : ds) toProto(d, out->Add());
}

// The schema's version and its top block's version are two separate fields; both are carried, and
// neither is derived from the other.
Schema fromProto(const pb::Schema& s) {
  Schema out;
  out.version = s.version();
  blockFrom(s.block(), &out.block);
  return out;
}

void toProto(const Schema& s, pb::Schema* out) {
  out->set_version(s.version);
  blockTo(s.block, out->mutable_block());
}

void toProto(const ServerCapabilities& c, pb::ServerCapabilities* out) {
  out->set_plan_destroy(c.planDestroy);
  out->set_get_provider_schema_optional(c.getProviderSchemaOptional);
  out->set_move_resource_state(c.moveResourceState);
}

// The two flags are filled by position. Both are booleans, so swapping them, here or in the
// struct, would still compile.
ClientCapabilities fromProto(const pb::ClientCapabilities& c) {
  return ClientCapabilities{c.deferral_allowed(), c.write_only_attributes_allowed()};
}

// Carries the state both as JSON bytes and as the flat map of strings, and leaves it to the reader
// to see which one is filled.
RawState fromProto(const pb::RawState& s) {
  RawState out;
  out.json = s.json();
  // The range is inserted pair by pair because protobuf's map is a type of its own and cannot be
  // assigned to the struct's map.
  out.flatmap.insert(s.flatmap().begin(), s.flatmap().end());
  return out;
}

// The request structs are filled by position, here and in the overloads below, so the values must
// follow the order in which the struct declares its members.
PrepareProviderConfigRequest fromProto(const pb::PrepareProviderConfig::Request& r) {
  return {fromProto(r.config())};
}

ValidateResourceTypeConfigRequest fromProto(const pb::ValidateResourceTypeConfig::Request& r) {
  return {r.type_name(), fromProto(r.config()), fromProto(r.client_capabilities())};
}

ValidateDataSourceConfigRequest fromProto(const pb::ValidateDataSourceConfig::Request& r) {
  return {r.type_name(), fromProto(r.config())};
}

UpgradeResourceStateRequest fromProto(const pb::UpgradeResourceState::Request& r) {
  return {r.type_name(), r.version(), fromProto(r.raw_state())};
}

ConfigureRequest fromProto(const pb::Configure::Request& r) {
  return {r.terraform_version(), fromProto(r.config()), fromProto(r.client_capabilities())};
}

ReadResourceRequest fromProto(const pb::ReadResource::Request& r) {
  // The accessor is private_() because protobuf adds an underscore to a field name that is a C++
  // keyword.
  return {r.type_name(), fromProto(r.current_state()), r.private_(), fromProto(r.provider_meta()),
          fromProto(r.client_capabilities())};
}

// Prior state, proposed state and configuration stand side by side with the same type, so the
// compiler would not notice if two of them changed places.
PlanResourceChangeRequest fromProto(const pb::PlanResourceChange::Request& r) {
  return {r.type_name(),
          fromProto(r.prior_state()),
          fromProto(r.proposed_new_state()),
          fromProto(r.config()),
          r.prior_private(),
          fromProto(r.provider_meta()),
          fromProto(r.client_capabilities())};
}

// The state and private bytes taken here are the planned ones, the result of the plan step, next
// to the prior state they are to replace. Unlike the plan request, this one is built without
// client capabilities.
ApplyResourceChangeRequest fromProto(const pb::ApplyResourceChange::Request& r) {
  return {r.type_name(),         fromProto(r.prior_state()), fromProto(r.planned_state()),
          fromProto(r.config()), r.planned_private(),        fromProto(r.provider_meta())};
}

ImportResourceStateRequest fromProto(const pb::ImportResourceState::Request& r) {
  return {r.type_name(), r.id(), fromProto(r.client_capabilities())};
}

ReadDataSourceRequest fromProto(const pb::ReadDataSource::Request& r) {
  return {r.type_name(), fromProto(r.config()), fromProto(r.provider_meta()),
          fromProto(r.client_capabilities())};
}

// Sends type names without their schemas: one small message per data source and per resource, in
// the order of the lists.
void toProto(const GetMetadataResponse& r, pb::ProviderMetadata::Response* out) {
  toProto(r.capabilities, out->mutable_server_capabilities());
  diagnosticsTo(r.diagnostics, out);
  for (const auto& n : r.dataSources) out->add_data_sources()->set_type_name(n);
  for (const auto& n : r.resources) out->add_resources()->set_type_name(n);
}

void toProto(const GetProviderSchemaResponse& r, pb::GetProviderSchema::Response* out) {
  toProto(r.provider, out->mutable_provider());
  schemaMapTo(r.resourceSchemas, out->mutable_resource_schemas());
  schemaMapTo(r.dataSourceSchemas, out->mutable_data_source_schemas());
  diagnosticsTo(r.diagnostics, out);
  // Provider meta is optional, and touching its mutable accessor would announce a schema the
  // provider does not have. The provider's own schema above is written unconditionally.
  if (r.providerMeta) toProto(*r.providerMeta, out->mutable_provider_meta());
  toProto(r.capabilities, out->mutable_server_capabilities());
}

void toProto(const PrepareProviderConfigResponse& r, pb::PrepareProviderConfig::Response* out) {
  // An empty value leaves the field unset, so the receiver can tell "no value" from a value with
  // empty encodings. The other responses treat their state the same way.
  if (!r.preparedConfig.empty()) toProto(r.preparedConfig, out->mutable_prepared_config());
  diagnosticsTo(r.diagnostics, out);
}

void toProto(const ValidateResourceTypeConfigResponse& r,
             pb::ValidateResourceTypeConfig::Response* out) {
  diagnosticsTo(r.diagnostics, out);
}

void toProto(const ValidateDataSourceConfigResponse& r,
             pb::ValidateDataSourceConfig::Response* out) {
  diagnosticsTo(r.diagnostics, out);
}

void toProto(const UpgradeResourceStateResponse& r, pb::UpgradeResourceState::Response* out) {
  if (!r.upgradedState.empty()) toProto(r.upgradedState, out->mutable_upgraded_state());
  diagnosticsTo(r.diagnostics, out);
}

void toProto(const ConfigureResponse& r, pb::Configure::Response* out) {
  diagnosticsTo(r.diagnostics, out);
}

// State, diagnostics and private data are written independently, so a response with errors still
// carries whatever state the provider filled in.
void toProto(const ReadResourceResponse& r, pb::ReadResource::Response* out) {
  if (!r.newState.empty()) toProto(r.newState, out->mutable_new_state());
  diagnosticsTo(r.diagnostics, out);
  out->set_private_(r.privateData);
}

void toProto(const PlanResourceChangeResponse& r, pb::PlanResourceChange::Response* out) {
  if (!r.plannedState.empty()) toProto(r.plannedState, out->mutable_planned_state());
  // One AttributePath message is added per path, in the order the provider listed them.
  for (const auto& p : r.requiresReplace) toProto(p, out->add_requires_replace());
  out->set_planned_private(r.plannedPrivate);
  diagnosticsTo(r.diagnostics, out);
  out->set_legacy_type_system(r.legacyTypeSystem);
}

// The new state goes out even when there are error diagnostics, so an apply that failed part way
// can still report what it created.
void toProto(const ApplyResourceChangeResponse& r, pb::ApplyResourceChange::Response* out) {
  if (!r.newState.empty()) toProto(r.newState, out->mutable_new_state());
  out->set_private_(r.privateData);
  diagnosticsTo(r.diagnostics, out);
  out->set_legacy_type_system(r.legacyTypeSystem);
}

void toProto(const ImportResourceStateResponse& r, pb::ImportResourceState::Response* out) {
  for (const auto& ir : r.importedResources) {
    auto* p = out->add_imported_resources();
    p->set_type_name(ir.typeName);
    // Tested for each imported resource on its own, so one without state does not hide the state
    // of the others.
    if (!ir.state.empty()) toProto(ir.state, p->mutable_state());
    p->set_private_(ir.privateData);
  }
  diagnosticsTo(r.diagnostics, out);
}

void toProto(const ReadDataSourceResponse& r, pb::ReadDataSource::Response* out) {
  if (!r.state.empty()) toProto(r.state, out->mutable_state());
  diagnosticsTo(r.diagnostics, out);
}

// The text is repaired and escaped like a diagnostic's, but not cut to the diagnostic bound.
void toProto(std::string_view stopError, pb::Stop::Response* out) {
  out->set_error(shownText(stopError));
}

}  // namespace sdk::plugin::convert
