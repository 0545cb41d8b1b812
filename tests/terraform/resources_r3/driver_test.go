// Package resources_r3 drives the objectspace, objectspace bucket and DNS record resources of
// the real provider binary against the fake platform, step by step as Terraform would: plan,
// apply, refresh, import and destroy, with Terraform's own plan and apply checks.
package resources_r3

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
	providerPrefix = "try-ostwyn-cloud_"
	loc            = "loc1"
	customer       = fake.DefaultCustomer
)

func ctx() context.Context {
	c, _ := context.WithTimeout(context.Background(), 30*time.Second) //nolint:govet // ends with the test
	return c
}

// env is one platform and one configured provider talking to it.
type env struct {
	t      *testing.T
	p      *fake.Platform
	prov   *harness.Provider
	schema *tfplugin5.GetProviderSchema_Response
}

// start runs a platform and a provider configured for it.
func start(t *testing.T) *env {
	t.Helper()
	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: loc})
	prov := harness.Start(t, harness.ProviderBinary(t), append(p.Env(), "TF_LOG=DEBUG"))
	s, err := prov.GetSchema(ctx(), &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	e := &env{t: t, p: p, prov: prov, schema: s}
	ty := harness.ImpliedType(s.Provider.Block)
	cfg := map[string]cty.Value{}
	for name, at := range ty.AttributeTypes() {
		cfg[name] = cty.NullVal(at)
	}
	cfg["client_jwt"] = cty.StringVal(p.Token())
	cfg["client_api_timeout"] = cty.NumberIntVal(10)
	r, err := prov.Configure(ctx(), &tfplugin5.Configure_Request{TerraformVersion: "1.5.7",
		Config: harness.Msgpack(t, cty.ObjectVal(cfg), ty)})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	noErrors(t, "configure", r.Diagnostics)
	return e
}

// cloudspace seeds a deployed cloudspace to connect objectspaces to.
func (e *env) cloudspace(name string) string {
	e.t.Helper()
	netID := e.p.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "public-" + name})
	return e.p.SeedCloudspace(e.t, loc, name, netID)
}

// logged reports whether the provider wrote a log record of this level with exactly this
// message, any level for "" (records arrive asynchronously, so it waits a little).
func (e *env) logged(level, msg string) bool {
	_, ok := e.prov.WaitLog(2*time.Second, func(r harness.LogRecord) bool { return (level == "" || r.Level == level) && r.Message == msg })
	return ok
}

// noLogHolds fails the test when any output line of the provider holds the text.
func (e *env) noLogHolds(text string) {
	e.t.Helper()
	for _, l := range e.prov.StderrLines() {
		if strings.Contains(l, text) {
			e.t.Errorf("provider output holds %q: %s", text, l)
		}
	}
}

// res is one resource type of the provider.
type res struct {
	e     *env
	name  string
	block *tfplugin5.Schema_Block
	ty    cty.Type
}

func (e *env) resource(short string) *res {
	name := providerPrefix + short
	rs, ok := e.schema.ResourceSchemas[name]
	if !ok {
		e.t.Fatalf("no resource type %s", name)
	}
	return &res{e: e, name: name, block: rs.Block, ty: harness.ImpliedType(rs.Block)}
}

// config is an object of the resource's type with the given attributes, the others null.
func (r *res) config(vals map[string]cty.Value) cty.Value {
	out := map[string]cty.Value{}
	for name, at := range r.ty.AttributeTypes() {
		if v, ok := vals[name]; ok {
			out[name] = v
		} else {
			out[name] = cty.NullVal(at)
		}
	}
	return cty.ObjectVal(out)
}

func (r *res) null() cty.Value { return cty.NullVal(r.ty) }

