package harness

import (
	"context"
	"fmt"
	"net/url"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"
	ctymsgpack "github.com/zclconf/go-cty/cty/msgpack"

	"e2e/fake"
	"e2eproto/tfplugin5"
)

// ResourcePrefix is the prefix of every resource type name of the provider.
const ResourcePrefix = "try-ostwyn-cloud_"

// testTimeout bounds every call of one test; the longest step pauses 2+4+6+8 s.
const testTimeout = 5 * time.Minute

// Options are what differs between the scenarios a Driver runs.
type Options struct {
	// Env is added to the platform's environment of the provider process (TF_LOG, ...).
	Env []string
	// ProviderConfig holds the provider attributes to configure besides client_jwt, which is the
	// platform's token unless given; the others are null.
	ProviderConfig map[string]cty.Value
	// CallTimeout bounds each provider call on top of the test's bound, when not zero.
	CallTimeout time.Duration
	// StrictPlan fails a plan on the findings Terraform tolerates from a legacy-type-system
	// provider too (they are logged otherwise, as Terraform does).
	StrictPlan bool
	// CallPathPrefix is cut from the platform call paths that AssertCalls compares.
	CallPathPrefix string
}

// Driver is one fake platform and one provider configured for it, driven step by step as
// Terraform drives it: plan, apply, refresh, import and destroy, with Terraform's own checks.
type Driver struct {
	T        *testing.T
	Platform *fake.Platform
	Provider *Provider
	Schema   *tfplugin5.GetProviderSchema_Response
	opts     Options
	ctx      context.Context
}

// Drive launches the provider against p and configures it; the platform's calls so far are
// forgotten.
func Drive(t *testing.T, p *fake.Platform, opts Options) *Driver {
	t.Helper()
	d := &Driver{T: t, Platform: p, opts: opts}
	var cancel context.CancelFunc
	d.ctx, cancel = context.WithTimeout(context.Background(), testTimeout)
	t.Cleanup(cancel)
	d.Provider = Start(t, ProviderBinary(t), append(p.Env(), opts.Env...))
	ctx, done := d.callCtx()
	defer done()
	s, err := d.Provider.GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	d.Schema = s
	ty := ImpliedType(s.Provider.Block)
	vals := map[string]cty.Value{"client_jwt": cty.StringVal(p.Token())}
	for k, v := range opts.ProviderConfig {
		vals[k] = v
	}
	r, err := d.Provider.Configure(ctx, &tfplugin5.Configure_Request{TerraformVersion: "1.5.7",
		Config: Msgpack(t, objectOf(s.Provider.Block, vals), ty)})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	NoErrors(t, "configure", r.Diagnostics)
	p.ResetCalls()
	return d
}

func (d *Driver) callCtx() (context.Context, context.CancelFunc) {
	if d.opts.CallTimeout == 0 {
		return d.ctx, func() {}
	}
	return context.WithTimeout(d.ctx, d.opts.CallTimeout)
}

// objectOf is an object of block b's type with vals, the others as Terraform decodes an absent
// one: an empty list for a list of nested blocks, null otherwise.
func objectOf(b *tfplugin5.Schema_Block, vals map[string]cty.Value) cty.Value {
	ty := ImpliedType(b)
	lists := map[string]bool{}
	for _, nb := range b.BlockTypes {
		lists[nb.TypeName] = nb.Nesting == tfplugin5.Schema_NestedBlock_LIST
	}
	out := map[string]cty.Value{}
	for name, at := range ty.AttributeTypes() {
		switch v, ok := vals[name]; {
		case ok:
			out[name] = v
		case lists[name]:
			out[name] = cty.ListValEmpty(at.ElementType())
		default:
			out[name] = cty.NullVal(at)
		}
	}
	return cty.ObjectVal(out)
}

// Resource is one resource type of the provider, driven by d.
type Resource struct {
	D     *Driver
	Name  string
	Block *tfplugin5.Schema_Block
	Type  cty.Type

	// The private state Terraform keeps with each object, and the private state each plan
	// handed on for its apply, both keyed by the object's (prior) state, as Terraform carries
	// them from call to call.
	mu      sync.Mutex
	private map[string][]byte
	planned map[string][]byte
}

// Resource is the resource type ResourcePrefix+short.
func (d *Driver) Resource(short string) *Resource {
	name := ResourcePrefix + short
	rs, ok := d.Schema.ResourceSchemas[name]
	if !ok {
		d.T.Fatalf("no resource type %s", name)
	}
	return &Resource{D: d, Name: name, Block: rs.Block, Type: ImpliedType(rs.Block),
		private: map[string][]byte{}, planned: map[string][]byte{}}
}

