/*
 * Declares two overload sets, fromProto for what arrives and toProto for what is sent, so that
 * calling code picks a conversion by argument type alone. Inputs are taken by reference and not
 * changed. The toProto functions write into a message that the caller owns and must not pass as
 * null; they overwrite plain fields but append to repeated ones, so the caller should hand in a
 * fresh message.
 */
#pragma once
// Conversions between the protocol's protobuf messages and the plain structs of
// provider_server.h. Internal to sdk/plugin: the only place that sees both.
#include "proto/tfplugin5.pb.h"
#include "sdk/protocol/provider_server.h"

namespace sdk::plugin {
// The host's own code speaks the seam's types unqualified.
using namespace sdk::protocol;
}  // namespace sdk::plugin

namespace sdk::plugin::convert {

namespace pb = ::tfplugin5;

// Carries the msgpack and JSON bytes as they are; nothing is decoded, so malformed bytes are not
// noticed here.
DynamicValue fromProto(const pb::DynamicValue& v);
void toProto(const DynamicValue& v, pb::DynamicValue* out);

// Steps with no selector set are skipped, so the result can be shorter than the message.
AttributePath fromProto(const pb::AttributePath& p);
void toProto(const AttributePath& p, pb::AttributePath* out);

Diagnostic fromProto(const pb::Diagnostic& d);
// Not an exact inverse of fromProto: summary and detail are escaped and cut to a bound on the way
// out.
void toProto(const Diagnostic& d, pb::Diagnostic* out);
// Takes the repeated field itself, not a response, so the same code serves all response types that
// carry diagnostics.
void toProto(const Diagnostics& ds, google::protobuf::RepeatedPtrField<pb::Diagnostic>* out);

// Copies the whole tree of nested blocks; the result keeps no reference to the message.
Schema fromProto(const pb::Schema& s);
void toProto(const Schema& s, pb::Schema* out);

// Server capabilities are only sent and client capabilities only received, hence one direction for
// each.
void toProto(const ServerCapabilities& c, pb::ServerCapabilities* out);
ClientCapabilities fromProto(const pb::ClientCapabilities& c);
RawState fromProto(const pb::RawState& s);

// Requests.
PrepareProviderConfigRequest fromProto(const pb::PrepareProviderConfig::Request& r);
ValidateResourceTypeConfigRequest fromProto(const pb::ValidateResourceTypeConfig::Request& r);
ValidateDataSourceConfigRequest fromProto(const pb::ValidateDataSourceConfig::Request& r);
UpgradeResourceStateRequest fromProto(const pb::UpgradeResourceState::Request& r);
ConfigureRequest fromProto(const pb::Configure::Request& r);
ReadResourceRequest fromProto(const pb::ReadResource::Request& r);
PlanResourceChangeRequest fromProto(const pb::PlanResourceChange::Request& r);
ApplyResourceChangeRequest fromProto(const pb::ApplyResourceChange::Request& r);
ImportResourceStateRequest fromProto(const pb::ImportResourceState::Request& r);
ReadDataSourceRequest fromProto(const pb::ReadDataSource::Request& r);

// Responses.
void toProto(const GetMetadataResponse& r, pb::ProviderMetadata::Response* out);
// Schemas are keyed by type name in the message's maps, so the order in which they are written
// carries no meaning.
void toProto(const GetProviderSchemaResponse& r, pb::GetProviderSchema::Response* out);
void toProto(const PrepareProviderConfigResponse& r, pb::PrepareProviderConfig::Response* out);
void toProto(const ValidateResourceTypeConfigResponse& r,
             pb::ValidateResourceTypeConfig::Response* out);
void toProto(const ValidateDataSourceConfigResponse& r,
             pb::ValidateDataSourceConfig::Response* out);
void toProto(const UpgradeResourceStateResponse& r, pb::UpgradeResourceState::Response* out);
void toProto(const ConfigureResponse& r, pb::Configure::Response* out);
void toProto(const ReadResourceResponse& r, pb::ReadResource::Response* out);
void toProto(const PlanResourceChangeResponse& r, pb::PlanResourceChange::Response* out);
// Can carry a new state and error diagnostics together; neither suppresses the other.
void toProto(const ApplyResourceChangeResponse& r, pb::ApplyResourceChange::Response* out);
void toProto(const ImportResourceStateResponse& r, pb::ImportResourceState::Response* out);
void toProto(const ReadDataSourceResponse& r, pb::ReadDataSource::Response* out);
// Stop's answer: the text of what kept the provider from stopping, empty when nothing did.
void toProto(std::string_view stopError, pb::Stop::Response* out);

}  // namespace sdk::plugin::convert