func (r *res) plan(prior, config cty.Value) (*tfplugin5.PlanResourceChange_Response, cty.Value) {
	t := r.e.t
	t.Helper()
	proposed := cty.NullVal(r.ty)
	if !config.IsNull() {
		proposed = harness.ProposedNewState(r.block, prior, config)
	}
	resp, err := r.e.prov.PlanResourceChange(ctx(), &tfplugin5.PlanResourceChange_Request{
		TypeName:         r.name,
		PriorState:       harness.Msgpack(t, prior, r.ty),
		ProposedNewState: harness.Msgpack(t, proposed, r.ty),
		Config:           harness.Msgpack(t, config, r.ty),
	})
	if err != nil {
		t.Fatalf("PlanResourceChange: %v", err)
	}
	planned := harness.Decode(t, resp.PlannedState, r.ty)
	if f := harness.CheckPlan(r.block, config, planned); len(resp.Diagnostics) == 0 && !f.Empty() {
		t.Errorf("Terraform would object to this plan: %s", f)
	}
	return resp, planned
}

func (r *res) apply(prior, planned, config cty.Value) (*tfplugin5.ApplyResourceChange_Response, cty.Value) {
	t := r.e.t
	t.Helper()
	resp, err := r.e.prov.ApplyResourceChange(ctx(), &tfplugin5.ApplyResourceChange_Request{
		TypeName:     r.name,
		PriorState:   harness.Msgpack(t, prior, r.ty),
		PlannedState: harness.Msgpack(t, planned, r.ty),
		Config:       harness.Msgpack(t, config, r.ty),
	})
	if err != nil {
		t.Fatalf("ApplyResourceChange: %v", err)
	}
	state := harness.Decode(t, resp.NewState, r.ty)
	if f := harness.CheckApply(planned, state); len(resp.Diagnostics) == 0 && len(f.Errors) != 0 {
		t.Errorf("Terraform would report this apply: %s", f)
	}
	return resp, state
}

// change plans and applies config over prior; it returns the apply's diagnostics and the new
// state. A plan error ends the test.
func (r *res) change(prior, config cty.Value) ([]*tfplugin5.Diagnostic, cty.Value) {
	r.e.t.Helper()
	pr, planned := r.plan(prior, config)
	noErrors(r.e.t, "plan", pr.Diagnostics)
	ar, state := r.apply(prior, planned, config)
	return ar.Diagnostics, state
}

// create applies config from nothing and expects no error.
func (r *res) create(config cty.Value) cty.Value {
	r.e.t.Helper()
	diags, state := r.change(r.null(), config)
	noErrors(r.e.t, "create", diags)
	return state
}

// update applies config over prior in place (no replacement) and expects no error.
func (r *res) update(prior, config cty.Value) cty.Value {
	r.e.t.Helper()
	pr, planned := r.plan(prior, config)
	noErrors(r.e.t, "plan update", pr.Diagnostics)
	if len(pr.RequiresReplace) != 0 {
		r.e.t.Fatalf("update plans a replacement of %v", pr.RequiresReplace)
	}
	ar, state := r.apply(prior, planned, config)
	noErrors(r.e.t, "apply update", ar.Diagnostics)
	return state
}

func (r *res) refresh(state cty.Value) (*tfplugin5.ReadResource_Response, cty.Value) {
	t := r.e.t
	t.Helper()
	resp, err := r.e.prov.ReadResource(ctx(), &tfplugin5.ReadResource_Request{TypeName: r.name,
		CurrentState: harness.Msgpack(t, state, r.ty)})
	if err != nil {
		t.Fatalf("ReadResource: %v", err)
	}
	return resp, harness.Decode(t, resp.NewState, r.ty)
}

// refreshPlansNothing refreshes state and checks that config then plans no change.
func (r *res) refreshPlansNothing(state, config cty.Value) cty.Value {
	t := r.e.t
	t.Helper()
	rr, refreshed := r.refresh(state)
	noErrors(t, "refresh", rr.Diagnostics)
	if !refreshed.RawEquals(state) {
		t.Errorf("refresh changed the state:\n%s\n%s", state.GoString(), refreshed.GoString())
	}
	pr, planned := r.plan(refreshed, config)
	noErrors(t, "plan after refresh", pr.Diagnostics)
	if !planned.RawEquals(refreshed) || len(pr.RequiresReplace) != 0 {
		t.Errorf("plan after refresh is not empty:\n%s\n%s (replace %v)", refreshed.GoString(), planned.GoString(), pr.RequiresReplace)
	}
	return refreshed
}

