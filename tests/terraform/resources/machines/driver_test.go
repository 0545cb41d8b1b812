// Package machines tests the machine and disk resources end to end: the built provider
// driven as Terraform drives it, against the fake platform, asserting on the platform calls,
// the state and the diagnostics.
package machines

import (
	"fmt"
	"net/url"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const (
	customer = fake.DefaultCustomer
	location = "loc1"
)

type session struct {
	*harness.Driver
	machine, disk *harness.Resource

	imageID, netID, net2ID int64
	csID                   string
}

// start launches the provider against a fresh platform holding one location, an image, two
// external networks and a deployed cloudspace, and configures it.
func start(t *testing.T) *session {
	t.Helper()
	fk := fake.Start(t)
	fk.AddLocation(fake.Location{Name: location})
	s := &session{}
	s.imageID = fk.AddImage(location, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	s.netID = fk.AddExternalNetwork(location, fake.ExternalNetwork{Name: "public"})
	s.net2ID = fk.AddExternalNetwork(location, fake.ExternalNetwork{Name: "backup"})
	s.csID = fk.SeedCloudspace(t, location, "cs", s.netID)
	s.Driver = harness.Drive(t, fk, harness.Options{Env: []string{"TF_LOG=debug", "TF_LOG_PROVIDER="}})
	s.machine, s.disk = s.Resource("machine"), s.Resource("disk")
	return s
}

func str(s string) cty.Value { return cty.StringVal(s) }
func num(n int64) cty.Value  { return cty.NumberIntVal(n) }
func nums(ns ...int64) cty.Value {
	if len(ns) == 0 {
		return cty.ListValEmpty(cty.Number)
	}
	var out []cty.Value
	for _, n := range ns {
		out = append(out, num(n))
	}
	return cty.ListVal(out)
}

func intAttr(t *testing.T, v cty.Value, name string) int64 {
	t.Helper()
	a := v.GetAttr(name)
	if a.IsNull() || !a.IsKnown() {
		t.Fatalf("%s is %s", name, a.GoString())
	}
	n, _ := a.AsBigFloat().Int64()
	return n
}

// wantQuery checks the exact query of a call.
func wantQuery(t *testing.T, c fake.Call, want url.Values) {
	t.Helper()
	if got := c.Query.Encode(); got != want.Encode() {
		t.Errorf("%s query %q, want %q", c.Op, got, want.Encode())
	}
}

func (s *session) vmPath(id int64) string {
	return fmt.Sprintf("/customers/%s/cloudspaces/%s/vms/%d", customer, s.csID, id)
}