func (r *Resource) key(state cty.Value) string {
	b, err := ctymsgpack.Marshal(state, r.Type)
	if err != nil {
		r.D.T.Fatalf("state of %s: %v", r.Name, err)
	}
	return string(b)
}

// Private is the private state Terraform keeps with the object whose state this is.
func (r *Resource) Private(state cty.Value) []byte {
	r.mu.Lock()
	defer r.mu.Unlock()
	return r.private[r.key(state)]
}

// SetPrivate makes private the private state Terraform keeps with state, as an older provider
// may have written it.
func (r *Resource) SetPrivate(state cty.Value, private []byte) { r.keep(r.private, state, private) }

func (r *Resource) keep(m map[string][]byte, state cty.Value, private []byte) {
	r.mu.Lock()
	defer r.mu.Unlock()
	m[r.key(state)] = private
}

// Config is a configuration with vals, what it leaves out as Terraform decodes it.
func (r *Resource) Config(vals map[string]cty.Value) cty.Value { return objectOf(r.Block, vals) }

// Null is the absent object (no state, no configuration).
func (r *Resource) Null() cty.Value { return cty.NullVal(r.Type) }

// Attr is the schema of one attribute.
func (r *Resource) Attr(name string) *tfplugin5.Schema_Attribute {
	for _, a := range r.Block.Attributes {
		if a.Name == name {
			return a
		}
	}
	r.D.T.Fatalf("%s has no attribute %s", r.Name, name)
	return nil
}

// checkFindings fails on what Terraform would refuse; tolerated findings are logged, as
// Terraform logs them for a legacy-type-system provider, unless strict.
func checkFindings(t *testing.T, what string, f Findings, diags []*tfplugin5.Diagnostic, strict bool) {
	t.Helper()
	switch {
	case HasError(diags):
	case len(f.Errors) != 0 || strict && len(f.Tolerated) != 0:
		t.Errorf("Terraform would refuse this %s: %s", what, f)
	case len(f.Tolerated) != 0:
		t.Logf("Terraform would warn about this %s: %s", what, f)
	}
}

// Plan plans config over prior as Terraform does and checks the planned state.
func (r *Resource) Plan(prior, config cty.Value) (*tfplugin5.PlanResourceChange_Response, cty.Value) {
	t := r.D.T
	t.Helper()
	ctx, done := r.D.callCtx()
	defer done()
	resp, err := r.D.Provider.PlanResourceChange(ctx, &tfplugin5.PlanResourceChange_Request{TypeName: r.Name,
		PriorState:       Msgpack(t, prior, r.Type),
		ProposedNewState: Msgpack(t, ProposedNewState(r.Block, prior, config), r.Type),
		Config:           Msgpack(t, config, r.Type),
		PriorPrivate:     r.Private(prior)})
	if err != nil {
		t.Fatalf("PlanResourceChange: %v", err)
	}
	r.keep(r.planned, prior, resp.PlannedPrivate)
	planned := Decode(t, resp.PlannedState, r.Type)
	checkFindings(t, "plan", CheckPlan(r.Block, config, planned), resp.Diagnostics, r.D.opts.StrictPlan)
	failOnProviderFaults(t, "plan", resp.Diagnostics)
	return resp, planned
}

// Apply applies planned over prior and checks the new state against the plan.
func (r *Resource) Apply(prior, planned, config cty.Value) (*tfplugin5.ApplyResourceChange_Response, cty.Value) {
	t := r.D.T
	t.Helper()
	ctx, done := r.D.callCtx()
	defer done()
	r.mu.Lock()
	plannedPrivate := r.planned[r.key(prior)]
	r.mu.Unlock()
	resp, err := r.D.Provider.ApplyResourceChange(ctx, &tfplugin5.ApplyResourceChange_Request{TypeName: r.Name,
		PriorState: Msgpack(t, prior, r.Type), PlannedState: Msgpack(t, planned, r.Type),
		Config: Msgpack(t, config, r.Type), PlannedPrivate: plannedPrivate})
	if err != nil {
		t.Fatalf("ApplyResourceChange: %v", err)
	}
	state := Decode(t, resp.NewState, r.Type)
	r.keep(r.private, state, resp.Private)
	checkFindings(t, "apply", CheckApply(r.Block, config, planned, state), resp.Diagnostics, false)
	failOnProviderFaults(t, "apply", resp.Diagnostics)
	return resp, state
}

