// Package locations drives the external-network, image, location, objectspace and bucket
// data sources through the built provider against the fake platform: the lookups, the exact
// calls they make, the state they record and the answers a careless reader would trip on.
package locations

import (
	"context"
	"sort"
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
	customer = fake.DefaultCustomer
	// api is the platform's base path as the provider sends it.
	api = "/api/1/customers/" + customer
)

// session is one configured provider process in front of one fake platform.
type session struct {
	p       *fake.Platform
	prov    *harness.Provider
	schemas map[string]*tfplugin5.Schema
}

func ctx() (context.Context, context.CancelFunc) {
	// Generous: a read that needs anywhere near this long is broken, not slow.
	return context.WithTimeout(context.Background(), 30*time.Second)
}

func start(t *testing.T) *session {
	t.Helper()
	p := fake.Start(t)
	prov := harness.Start(t, harness.ProviderBinary(t), p.Env())
	c, cancel := ctx()
	defer cancel()
	s, err := prov.GetSchema(c, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	cfg := cty.ObjectVal(map[string]cty.Value{"client_jwt": cty.StringVal(p.Token()), "client_api_timeout": cty.NullVal(cty.Number)})
	r, err := prov.Configure(c, &tfplugin5.Configure_Request{TerraformVersion: "1.5.7",
		Config: harness.Msgpack(t, cfg, harness.ImpliedType(s.Provider.Block))})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	if errs := errorSummaries(r.Diagnostics); len(errs) > 0 {
		t.Fatalf("Configure: %q", errs)
	}
	return &session{p: p, prov: prov, schemas: s.DataSourceSchemas}
}

func errorSummaries(diags []*tfplugin5.Diagnostic) []string {
	var out []string
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			out = append(out, d.Summary)
		}
	}
	return out
}

func (s *session) block(t testing.TB, ds string) *tfplugin5.Schema_Block {
	sc := s.schemas[prefix+ds]
	if sc == nil {
		t.Fatalf("no data source %s%s", prefix, ds)
	}
	return sc.Block
}

// config is a configuration of data source ds: the given attributes, null for the rest, as
// Terraform's decoder leaves them.
func (s *session) config(t testing.TB, ds string, vals map[string]cty.Value) cty.Value {
	ty := harness.ImpliedType(s.block(t, ds))
	out := map[string]cty.Value{}
	for name, at := range ty.AttributeTypes() {
		if v, ok := vals[name]; ok {
			out[name] = v
		} else {
			out[name] = cty.NullVal(at)
		}
	}
	for name := range vals {
		if _, ok := out[name]; !ok {
			t.Fatalf("%s has no attribute %s", ds, name)
		}
	}
	return cty.ObjectVal(out)
}

// read runs Terraform's sequence for a data source (validate the configuration, then read) and
// returns the state and the error summaries of whichever step failed.
func (s *session) read(t testing.TB, ds string, vals map[string]cty.Value) (cty.Value, []string) {
	t.Helper()
	st, diags := s.readDiags(t, ds, vals)
	return st, errorSummaries(diags)
}

// readDiags is read with the diagnostics of the step that reported errors as they came.
func (s *session) readDiags(t testing.TB, ds string, vals map[string]cty.Value) (cty.Value, []*tfplugin5.Diagnostic) {
	t.Helper()
	ty := harness.ImpliedType(s.block(t, ds))
	cfg := harness.Msgpack(t, s.config(t, ds, vals), ty)
	c, cancel := ctx()
	defer cancel()
	v, err := s.prov.ValidateDataSourceConfig(c, &tfplugin5.ValidateDataSourceConfig_Request{TypeName: prefix + ds, Config: cfg})
	if err != nil {
		t.Fatalf("ValidateDataSourceConfig %s: %v", ds, err)
	}
	if errs := errorSummaries(v.Diagnostics); len(errs) > 0 {
		return cty.NullVal(ty), v.Diagnostics
	}
	r, err := s.prov.ReadDataSource(c, &tfplugin5.ReadDataSource_Request{TypeName: prefix + ds, Config: cfg})
	if err != nil {
		t.Fatalf("ReadDataSource %s: %v", ds, err)
	}
	if errs := errorSummaries(r.Diagnostics); len(errs) > 0 {
		return cty.NullVal(ty), r.Diagnostics
	}
	return harness.Decode(t, r.State, ty), nil
}

