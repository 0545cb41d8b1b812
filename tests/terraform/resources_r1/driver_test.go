// Package resources_r1 tests the machine and disk resources end to end: the built provider
// driven as Terraform drives it, against the fake platform, asserting on the platform calls,
// the state and the diagnostics.
package resources_r1

import (
	"context"
	"fmt"
	"net/url"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

const (
	machineType = "try-ostwyn-cloud_machine"
	diskType    = "try-ostwyn-cloud_disk"
	customer    = fake.DefaultCustomer
	location    = "loc1"
)

type session struct {
	t      *testing.T
	p      *harness.Provider
	fk     *fake.Platform
	schema *tfplugin5.GetProviderSchema_Response

	imageID, netID, net2ID int64
	csID                   string
}

func ctx() context.Context {
	c, _ := context.WithTimeout(context.Background(), 5*time.Minute) //nolint:govet // ends with the test
	return c
}

// start launches the provider against a fresh platform holding one location, an image, two
// external networks and a deployed cloudspace, and configures it.
func start(t *testing.T) *session {
	t.Helper()
	fk := fake.Start(t)
	fk.AddLocation(fake.Location{Name: location})
	s := &session{t: t, fk: fk}
	s.imageID = fk.AddImage(location, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	s.netID = fk.AddExternalNetwork(location, fake.ExternalNetwork{Name: "public"})
	s.net2ID = fk.AddExternalNetwork(location, fake.ExternalNetwork{Name: "backup"})
	s.csID = fk.SeedCloudspace(t, location, "cs", s.netID)
	s.p = harness.Start(t, harness.ProviderBinary(t), append(fk.Env(), "TF_LOG=debug", "TF_LOG_PROVIDER="))
	sch, err := s.p.GetSchema(ctx(), &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	s.schema = sch
	cfg := cty.ObjectVal(map[string]cty.Value{"client_jwt": cty.StringVal(fk.Token()), "client_api_timeout": cty.NullVal(cty.Number)})
	ty := harness.ImpliedType(sch.Provider.Block)
	r, err := s.p.Configure(ctx(), &tfplugin5.Configure_Request{TerraformVersion: "1.5.7", Config: harness.Msgpack(t, cfg, ty)})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	noErrors(t, "configure", r.Diagnostics)
	fk.ResetCalls()
	return s
}

func (s *session) block(typ string) *tfplugin5.Schema_Block {
	return s.schema.ResourceSchemas[typ].Block
}
func (s *session) ty(typ string) cty.Type { return harness.ImpliedType(s.block(typ)) }

// config fills the attributes a test leaves out with nulls, as Terraform's decoder does.
func (s *session) config(typ string, vals map[string]cty.Value) cty.Value {
	out := map[string]cty.Value{}
	for name, at := range s.ty(typ).AttributeTypes() {
		if v, ok := vals[name]; ok {
			out[name] = v
		} else {
			out[name] = cty.NullVal(at)
		}
	}
	return cty.ObjectVal(out)
}

func (s *session) plan(typ string, prior, config cty.Value) (*tfplugin5.PlanResourceChange_Response, cty.Value) {
	s.t.Helper()
	ty := s.ty(typ)
	proposed := cty.NullVal(ty)
	if !config.IsNull() {
		proposed = harness.ProposedNewState(s.block(typ), prior, config)
	}
	r, err := s.p.PlanResourceChange(ctx(), &tfplugin5.PlanResourceChange_Request{TypeName: typ,
		PriorState: harness.Msgpack(s.t, prior, ty), ProposedNewState: harness.Msgpack(s.t, proposed, ty),
		Config: harness.Msgpack(s.t, config, ty)})
	if err != nil {
		s.t.Fatalf("PlanResourceChange: %v", err)
	}
	planned := harness.Decode(s.t, r.PlannedState, ty)
	// Declared defaults are planned where the configuration is null; Terraform only warns about
	// that for a provider on the legacy type system, as it does for every such provider.
	if f := harness.CheckPlan(s.block(typ), config, planned); len(r.Diagnostics) == 0 && !config.IsNull() && len(f.Errors) > 0 {
		s.t.Errorf("Terraform would object to this plan: %s", f)
	}
	return r, planned
}

func (s *session) apply(typ string, prior, planned, config cty.Value) (*tfplugin5.ApplyResourceChange_Response, cty.Value) {
	s.t.Helper()
	ty := s.ty(typ)
	r, err := s.p.ApplyResourceChange(ctx(), &tfplugin5.ApplyResourceChange_Request{TypeName: typ,
		PriorState: harness.Msgpack(s.t, prior, ty), PlannedState: harness.Msgpack(s.t, planned, ty),
		Config: harness.Msgpack(s.t, config, ty)})
	if err != nil {
		s.t.Fatalf("ApplyResourceChange: %v", err)
	}
	state := harness.Decode(s.t, r.NewState, ty)
	// Computed values the platform changes (interfaces, update_time) are tolerated likewise.
	if f := harness.CheckApply(planned, state); len(r.Diagnostics) == 0 && len(f.Errors) > 0 {
		s.t.Errorf("Terraform would report this apply: %s", f)
	}
	return r, state
}

// change plans and applies config over prior, failing the test on any error.
func (s *session) change(typ string, prior, config cty.Value) cty.Value {
	s.t.Helper()
	r, planned := s.plan(typ, prior, config)
	noErrors(s.t, "plan", r.Diagnostics)
	a, state := s.apply(typ, prior, planned, config)
	noErrors(s.t, "apply", a.Diagnostics)
	return state
}

func (s *session) create(typ string, config cty.Value) cty.Value {
	s.t.Helper()
	return s.change(typ, cty.NullVal(s.ty(typ)), config)
}

func (s *session) destroy(typ string, state cty.Value) []*tfplugin5.Diagnostic {
	s.t.Helper()
	ty := s.ty(typ)
	r, _ := s.apply(typ, state, cty.NullVal(ty), cty.NullVal(ty))
	return r.Diagnostics
}

func (s *session) read(typ string, state cty.Value) (*tfplugin5.ReadResource_Response, cty.Value) {
	s.t.Helper()
	ty := s.ty(typ)
	r, err := s.p.ReadResource(ctx(), &tfplugin5.ReadResource_Request{TypeName: typ, CurrentState: harness.Msgpack(s.t, state, ty)})
	if err != nil {
		s.t.Fatalf("ReadResource: %v", err)
	}
	return r, harness.Decode(s.t, r.NewState, ty)
}

// refreshPlansNothing refreshes state and checks that planning config over it changes nothing.
func (s *session) refreshPlansNothing(typ string, state, config cty.Value) cty.Value {
	s.t.Helper()
	r, refreshed := s.read(typ, state)
	noErrors(s.t, "refresh", r.Diagnostics)
	pr, planned := s.plan(typ, refreshed, config)
	noErrors(s.t, "plan after refresh", pr.Diagnostics)
	if !planned.RawEquals(refreshed) {
		s.t.Fatalf("plan after refresh changes the object:\n%s\n%s", refreshed.GoString(), planned.GoString())
	}
	return refreshed
}

// importID imports an object as Terraform does (import, then read).
func (s *session) importID(typ, id string) ([]*tfplugin5.Diagnostic, cty.Value) {
	s.t.Helper()
	ty := s.ty(typ)
	r, err := s.p.ImportResourceState(ctx(), &tfplugin5.ImportResourceState_Request{TypeName: typ, Id: id})
	if err != nil {
		s.t.Fatalf("ImportResourceState: %v", err)
	}
	if len(r.ImportedResources) != 1 {
		return r.Diagnostics, cty.NullVal(ty)
	}
	imported := harness.Decode(s.t, r.ImportedResources[0].State, ty)
	rr, state := s.read(typ, imported)
	return append(r.Diagnostics, rr.Diagnostics...), state
}

func noErrors(t *testing.T, what string, diags []*tfplugin5.Diagnostic) {
	t.Helper()
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			t.Fatalf("%s: unexpected error %q: %q", what, d.Summary, d.Detail)
		}
	}
}

func oneError(t *testing.T, what string, diags []*tfplugin5.Diagnostic) string {
	t.Helper()
	if len(diags) != 1 || diags[0].Severity != tfplugin5.Diagnostic_ERROR {
		t.Fatalf("%s: want one error diagnostic, got %v", what, diags)
	}
	return diags[0].Summary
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

// logMessages are the provider's log lines as written, the level back in front of the message.
func (s *session) logMessages() []string {
	var out []string
	for _, r := range s.p.Logs() {
		out = append(out, "["+strings.ToUpper(r.Level)+"] "+r.Message, r.Raw)
	}
	return out
}

func (s *session) hasLog(line string) bool {
	for _, m := range s.logMessages() {
		if strings.Contains(m, line) {
			return true
		}
	}
	return false
}

func (s *session) vmPath(id int64) string {
	return fmt.Sprintf("/customers/%s/cloudspaces/%s/vms/%d", customer, s.csID, id)
}