// Change plans and applies config over prior; it returns the apply's diagnostics and the new
// state. A plan error ends the test.
func (r *Resource) Change(prior, config cty.Value) ([]*tfplugin5.Diagnostic, cty.Value) {
	r.D.T.Helper()
	pr, planned := r.Plan(prior, config)
	NoErrors(r.D.T, "plan", pr.Diagnostics)
	ar, state := r.Apply(prior, planned, config)
	return ar.Diagnostics, state
}

// MustChange is Change that also ends the test on an apply error; a replacement is allowed.
func (r *Resource) MustChange(prior, config cty.Value) cty.Value {
	r.D.T.Helper()
	diags, state := r.Change(prior, config)
	NoErrors(r.D.T, "apply", diags)
	return state
}

// Create applies config from nothing and expects no error.
func (r *Resource) Create(config cty.Value) cty.Value {
	r.D.T.Helper()
	diags, state := r.Change(r.Null(), config)
	NoErrors(r.D.T, "create", diags)
	return state
}

// Update applies config over prior in place (no replacement) and expects no error.
func (r *Resource) Update(prior, config cty.Value) cty.Value {
	t := r.D.T
	t.Helper()
	pr, planned := r.Plan(prior, config)
	NoErrors(t, "plan update", pr.Diagnostics)
	if len(pr.RequiresReplace) != 0 {
		t.Fatalf("update plans a replacement of %v", pr.RequiresReplace)
	}
	ar, state := r.Apply(prior, planned, config)
	NoErrors(t, "apply update", ar.Diagnostics)
	return state
}

// Refresh reads state back as Terraform's refresh does.
func (r *Resource) Refresh(state cty.Value) (*tfplugin5.ReadResource_Response, cty.Value) {
	t := r.D.T
	t.Helper()
	ctx, done := r.D.callCtx()
	defer done()
	resp, err := r.D.Provider.ReadResource(ctx, &tfplugin5.ReadResource_Request{TypeName: r.Name,
		CurrentState: Msgpack(t, state, r.Type), Private: r.Private(state)})
	if err != nil {
		t.Fatalf("ReadResource: %v", err)
	}
	newState := Decode(t, resp.NewState, r.Type)
	r.keep(r.private, newState, resp.Private)
	failOnProviderFaults(t, "refresh", resp.Diagnostics)
	return resp, newState
}

// RefreshPlansNothing refreshes state, which must not change, and checks that config then plans
// no change.
func (r *Resource) RefreshPlansNothing(state, config cty.Value) cty.Value {
	t := r.D.T
	t.Helper()
	rr, refreshed := r.Refresh(state)
	NoErrors(t, "refresh", rr.Diagnostics)
	if !refreshed.RawEquals(state) {
		t.Errorf("refresh changed the state:\n%s\n%s", state.GoString(), refreshed.GoString())
	}
	pr, planned := r.Plan(refreshed, config)
	NoErrors(t, "plan after refresh", pr.Diagnostics)
	if !planned.RawEquals(refreshed) || len(pr.RequiresReplace) != 0 {
		t.Fatalf("plan after refresh changes the object:\n%s\n%s (replace %v)", refreshed.GoString(), planned.GoString(), pr.RequiresReplace)
	}
	return refreshed
}

// Import imports id and refreshes the imported object, as terraform import does; it returns the
// diagnostics of both steps, and the null object when the import fails.
func (r *Resource) Import(id string) ([]*tfplugin5.Diagnostic, cty.Value) {
	t := r.D.T
	t.Helper()
	ctx, done := r.D.callCtx()
	defer done()
	ir, err := r.D.Provider.ImportResourceState(ctx, &tfplugin5.ImportResourceState_Request{TypeName: r.Name, Id: id})
	if err != nil {
		t.Fatalf("ImportResourceState: %v", err)
	}
	if HasError(ir.Diagnostics) {
		return ir.Diagnostics, r.Null()
	}
	if len(ir.ImportedResources) != 1 {
		t.Fatalf("import gave %d objects", len(ir.ImportedResources))
	}
	imported := Decode(t, ir.ImportedResources[0].State, r.Type)
	r.keep(r.private, imported, ir.ImportedResources[0].Private)
	rr, state := r.Refresh(imported)
	return append(ir.Diagnostics, rr.Diagnostics...), state
}

// Destroy plans and applies the removal of state; it returns the apply's diagnostics.
func (r *Resource) Destroy(state cty.Value) []*tfplugin5.Diagnostic {
	t := r.D.T
	t.Helper()
	pr, planned := r.Plan(state, r.Null())
	NoErrors(t, "plan destroy", pr.Diagnostics)
	ar, after := r.Apply(state, planned, r.Null())
	if !HasError(ar.Diagnostics) && !after.IsNull() {
		t.Errorf("state after destroy: %s", after.GoString())
	}
	return ar.Diagnostics
}