// importState imports id and refreshes the imported object, as terraform import does.
func (r *res) importState(id string) ([]*tfplugin5.Diagnostic, cty.Value) {
	t := r.e.t
	t.Helper()
	ir, err := r.e.prov.ImportResourceState(ctx(), &tfplugin5.ImportResourceState_Request{TypeName: r.name, Id: id})
	if err != nil {
		t.Fatalf("ImportResourceState: %v", err)
	}
	if hasError(ir.Diagnostics) {
		return ir.Diagnostics, r.null()
	}
	if len(ir.ImportedResources) != 1 {
		t.Fatalf("import gave %d objects", len(ir.ImportedResources))
	}
	rr, state := r.refresh(harness.Decode(t, ir.ImportedResources[0].State, r.ty))
	return rr.Diagnostics, state
}

// destroy plans and applies the removal of state.
func (r *res) destroy(state cty.Value) []*tfplugin5.Diagnostic {
	r.e.t.Helper()
	pr, planned := r.plan(state, r.null())
	noErrors(r.e.t, "plan destroy", pr.Diagnostics)
	ar, after := r.apply(state, planned, r.null())
	if !hasError(ar.Diagnostics) && !after.IsNull() {
		r.e.t.Errorf("state after destroy: %s", after.GoString())
	}
	return ar.Diagnostics
}

// planError plans config over prior and returns the summary of its one error.
func (r *res) planError(prior, config cty.Value) string {
	r.e.t.Helper()
	pr, _ := r.plan(prior, config)
	return oneError(r.e.t, "plan", pr.Diagnostics)
}

func hasError(diags []*tfplugin5.Diagnostic) bool {
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			return true
		}
	}
	return false
}

func noErrors(t *testing.T, what string, diags []*tfplugin5.Diagnostic) {
	t.Helper()
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			t.Fatalf("%s: unexpected error %q: %q", what, d.Summary, d.Detail)
		}
	}
}

// oneError is the summary of the one error diagnostic that diags must hold.
func oneError(t *testing.T, what string, diags []*tfplugin5.Diagnostic) string {
	t.Helper()
	if len(diags) != 1 || diags[0].Severity != tfplugin5.Diagnostic_ERROR {
		t.Fatalf("%s: want one error diagnostic, got %v", what, diags)
	}
	return diags[0].Summary
}

// call is the part of a platform call that the tests compare.
type call struct {
	Op, Method, Path string
	Query            url.Values
}

func (c call) String() string {
	return fmt.Sprintf("%s %s %s ?%s", c.Op, c.Method, c.Path, c.Query.Encode())
}

// assertCalls compares the platform's calls since the last reset with want, in order.
func (e *env) assertCalls(want ...call) {
	e.t.Helper()
	var got []string
	for _, c := range e.p.Calls() {
		q := c.Query
		if len(q) == 0 {
			q = nil
		}
		got = append(got, call{c.Op, c.Method, c.Path, q}.String())
	}
	var exp []string
	for _, c := range want {
		exp = append(exp, c.String())
	}
	if strings.Join(got, "\n") != strings.Join(exp, "\n") {
		e.t.Errorf("platform calls:\n  %s\nwant:\n  %s", strings.Join(got, "\n  "), strings.Join(exp, "\n  "))
	}
	// An injected fault answers before the token is looked at, so only the others say.
	for _, c := range e.p.Calls() {
		if !c.Faulted && !c.TokenCurrent {
			e.t.Errorf("call %s did not carry the current token", c.String())
		}
	}
	e.p.AssertKnownParams(e.t)
	e.p.ResetCalls()
}

func q(kv ...string) url.Values {
	v := url.Values{}
	for i := 0; i+1 < len(kv); i += 2 {
		v.Add(kv[i], kv[i+1])
	}
	return v
}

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

func schemaAttr(r *res, name string) *tfplugin5.Schema_Attribute {
	for _, a := range r.block.Attributes {
		if a.Name == name {
			return a
		}
	}
	r.e.t.Fatalf("%s has no attribute %s", r.name, name)
	return nil
}
