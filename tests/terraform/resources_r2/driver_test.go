// Package resources_r2 drives the cloudspace, port-forwarding, connected-cloudspaces,
// anti-affinity group and membership resources of the real provider binary against the fake
// platform, one Terraform step at a time, with Terraform's own plan and apply checks.
package resources_r2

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
	prefix   = "try-ostwyn-cloud_"
	loc      = "loc1"
	customer = fake.DefaultCustomer
)

// world is one fake platform (one location with an external network) and one configured provider.
type world struct {
	t      *testing.T
	p      *fake.Platform
	prov   *harness.Provider
	schema *tfplugin5.GetProviderSchema_Response
	netID  int64
	ctx    context.Context // bounds every call of the test; the longest step pauses 2+4+6+8 s
}

func start(t *testing.T) *world {
	t.Helper()
	t.Parallel() // the platform's pauses are real seconds
	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: loc})
	w := &world{t: t, p: p, netID: p.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "public"})}
	var cancel context.CancelFunc
	w.ctx, cancel = context.WithTimeout(context.Background(), 5*time.Minute)
	t.Cleanup(cancel)
	w.prov = harness.Start(t, harness.ProviderBinary(t), append(p.Env(), "TF_LOG=DEBUG"))
	s, err := w.prov.GetSchema(w.ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	w.schema = s
	ty := harness.ImpliedType(s.Provider.Block)
	cfg := cty.ObjectVal(map[string]cty.Value{"client_jwt": str(p.Token()), "client_api_timeout": num(10)})
	r, err := w.prov.Configure(w.ctx, &tfplugin5.Configure_Request{TerraformVersion: "1.5.7", Config: harness.Msgpack(t, cfg, ty)})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	noErrors(t, "configure", r.Diagnostics)
	p.ResetCalls()
	return w
}

// res is one resource type of the provider.
type res struct {
	w     *world
	name  string
	block *tfplugin5.Schema_Block
	ty    cty.Type
}

func (w *world) resource(short string) *res {
	b := w.schema.ResourceSchemas[prefix+short].Block
	return &res{w: w, name: prefix + short, block: b, ty: harness.ImpliedType(b)}
}

// config fills what a test leaves out with nulls (and empty block lists), as Terraform decodes.
func (r *res) config(vals map[string]cty.Value) cty.Value {
	out := map[string]cty.Value{}
	for name, at := range r.ty.AttributeTypes() {
		switch v, ok := vals[name]; {
		case ok:
			out[name] = v
		case at.IsListType() && at.ElementType().IsObjectType():
			out[name] = cty.ListValEmpty(at.ElementType())
		default:
			out[name] = cty.NullVal(at)
		}
	}
	return cty.ObjectVal(out)
}

func (r *res) null() cty.Value { return cty.NullVal(r.ty) }

func (r *res) plan(prior, config cty.Value) (*tfplugin5.PlanResourceChange_Response, cty.Value) {
	t := r.w.t
	t.Helper()
	proposed := r.null()
	if !config.IsNull() {
		proposed = harness.ProposedNewState(r.block, prior, config)
	}
	resp, err := r.w.prov.PlanResourceChange(r.w.ctx, &tfplugin5.PlanResourceChange_Request{TypeName: r.name,
		PriorState: harness.Msgpack(t, prior, r.ty), ProposedNewState: harness.Msgpack(t, proposed, r.ty),
		Config: harness.Msgpack(t, config, r.ty)})
	if err != nil {
		t.Fatalf("PlanResourceChange: %v", err)
	}
	planned := harness.Decode(t, resp.PlannedState, r.ty)
	if !config.IsNull() {
		checkFindings(t, "plan", harness.CheckPlan(r.block, config, planned), resp.Diagnostics)
	}
	return resp, planned
}

func (r *res) apply(prior, planned, config cty.Value) (*tfplugin5.ApplyResourceChange_Response, cty.Value) {
	t := r.w.t
	t.Helper()
	resp, err := r.w.prov.ApplyResourceChange(r.w.ctx, &tfplugin5.ApplyResourceChange_Request{TypeName: r.name,
		PriorState: harness.Msgpack(t, prior, r.ty), PlannedState: harness.Msgpack(t, planned, r.ty),
		Config: harness.Msgpack(t, config, r.ty)})
	if err != nil {
		t.Fatalf("ApplyResourceChange: %v", err)
	}
	state := harness.Decode(t, resp.NewState, r.ty)
	checkFindings(t, "apply", harness.CheckApply(planned, state), resp.Diagnostics)
	return resp, state
}

// checkFindings fails on what Terraform would refuse. The provider answers with the legacy
// type system, so Terraform only logs the tolerated findings (computed values that the platform
// changes, such as update_time, or a computed block that appears after the plan); so do we.
func checkFindings(t *testing.T, what string, f harness.Findings, diags []*tfplugin5.Diagnostic) {
	t.Helper()
	if hasError(diags) {
		return
	}
	if len(f.Errors) != 0 {
		t.Errorf("Terraform would refuse this %s: %s", what, f)
	} else if len(f.Tolerated) != 0 {
		t.Logf("Terraform would warn about this %s: %s", what, f)
	}
}

// change plans and applies config over prior and returns the apply's diagnostics and state.
func (r *res) change(prior, config cty.Value) ([]*tfplugin5.Diagnostic, cty.Value) {
	r.w.t.Helper()
	pr, planned := r.plan(prior, config)
	noErrors(r.w.t, "plan", pr.Diagnostics)
	a, state := r.apply(prior, planned, config)
	return a.Diagnostics, state
}