// Validate checks config as Terraform's validation does, before any plan; it returns the
// diagnostics.
func (r *Resource) Validate(config cty.Value) []*tfplugin5.Diagnostic {
	t := r.D.T
	t.Helper()
	ctx, done := r.D.callCtx()
	defer done()
	resp, err := r.D.Provider.ValidateResourceTypeConfig(ctx, &tfplugin5.ValidateResourceTypeConfig_Request{
		TypeName: r.Name, Config: Msgpack(t, config, r.Type)})
	if err != nil {
		t.Fatalf("ValidateResourceTypeConfig: %v", err)
	}
	return resp.Diagnostics
}

// ValidateDataSource checks the configuration vals of the data source ResourcePrefix+short
// (the other attributes null) as Terraform's validation does; it returns the diagnostics.
func (d *Driver) ValidateDataSource(short string, vals map[string]cty.Value) []*tfplugin5.Diagnostic {
	d.T.Helper()
	name := ResourcePrefix + short
	ds, ok := d.Schema.DataSourceSchemas[name]
	if !ok {
		d.T.Fatalf("no data source %s", name)
	}
	ctx, done := d.callCtx()
	defer done()
	resp, err := d.Provider.ValidateDataSourceConfig(ctx, &tfplugin5.ValidateDataSourceConfig_Request{
		TypeName: name, Config: Msgpack(d.T, objectOf(ds.Block, vals), ImpliedType(ds.Block))})
	if err != nil {
		d.T.Fatalf("ValidateDataSourceConfig: %v", err)
	}
	return resp.Diagnostics
}

// PlanError plans config over prior and returns the summary of its one error.
func (r *Resource) PlanError(prior, config cty.Value) string {
	r.D.T.Helper()
	pr, _ := r.Plan(prior, config)
	return OneError(r.D.T, "plan", pr.Diagnostics)
}

// ProviderFaults gives the summaries of the warnings in diags that report a fault of the
// provider's own code (a key its schema lacks, used by an apply that succeeded otherwise).
// Terraform only shows a warning, so a test would pass on it unseen.
func ProviderFaults(diags []*tfplugin5.Diagnostic) []string {
	var out []string
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_WARNING && strings.HasPrefix(d.Summary, "Provider fault") {
			out = append(out, d.Summary)
		}
	}
	return out
}

// failOnProviderFaults fails the test on each of diags' ProviderFaults.
func failOnProviderFaults(t testing.TB, what string, diags []*tfplugin5.Diagnostic) {
	t.Helper()
	for _, f := range ProviderFaults(diags) {
		t.Errorf("%s: %s", what, f)
	}
}

// HasError reports whether diags hold an error.
func HasError(diags []*tfplugin5.Diagnostic) bool {
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			return true
		}
	}
	return false
}

// NoErrors ends the test on the first error of diags.
func NoErrors(t testing.TB, what string, diags []*tfplugin5.Diagnostic) {
	t.Helper()
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			t.Fatalf("%s: unexpected error %q: %q", what, d.Summary, d.Detail)
		}
	}
}

// OneError is the summary of the one error diagnostic that diags must hold.
func OneError(t testing.TB, what string, diags []*tfplugin5.Diagnostic) string {
	t.Helper()
	if len(diags) != 1 || diags[0].Severity != tfplugin5.Diagnostic_ERROR {
		t.Fatalf("%s: want one error diagnostic, got %v", what, diags)
	}
	return diags[0].Summary
}

// Call is what a test expects of one platform call: operation, method, path and exact query.
type Call struct {
	Op, Method, Path string
	Query            url.Values
}

func (c Call) String() string {
	return fmt.Sprintf("%s %s %s ?%s", c.Op, c.Method, c.Path, c.Query.Encode())
}

// Q is a query of key, value pairs.
func Q(kv ...string) url.Values {
	v := url.Values{}
	for i := 0; i+1 < len(kv); i += 2 {
		v.Add(kv[i], kv[i+1])
	}
	return v
}

