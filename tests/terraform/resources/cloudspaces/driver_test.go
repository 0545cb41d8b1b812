// Package cloudspaces drives the cloudspace, port-forwarding, connected-cloudspaces,
// anti-affinity group and membership resources of the real provider binary against the fake
// platform, one Terraform step at a time, with Terraform's own plan and apply checks.
package cloudspaces

import (
	"fmt"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const (
	loc      = "loc1"
	customer = fake.DefaultCustomer
)

// world is one fake platform (one location with an external network) and one configured provider.
type world struct {
	*harness.Driver
	netID int64
}

func start(t *testing.T) *world {
	t.Helper()
	t.Parallel() // the platform's pauses are real seconds
	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: loc})
	w := &world{netID: p.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "public"})}
	w.Driver = harness.Drive(t, p, harness.Options{Env: []string{"TF_LOG=DEBUG"},
		ProviderConfig: map[string]cty.Value{"client_api_timeout": num(10)}, CallPathPrefix: "/api/1"})
	return w
}

// call is what a test expects of one platform call; paths are under /api/1.
type call = harness.Call

var q = harness.Q

func str(s string) cty.Value   { return cty.StringVal(s) }
func num(n int64) cty.Value    { return cty.NumberIntVal(n) }
func flt(f float64) cty.Value  { return cty.NumberFloatVal(f) }
func boolean(b bool) cty.Value { return cty.BoolVal(b) }

func csPath(id string) string { return fmt.Sprintf("/customers/%s/cloudspaces/%s", customer, id) }