func (r *res) create(config cty.Value) cty.Value {
	r.w.t.Helper()
	diags, state := r.change(r.null(), config)
	noErrors(r.w.t, "create", diags)
	return state
}

func (r *res) update(prior, config cty.Value) cty.Value {
	r.w.t.Helper()
	pr, _ := r.plan(prior, config)
	if len(pr.RequiresReplace) != 0 {
		r.w.t.Fatalf("update plans a replacement of %v", pr.RequiresReplace)
	}
	diags, state := r.change(prior, config)
	noErrors(r.w.t, "update", diags)
	return state
}

func (r *res) refresh(state cty.Value) (*tfplugin5.ReadResource_Response, cty.Value) {
	r.w.t.Helper()
	resp, err := r.w.prov.ReadResource(r.w.ctx, &tfplugin5.ReadResource_Request{TypeName: r.name,
		CurrentState: harness.Msgpack(r.w.t, state, r.ty)})
	if err != nil {
		r.w.t.Fatalf("ReadResource: %v", err)
	}
	return resp, harness.Decode(r.w.t, resp.NewState, r.ty)
}

// refreshPlansNothing refreshes and checks that the configuration then plans no change.
func (r *res) refreshPlansNothing(state, config cty.Value) cty.Value {
	t := r.w.t
	t.Helper()
	rr, refreshed := r.refresh(state)
	noErrors(t, "refresh", rr.Diagnostics)
	pr, planned := r.plan(refreshed, config)
	noErrors(t, "plan after refresh", pr.Diagnostics)
	if !planned.RawEquals(refreshed) || len(pr.RequiresReplace) != 0 {
		t.Fatalf("plan after refresh changes the object:\n%s\n%s", refreshed.GoString(), planned.GoString())
	}
	return refreshed
}

// importState imports as Terraform does: import, then read the imported object.
func (r *res) importState(id string) ([]*tfplugin5.Diagnostic, cty.Value) {
	t := r.w.t
	t.Helper()
	resp, err := r.w.prov.ImportResourceState(r.w.ctx, &tfplugin5.ImportResourceState_Request{TypeName: r.name, Id: id})
	if err != nil {
		t.Fatalf("ImportResourceState: %v", err)
	}
	if len(resp.ImportedResources) != 1 {
		return resp.Diagnostics, r.null()
	}
	rr, state := r.refresh(harness.Decode(t, resp.ImportedResources[0].State, r.ty))
	return append(resp.Diagnostics, rr.Diagnostics...), state
}

func (r *res) destroy(state cty.Value) []*tfplugin5.Diagnostic {
	r.w.t.Helper()
	resp, _ := r.apply(state, r.null(), r.null())
	return resp.Diagnostics
}

// planError plans config over prior and returns the one error the plan must report.
func (r *res) planError(prior, config cty.Value) string {
	r.w.t.Helper()
	pr, _ := r.plan(prior, config)
	return oneError(r.w.t, "plan", pr.Diagnostics)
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

func oneError(t *testing.T, what string, diags []*tfplugin5.Diagnostic) string {
	t.Helper()
	if len(diags) != 1 || diags[0].Severity != tfplugin5.Diagnostic_ERROR {
		t.Fatalf("%s: want one error diagnostic, got %v", what, diags)
	}
	return diags[0].Summary
}

// call is what a test expects of one platform call: operation, method, path under /api/1 and
// the exact query.
type call struct {
	Op, Method, Path string
	Query            url.Values
}

func (c call) String() string {
	return fmt.Sprintf("%s %s %s ?%s", c.Op, c.Method, c.Path, c.Query.Encode())
}

// assertCalls checks the exact sequence of API calls since the last ResetCalls, then resets.
func (w *world) assertCalls(want ...call) {
	w.t.Helper()
	var got []string
	for _, c := range w.p.Calls() {
		got = append(got, call{c.Op, c.Method, strings.TrimPrefix(c.Path, "/api/1"), c.Query}.String())
	}
	var exp []string
	for _, c := range want {
		exp = append(exp, c.String())
	}
	if strings.Join(got, "\n") != strings.Join(exp, "\n") {
		w.t.Errorf("platform calls:\n  %s\nwant:\n  %s", strings.Join(got, "\n  "), strings.Join(exp, "\n  "))
	}
	w.p.ResetCalls()
}

// logged reports whether the provider wrote a log record with exactly this message.
func (w *world) logged(msg string) bool {
	_, ok := w.prov.WaitLog(2*time.Second, func(r harness.LogRecord) bool { return r.Message == msg })
	return ok
}

// loggedPrefix reports whether some log record's message starts with prefix.
func (w *world) loggedPrefix(prefix string) bool {
	_, ok := w.prov.WaitLog(2*time.Second, func(r harness.LogRecord) bool { return strings.HasPrefix(r.Message, prefix) })
	return ok
}

func q(kv ...string) url.Values {
	v := url.Values{}
	for i := 0; i+1 < len(kv); i += 2 {
		v.Add(kv[i], kv[i+1])
	}
	return v
}

func str(s string) cty.Value   { return cty.StringVal(s) }
func num(n int64) cty.Value    { return cty.NumberIntVal(n) }
func flt(f float64) cty.Value  { return cty.NumberFloatVal(f) }
func boolean(b bool) cty.Value { return cty.BoolVal(b) }

func csPath(id string) string { return fmt.Sprintf("/customers/%s/cloudspaces/%s", customer, id) }
