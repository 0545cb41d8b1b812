// Package cloudspaces drives the machine, cloudspace, disk, port-forwarding and DNS-record
// data sources end to end: the built provider against the fake platform, as Terraform reads
// data sources (validate the configuration, then read).
package cloudspaces

import (
	"context"
	"encoding/json"
	"fmt"
	"math"
	"math/big"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

const prefix = "try-ostwyn-cloud_"

type session struct {
	t      *testing.T
	p      *fake.Platform
	prov   *harness.Provider
	schema *tfplugin5.GetProviderSchema_Response
	// readBound, when not zero, bounds each read in place of ctx's 30 s.
	readBound time.Duration
}

func ctx() context.Context { return within(30 * time.Second) }

func within(d time.Duration) context.Context {
	c, _ := context.WithTimeout(context.Background(), d) //nolint:govet // ends with the test
	return c
}

// start launches and configures the provider against a fresh platform, env added to the
// environment it starts in.
func start(t *testing.T, env ...string) *session {
	t.Helper()
	p := fake.Start(t)
	// Every record written, so that the checks of the provider's output see them all.
	prov := harness.Start(t, harness.ProviderBinary(t), append(append(p.Env(), "TF_LOG=trace"), env...))
	s, err := prov.GetSchema(ctx(), &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	pb := s.Provider.Block
	cfg := cty.ObjectVal(map[string]cty.Value{"client_jwt": cty.StringVal(p.Token()), "client_api_timeout": cty.NullVal(cty.Number)})
	r, err := prov.Configure(ctx(), &tfplugin5.Configure_Request{TerraformVersion: "1.5.7", Config: harness.Msgpack(t, cfg, harness.ImpliedType(pb))})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	if e := errorSummaries(r.Diagnostics); e != "" {
		t.Fatalf("Configure: %s", e)
	}
	return &session{t: t, p: p, prov: prov, schema: s}
}

func (s *session) block(ds string) *tfplugin5.Schema_Block {
	s.t.Helper()
	d := s.schema.DataSourceSchemas[prefix+ds]
	if d == nil {
		s.t.Fatalf("no data source %s%s", prefix, ds)
	}
	return d.Block
}

// config is the configuration object with every attribute the test leaves out null.
func (s *session) config(ds string, vals map[string]cty.Value) cty.Value {
	ty := harness.ImpliedType(s.block(ds))
	out := map[string]cty.Value{}
	for name, at := range ty.AttributeTypes() {
		if v, ok := vals[name]; ok {
			out[name] = v
		} else {
			out[name] = cty.NullVal(at)
		}
	}
	return cty.ObjectVal(out)
}

// read validates the configuration and, when that passes, reads the data source; it returns
// the state and the error summaries ("" when none), joined by " | ".
func (s *session) read(t testing.TB, ds string, vals map[string]cty.Value) (cty.Value, string) {
	t.Helper()
	ty := harness.ImpliedType(s.block(ds))
	cfg := harness.Msgpack(t, s.config(ds, vals), ty)
	v, err := s.prov.ValidateDataSourceConfig(ctx(), &tfplugin5.ValidateDataSourceConfig_Request{TypeName: prefix + ds, Config: cfg})
	if err != nil {
		t.Fatalf("ValidateDataSourceConfig %s: %v", ds, err)
	}
	if e := errorSummaries(v.Diagnostics); e != "" {
		return cty.NullVal(ty), e
	}
	readCtx := ctx()
	if s.readBound != 0 {
		readCtx = within(s.readBound)
	}
	r, err := s.prov.ReadDataSource(readCtx, &tfplugin5.ReadDataSource_Request{TypeName: prefix + ds, Config: cfg})
	if err != nil {
		t.Fatalf("ReadDataSource %s: %v", ds, err)
	}
	return harness.Decode(t, r.State, ty), errorSummaries(r.Diagnostics)
}

// mustRead is read that fails the test on an error.
func (s *session) mustRead(t testing.TB, ds string, vals map[string]cty.Value) cty.Value {
	t.Helper()
	state, e := s.read(t, ds, vals)
	if e != "" {
		t.Fatalf("read %s: %s", ds, e)
	}
	return state
}

func errorSummaries(diags []*tfplugin5.Diagnostic) string {
	var out []string
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			out = append(out, d.Summary)
		}
	}
	return strings.Join(out, " | ")
}

// calls is the platform calls since the last reset, each as "op path?query".
func (s *session) calls() []string {
	var out []string
	for _, c := range s.p.Calls() {
		out = append(out, fmt.Sprintf("%s %s?%s", c.Op, c.Path, c.RawQuery))
	}
	return out
}

func (s *session) assertCalls(t testing.TB, what string, want []string) {
	t.Helper()
	if got := s.calls(); strings.Join(got, "\n") != strings.Join(want, "\n") {
		t.Errorf("%s: calls\n  %q\nwant\n  %q", what, got, want)
	}
}

