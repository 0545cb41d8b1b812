// Package objectspaces_dns drives the objectspace, objectspace bucket and DNS record resources of
// the real provider binary against the fake platform, step by step as Terraform would: plan,
// apply, refresh, import and destroy, with Terraform's own plan and apply checks.
package objectspaces_dns

import (
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const (
	loc      = "loc1"
	customer = fake.DefaultCustomer
)

// env is one platform and one configured provider talking to it.
type env struct{ *harness.Driver }

// start runs a platform and a provider configured for it. These resources plan exactly what
// Terraform's checks accept, so even the findings it tolerates fail a plan.
func start(t *testing.T) *env {
	t.Helper()
	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: loc})
	return &env{harness.Drive(t, p, harness.Options{Env: []string{"TF_LOG=DEBUG"},
		ProviderConfig: map[string]cty.Value{"client_api_timeout": num(10)},
		CallTimeout:    30 * time.Second, StrictPlan: true})}
}

// cloudspace seeds a deployed cloudspace to connect objectspaces to.
func (e *env) cloudspace(name string) string {
	e.T.Helper()
	netID := e.Platform.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "public-" + name})
	return e.Platform.SeedCloudspace(e.T, loc, name, netID)
}

// call is the part of a platform call that the tests compare.
type call = harness.Call

var q = harness.Q

func str(s string) cty.Value { return cty.StringVal(s) }
func num(n int64) cty.Value  { return cty.NumberIntVal(n) }
func strs(list ...string) cty.Value {
	if len(list) == 0 {
		return cty.ListValEmpty(cty.String)
	}
	var out []cty.Value
	for _, s := range list {
		out = append(out, cty.StringVal(s))
	}
	return cty.ListVal(out)
}