func (s *session) mustRead(t testing.TB, ds string, vals map[string]cty.Value) cty.Value {
	t.Helper()
	st, errs := s.read(t, ds, vals)
	if len(errs) > 0 {
		t.Fatalf("read %s: %q", ds, errs)
	}
	return st
}

// readFails reads and wants exactly one error, with the summary want.
func (s *session) readFails(t testing.TB, ds string, vals map[string]cty.Value, want string) {
	t.Helper()
	_, errs := s.read(t, ds, vals)
	if len(errs) != 1 || errs[0] != want {
		t.Errorf("read %s: errors %q, want [%q]", ds, errs, want)
	}
}

// calls are the API calls since the last reset as "op path?query", the query in its sent form.
func (s *session) calls() []string {
	var out []string
	for _, c := range s.p.Calls() {
		line := c.Op + " " + c.Path
		if c.RawQuery != "" {
			line += "?" + c.RawQuery
		}
		out = append(out, line)
	}
	return out
}

// expectCalls compares the calls since the last reset with want, checks that each carried the
// current token, and resets the log for the next step.
func (s *session) expectCalls(t testing.TB, want ...string) {
	t.Helper()
	got := s.calls()
	if strings.Join(got, "\n") != strings.Join(want, "\n") {
		t.Errorf("calls\n  %s\nwant\n  %s", strings.Join(got, "\n  "), strings.Join(want, "\n  "))
	}
	// Injected answers skip the platform's own token check, so every call is checked here.
	for _, c := range s.p.Calls() {
		if c.Header.Get("Authorization") != "Bearer "+s.p.Token() {
			t.Errorf("call #%d %s: authorization %s, want the current bearer token", c.Seq, c.Op, c.Authorization())
		}
	}
	s.p.AssertKnownParams(t)
	s.p.ResetCalls()
}

// expectAttrs compares the listed attributes of a state.
func expectAttrs(t testing.TB, state cty.Value, want map[string]cty.Value) {
	t.Helper()
	names := make([]string, 0, len(want))
	for n := range want {
		names = append(names, n)
	}
	sort.Strings(names)
	for _, n := range names {
		if got := state.GetAttr(n); !got.RawEquals(want[n]) {
			t.Errorf("%s = %s, want %s", n, got.GoString(), want[n].GoString())
		}
	}
}

// answer makes the next call of op answer 200 with body instead of the platform's answer.
func (s *session) answer(op, body string) {
	s.p.Inject(fake.Fault{Op: op, Status: 200, Body: body})
}

func str(v string) cty.Value { return cty.StringVal(v) }
func num(v int64) cty.Value  { return cty.NumberIntVal(v) }
func boolean(v bool) cty.Value {
	return cty.BoolVal(v)
}
func flt(v float64) cty.Value { return cty.NumberFloatVal(v) }

// strings of a list attribute's records: the value of key in each.
func column(list cty.Value, key string) []string {
	var out []string
	if list.IsNull() {
		return out
	}
	for it := list.ElementIterator(); it.Next(); {
		_, rec := it.Element()
		v := rec.GetAttr(key)
		switch v.Type() {
		case cty.String:
			out = append(out, v.AsString())
		default:
			out = append(out, v.GoString())
		}
	}
	return out
}

// object builds a nested record of strings.
func strRecord(kv ...string) cty.Value {
	m := map[string]cty.Value{}
	for i := 0; i+1 < len(kv); i += 2 {
		m[kv[i]] = cty.StringVal(kv[i+1])
	}
	return cty.ObjectVal(m)
}

// merge is a configuration of the common attributes and the case's own.
func merge(common, own map[string]cty.Value) map[string]cty.Value {
	out := map[string]cty.Value{}
	for _, m := range []map[string]cty.Value{common, own} {
		for k, v := range m {
			out[k] = v
		}
	}
	return out
}

// failingRead is a read that must fail with want as its first error after exactly wantCalls.
type failingRead struct {
	name      string
	config    map[string]cty.Value
	want      string
	wantCalls []string
}

func (s *session) expectFailures(t *testing.T, ds string, common map[string]cty.Value, cases []failingRead) {
	t.Helper()
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			_, errs := s.read(t, ds, merge(common, c.config))
			if len(errs) == 0 || errs[0] != c.want {
				t.Errorf("errors %q, want first %q", errs, c.want)
			}
			s.expectCalls(t, c.wantCalls...)
		})
	}
}
