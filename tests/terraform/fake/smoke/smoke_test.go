// Package smoke checks that the released provider binary reaches the fake platform through the
// proxy with nothing but the environment the fake hands out.
package smoke

import (
	"context"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

// TestConfigureRenewsTokenThroughProxy configures the provider with a token that expires within
// 12 hours, which the provider must renew at once: one request through the proxy to the
// refresh endpoint, carrying that token.
func TestConfigureRenewsTokenThroughProxy(t *testing.T) {
	p := fake.Start(t)
	tok := p.IssueToken(time.Now().Add(time.Hour))
	prov := harness.Start(t, harness.ProviderBinary(t), p.Env())
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()

	schema, err := prov.GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	attrs := map[string]cty.Type{}
	values := map[string]cty.Value{}
	for _, a := range schema.GetProvider().GetBlock().GetAttributes() {
		ty := harness.TypeOf(t, a.Type)
		attrs[a.Name], values[a.Name] = ty, cty.NullVal(ty)
	}
	if _, ok := attrs["client_jwt"]; !ok {
		t.Skip("the provider has no client_jwt setting yet")
	}
	values["client_jwt"] = cty.StringVal(tok)
	if _, ok := attrs["client_api_timeout"]; ok {
		values["client_api_timeout"] = cty.NumberIntVal(10)
	}
	ty := cty.Object(attrs)
	resp, err := prov.Configure(ctx, &tfplugin5.Configure_Request{
		TerraformVersion: "1.5.7",
		Config:           harness.Msgpack(t, cty.ObjectVal(values), ty),
	})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	for _, d := range resp.Diagnostics {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			t.Errorf("Configure diagnostic: %s: %s", d.Summary, d.Detail)
		}
	}

	// The first refresh once its answer is decided: a call is recorded as it arrives, before
	// its token is checked and its status known.
	var r fake.Call
	if _, ok := p.AwaitCalls(ctx, func(calls []fake.Call) bool {
		for _, c := range calls {
			if c.Op == fake.RefreshOp {
				r = c
				return !c.Answered.IsZero()
			}
		}
		return false
	}); !ok {
		t.Fatalf("no refresh request was answered (%v); tunnels %v", r, p.ConnectTargets())
	}
	if r.Method != "GET" || r.Token != tok || r.Status != 200 || len(r.Body) != 0 {
		t.Errorf("refresh request %v (token was the configured one: %v)", r, r.Token == tok)
	}
	if targets := p.ConnectTargets(); len(targets) == 0 || !strings.HasPrefix(targets[0], fake.DefaultIdentityHost+":") {
		t.Errorf("tunnels %v", targets)
	}
}