// answer is the platform's own JSON answer of an operation, taken in-process (not recorded).
func (s *session) answer(path string) map[string]any {
	s.t.Helper()
	var out map[string]any
	s.p.DoJSON(s.t, "GET", path, nil, &out)
	return out
}

// inject makes the next call of op answer 200 with body.
func (s *session) inject(op, body string) {
	s.p.Inject(fake.Fault{Op: op, Status: 200, Body: body})
}

func str(s string) cty.Value { return cty.StringVal(s) }
func num(n int64) cty.Value  { return cty.NumberIntVal(n) }

// attr reads a path like "disks.0.disk_id" from a state value.
func attr(v cty.Value, path string) cty.Value {
	for _, step := range strings.Split(path, ".") {
		if v.IsNull() || !v.IsKnown() {
			return v
		}
		var i int
		if _, err := fmt.Sscanf(step, "%d", &i); err == nil && v.Type().IsListType() {
			if i >= v.LengthInt() {
				return cty.NilVal
			}
			v = v.Index(cty.NumberIntVal(int64(i)))
			continue
		}
		v = v.GetAttr(step)
	}
	return v
}

// want is an expected attribute value: a Go string, int, float, bool or nil (null).
func ctyOf(w any) cty.Value {
	switch x := w.(type) {
	case nil:
		return cty.NilVal
	case string:
		return cty.StringVal(x)
	case int:
		return cty.NumberIntVal(int64(x))
	case int64:
		return cty.NumberIntVal(x)
	case float64:
		return cty.NumberFloatVal(x)
	case bool:
		return cty.BoolVal(x)
	case cty.Value:
		return x
	}
	panic(fmt.Sprintf("no cty form for %T", w))
}

// expect checks attributes of a state: path -> wanted value (nil: null).
func expect(t testing.TB, what string, state cty.Value, want map[string]any) {
	t.Helper()
	for path, w := range want {
		got := attr(state, path)
		if w == nil {
			if got != cty.NilVal && !got.IsNull() {
				t.Errorf("%s: %s = %s, want null", what, path, got.GoString())
			}
			continue
		}
		wv := ctyOf(w)
		if got == cty.NilVal || !got.RawEquals(wv) && !(got.Type() == cty.Number && wv.Type() == cty.Number && got.Equals(wv).True()) {
			t.Errorf("%s: %s = %#v, want %s", what, path, got, wv.GoString())
		}
	}
}

// sameAsAnswer checks that each state attribute equals the answer's field of the same name
// (or the field names mapped in rename); numbers compare by value, nested lists element-wise.
// A key ending in "~" is an integer attribute that holds the answer's number without its
// fraction.
func sameAsAnswer(t testing.TB, what string, state cty.Value, answer map[string]any, keys []string, rename map[string]string) {
	t.Helper()
	for _, k := range keys {
		truncated := strings.HasSuffix(k, "~")
		k = strings.TrimSuffix(k, "~")
		field := k
		if r, ok := rename[k]; ok {
			field = r
		}
		got, want := state.GetAttr(k), answer[field]
		if f, ok := want.(float64); ok && truncated {
			want = math.Trunc(f)
		}
		if !equalJSON(got, want) {
			t.Errorf("%s: %s = %s, answer %s = %v", what, k, got.GoString(), field, want)
		}
	}
}

func equalJSON(v cty.Value, j any) bool {
	if v.IsNull() {
		return j == nil
	}
	if j == nil { // a field missing from the answer reads as its zero value
		return isZero(v)
	}
	switch x := j.(type) {
	case string:
		return v.Type() == cty.String && v.AsString() == x
	case bool:
		return v.Type() == cty.Bool && v.True() == x
	case float64:
		return v.Type() == cty.Number && v.AsBigFloat().Cmp(big.NewFloat(x)) == 0
	case []any:
		if !v.Type().IsListType() || v.LengthInt() != len(x) {
			return false
		}
		for i, e := range x {
			if !equalJSON(v.Index(cty.NumberIntVal(int64(i))), e) {
				return false
			}
		}
		return true
	case map[string]any:
		if !v.Type().IsObjectType() {
			return false
		}
		for name := range v.Type().AttributeTypes() {
			if !equalJSON(v.GetAttr(name), x[name]) {
				return false
			}
		}
		return true
	}
	return false
}

func isZero(v cty.Value) bool {
	switch {
	case v.Type() == cty.String:
		return v.AsString() == ""
	case v.Type() == cty.Number:
		return v.AsBigFloat().Sign() == 0
	case v.Type() == cty.Bool:
		return v.False()
	case v.Type().IsListType():
		return v.LengthInt() == 0
	}
	return false
}

// pretty prints a JSON fragment for failure messages.
func pretty(v any) string {
	b, _ := json.Marshal(v)
	return string(b)
}