// AssertCalls compares the platform's calls since the last reset with want, in order, checks
// that each carried the current token and only known parameters, then resets the calls.
func (d *Driver) AssertCalls(want ...Call) {
	d.T.Helper()
	calls := d.Platform.Calls()
	var got, exp []string
	for _, c := range calls {
		got = append(got, Call{c.Op, c.Method, strings.TrimPrefix(c.Path, d.opts.CallPathPrefix), c.Query}.String())
	}
	for _, c := range want {
		exp = append(exp, c.String())
	}
	if strings.Join(got, "\n") != strings.Join(exp, "\n") {
		d.T.Errorf("platform calls:\n  %s\nwant:\n  %s", strings.Join(got, "\n  "), strings.Join(exp, "\n  "))
	}
	// An injected fault answers before the token is looked at, so only the others say.
	for _, c := range calls {
		if !c.Faulted && !c.TokenCurrent {
			d.T.Errorf("call %s did not carry the current token", c.String())
		}
	}
	d.Platform.AssertKnownParams(d.T)
	d.Platform.ResetCalls()
}

// Logged reports whether the provider wrote a log record of this level ("" for any) with
// exactly this message; records arrive asynchronously, so it waits for one, bounded only to end
// a hang.
func (d *Driver) Logged(level, msg string) bool {
	return d.waitLog(func(r LogRecord) bool { return (level == "" || r.Level == level) && r.Message == msg })
}

// NotLogged reports whether no log record of this level ("" for any) with exactly this message
// arrives within a short while: a record the provider wrote before its last answer is in by
// then on an idle machine, so a busy one can only let a stray record pass unseen, never fail a
// test that is right.
func (d *Driver) NotLogged(level, msg string) bool {
	_, ok := d.Provider.WaitLog(2*time.Second, func(r LogRecord) bool {
		return (level == "" || r.Level == level) && r.Message == msg
	})
	return !ok
}

// LoggedPrefix reports whether some log record's message starts with prefix.
func (d *Driver) LoggedPrefix(prefix string) bool {
	return d.waitLog(func(r LogRecord) bool { return strings.HasPrefix(r.Message, prefix) })
}

// logWait bounds a wait for a log record that must come: far above what its way through the
// provider's standard error takes on a loaded machine.
const logWait = 60 * time.Second

func (d *Driver) waitLog(match func(LogRecord) bool) bool {
	_, ok := d.Provider.WaitLog(logWait, match)
	return ok
}

// LogMessages are the provider's log lines as written, the level back in front of the message,
// each followed by its raw record.
func (d *Driver) LogMessages() []string {
	var out []string
	for _, r := range d.Provider.Logs() {
		out = append(out, "["+strings.ToUpper(r.Level)+"] "+r.Message, r.Raw)
	}
	return out
}

// HasLog reports whether some log line holds line (as LogMessages gives them); records arrive
// asynchronously, so it waits for one, as Logged does.
func (d *Driver) HasLog(line string) bool {
	return d.waitLog(func(r LogRecord) bool {
		return strings.Contains("["+strings.ToUpper(r.Level)+"] "+r.Message, line) || strings.Contains(r.Raw, line)
	})
}

// NoLogHolds fails the test when any output line of the provider holds text.
func (d *Driver) NoLogHolds(text string) {
	d.T.Helper()
	for _, l := range d.Provider.StderrLines() {
		if strings.Contains(l, text) {
			d.T.Errorf("provider output holds %q: %s", text, l)
		}
	}
}

// ImportIDs are the identifiers of the "terraform import '<type>.<name>' <identifier>" commands
// that msg, the text of a failed create, gives for objects of type r, in their order, each
// identifier read back as a POSIX shell reads one word.
func (r *Resource) ImportIDs(msg string) []string {
	cmd := "terraform import '" + r.Name + ".<name>' "
	var ids []string
	for rest := msg; ; {
		i := strings.Index(rest, cmd)
		if i < 0 {
			return ids
		}
		rest = rest[i+len(cmd):]
		if id, ok := shellWord(rest); ok {
			ids = append(ids, id)
		}
	}
}

// shellWord is the word at the start of text as a POSIX shell reads it: single-quoted runs
// taken as they stand, a backslash escaping the next character, ended by a blank or ";".
func shellWord(text string) (string, bool) {
	var word strings.Builder
	for i := 0; i < len(text); i++ {
		switch c := text[i]; c {
		case ' ', '\t', '\n', ';':
			return word.String(), i > 0
		case '\'':
			end := strings.IndexByte(text[i+1:], '\'')
			if end < 0 {
				return "", false // unclosed: no command a shell runs
			}
			word.WriteString(text[i+1 : i+1+end])
			i += end + 1
		case '\\':
			if i+1 < len(text) {
				i++
				word.WriteByte(text[i])
			}
		default:
			word.WriteByte(c)
		}
	}
	return word.String(), len(text) > 0
}
