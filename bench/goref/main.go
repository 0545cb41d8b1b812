// Command goref is the reference peer of the start-up benchmark: a minimal protocol-5 provider
// written in Go on the plugin library Terraform uses, with an empty schema.
package main

import (
	"context"

	plugin "github.com/hashicorp/go-plugin"
	"google.golang.org/grpc"

	"e2eproto/tfplugin5"
)

type provider struct {
	tfplugin5.UnimplementedProviderServer
}

func (*provider) GetSchema(context.Context, *tfplugin5.GetProviderSchema_Request) (*tfplugin5.GetProviderSchema_Response, error) {
	return &tfplugin5.GetProviderSchema_Response{Provider: &tfplugin5.Schema{Block: &tfplugin5.Schema_Block{}}}, nil
}

type grpcProvider struct {
	plugin.NetRPCUnsupportedPlugin
}

func (grpcProvider) GRPCServer(_ *plugin.GRPCBroker, s *grpc.Server) error {
	tfplugin5.RegisterProviderServer(s, &provider{})
	return nil
}

func (grpcProvider) GRPCClient(context.Context, *plugin.GRPCBroker, *grpc.ClientConn) (interface{}, error) {
	return nil, nil
}

func main() {
	plugin.Serve(&plugin.ServeConfig{
		HandshakeConfig: plugin.HandshakeConfig{
			ProtocolVersion:  5,
			MagicCookieKey:   "TF_PLUGIN_MAGIC_COOKIE",
			MagicCookieValue: "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2",
		},
		VersionedPlugins: map[int]plugin.PluginSet{5: {"provider": grpcProvider{}}},
		GRPCServer:       plugin.DefaultGRPCServer,
	})
}
