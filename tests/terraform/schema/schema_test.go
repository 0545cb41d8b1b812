// Package schema tests the schema framework end to end, through a small test provider binary
// (terraform-provider-schematest) driven as Terraform drives providers.
package schema

import (
	"context"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
	"e2eproto/tfplugin5"
)

const (
	binaryName = "terraform-provider-schematest"
	thing      = "schematest_thing"
	lookup     = "schematest_lookup"
)

type session struct {
	t      *testing.T
	p      *harness.Provider
	schema *tfplugin5.GetProviderSchema_Response
}

func ctx() context.Context {
	c, _ := context.WithTimeout(context.Background(), 20*time.Second) //nolint:govet // ends with the test
	return c
}

func start(t *testing.T, env ...string) *session {
	t.Helper()
	// Every record written, so that the checks of the provider's output see them all.
	p := harness.Start(t, harness.ProviderBinary(t, binaryName), append([]string{"TF_LOG=trace"}, env...))
	s, err := p.GetSchema(ctx(), &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	return &session{t: t, p: p, schema: s}
}

func (s *session) providerType() cty.Type { return harness.ImpliedType(s.schema.Provider.Block) }
func (s *session) thingBlock() *tfplugin5.Schema_Block {
	return s.schema.ResourceSchemas[thing].Block
}
func (s *session) thingType() cty.Type { return harness.ImpliedType(s.thingBlock()) }

// object fills the attributes a test leaves out with nulls (and blocks with empty lists), as
// Terraform's configuration decoder does.
func object(b *tfplugin5.Schema_Block, vals map[string]cty.Value) cty.Value {
	ty := harness.ImpliedType(b)
	out := map[string]cty.Value{}
	for name, at := range ty.AttributeTypes() {
		if v, ok := vals[name]; ok {
			out[name] = v
		} else if at.IsListType() && isBlock(b, name) {
			out[name] = cty.ListValEmpty(at.ElementType())
		} else {
			out[name] = cty.NullVal(at)
		}
	}
	return cty.ObjectVal(out)
}

func isBlock(b *tfplugin5.Schema_Block, name string) bool {
	for _, nb := range b.BlockTypes {
		if nb.TypeName == name {
			return true
		}
	}
	return false
}

func (s *session) configure(vals map[string]cty.Value) []*tfplugin5.Diagnostic {
	s.t.Helper()
	cfg := object(s.schema.Provider.Block, vals)
	r, err := s.p.Configure(ctx(), &tfplugin5.Configure_Request{Config: harness.Msgpack(s.t, cfg, s.providerType())})
	if err != nil {
		s.t.Fatalf("Configure: %v", err)
	}
	return r.Diagnostics
}

func noErrors(t *testing.T, what string, diags []*tfplugin5.Diagnostic) {
	t.Helper()
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			t.Fatalf("%s: unexpected error %q: %q", what, d.Summary, d.Detail)
		}
	}
}

func oneError(t *testing.T, what string, diags []*tfplugin5.Diagnostic) *tfplugin5.Diagnostic {
	t.Helper()
	if len(diags) != 1 || diags[0].Severity != tfplugin5.Diagnostic_ERROR {
		t.Fatalf("%s: want one error diagnostic, got %v", what, diags)
	}
	return diags[0]
}

func TestConfigurationDefaultsFromEnvironment(t *testing.T) {
	cases := []struct {
		name        string
		env         []string
		config      map[string]cty.Value
		wantTimeout int64
		wantError   string // summary
		wantDetail  string
	}{
		{"env supplies required and optional", []string{"SCHEMATEST_TOKEN=envtok", "SCHEMATEST_TIMEOUT=30"}, nil, 30, "", ""},
		{"empty env falls back", []string{"SCHEMATEST_TOKEN=envtok", "SCHEMATEST_TIMEOUT="}, nil, 120, "", ""},
		{"explicit value wins", []string{"SCHEMATEST_TOKEN=envtok", "SCHEMATEST_TIMEOUT=30"},
			map[string]cty.Value{"timeout": cty.NumberIntVal(45)}, 45, "", ""},
		{"explicit token wins", []string{"SCHEMATEST_TOKEN=bad"},
			map[string]cty.Value{"token": cty.StringVal("good")}, 120, "", ""},
		{"required missing after defaults", []string{"SCHEMATEST_TOKEN="}, nil, 0,
			"Missing required argument", `The argument "token" is required, but no definition was found.`},
		{"hook error is a summary only", []string{"SCHEMATEST_TOKEN=bad"}, nil, 0, "invalid token: 3 characters", ""},
		{"env text that is no number", []string{"SCHEMATEST_TOKEN=t", "SCHEMATEST_TIMEOUT=soon"}, nil, 0,
			`default of "timeout": a number is required, got a text that is no number`, ""},
		{"env number no integer holds", []string{"SCHEMATEST_TOKEN=t", "SCHEMATEST_TIMEOUT=99999999999999999999"}, nil, 0,
			"Invalid integer value", `default of "timeout" must be a whole number from -9223372036854775808 to 9223372036854775807, got 99999999999999999999.`},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			s := start(t, c.env...)
			diags := s.configure(c.config)
			if c.wantError != "" {
				d := oneError(t, "configure", diags)
				if d.Summary != c.wantError || d.Detail != c.wantDetail {
					t.Fatalf("got %q / %q, want %q / %q", d.Summary, d.Detail, c.wantError, c.wantDetail)
				}
				return
			}
			noErrors(t, "configure", diags)
			state := s.readLookup(map[string]cty.Value{"customer_id": cty.StringVal("c1"), "vm_id": cty.NumberIntVal(1)})
			if got := state.GetAttr("configured_timeout"); !got.RawEquals(cty.NumberIntVal(c.wantTimeout)) {
				t.Fatalf("timeout %s, want %d", got.GoString(), c.wantTimeout)
			}
		})
	}
}

func TestProviderSchemaOnTheWire(t *testing.T) {
	s := start(t)
	attrs := map[string]*tfplugin5.Schema_Attribute{}
	for _, a := range s.schema.Provider.Block.Attributes {
		attrs[a.Name] = a
	}
	// An environment variable may supply the token, so Terraform must not demand it.
	if a := attrs["token"]; a.Required || !a.Optional || !a.Sensitive {
		t.Fatalf("token attribute: %+v", a)
	}
	if !s.schema.ServerCapabilities.GetPlanDestroy() {
		t.Fatalf("plan_destroy capability missing")
	}
	ds := map[string]*tfplugin5.Schema_Attribute{}
	for _, a := range s.schema.DataSourceSchemas[lookup].Block.Attributes {
		ds[a.Name] = a
	}
	if a := ds["accounts"]; a == nil || !a.Sensitive || !a.Computed || string(a.Type) != `["list",["object",{"login":"string","password":"string"}]]` {
		t.Fatalf("accounts: %+v", a)
	}
	if ds["entities"].Sensitive {
		t.Fatalf("entities holds nothing sensitive")
	}
	if a := ds["id"]; a == nil || !a.Computed || a.Optional || string(a.Type) != `"string"` {
		t.Fatalf("implicit id: %+v", a)
	}
	blocks := s.thingBlock().BlockTypes
	if len(blocks) != 1 || blocks[0].TypeName != "disk" || blocks[0].Nesting != tfplugin5.Schema_NestedBlock_LIST || blocks[0].MaxItems != 2 {
		t.Fatalf("disk block: %+v", blocks)
	}
}

func (s *session) lookupBlock() *tfplugin5.Schema_Block {
	return s.schema.DataSourceSchemas[lookup].Block
}

func (s *session) readLookupRaw(vals map[string]cty.Value) (*tfplugin5.ReadDataSource_Response, cty.Type) {
	s.t.Helper()
	b := s.lookupBlock()
	ty := harness.ImpliedType(b)
	r, err := s.p.ReadDataSource(ctx(), &tfplugin5.ReadDataSource_Request{TypeName: lookup, Config: harness.Msgpack(s.t, object(b, vals), ty)})
	if err != nil {
		s.t.Fatalf("ReadDataSource: %v", err)
	}
	return r, ty
}

func (s *session) readLookup(vals map[string]cty.Value) cty.Value {
	s.t.Helper()
	r, ty := s.readLookupRaw(vals)
	noErrors(s.t, "read data source", r.Diagnostics)
	return harness.Decode(s.t, r.State, ty)
}

func TestDataSource(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	noErrors(t, "configure", s.configure(nil))
	b := s.lookupBlock()
	ty := harness.ImpliedType(b)

	v, err := s.p.ValidateDataSourceConfig(ctx(), &tfplugin5.ValidateDataSourceConfig_Request{TypeName: lookup,
		Config: harness.Msgpack(t, object(b, map[string]cty.Value{"customer_id": cty.StringVal("c"), "name": cty.StringVal("web"), "vm_id": cty.NumberIntVal(0)}), ty)})
	if err != nil {
		t.Fatal(err)
	}
	if len(v.Diagnostics) != 2 || v.Diagnostics[0].Summary != "Conflicting configuration arguments" {
		t.Fatalf("conflicts: %v", v.Diagnostics)
	}
	v, _ = s.p.ValidateDataSourceConfig(ctx(), &tfplugin5.ValidateDataSourceConfig_Request{TypeName: lookup,
		Config: harness.Msgpack(t, object(b, map[string]cty.Value{"customer_id": cty.StringVal("c"), "name": cty.UnknownVal(cty.String), "vm_id": cty.NumberIntVal(3)}), ty)})
	noErrors(t, "an unknown value passes until it is known", v.Diagnostics)

	state := s.readLookup(map[string]cty.Value{"customer_id": cty.StringVal("c1"), "vm_id": cty.NumberIntVal(0)})
	checks := []struct {
		attr string
		want cty.Value
	}{
		{"id", cty.StringVal("lookup-c1")},
		{"customer_id", cty.StringVal("c1")},
		{"vm_id", cty.NumberIntVal(0)},
		{"found_by", cty.StringVal("vm_id=0")}, // get-if-present: 0 counts
		{"label", cty.StringVal("label of c1")},
		{"never_set", cty.NullVal(cty.String)},
		{"name", cty.NullVal(cty.String)},
	}
	for _, c := range checks {
		if got := state.GetAttr(c.attr); !got.RawEquals(c.want) {
			t.Errorf("%s = %s, want %s", c.attr, got.GoString(), c.want.GoString())
		}
	}
	ents := state.GetAttr("entities")
	if ents.LengthInt() != 2 {
		t.Fatalf("entities: %s", ents.GoString())
	}
	first, second := ents.Index(cty.NumberIntVal(0)), ents.Index(cty.NumberIntVal(1))
	if !first.GetAttr("size").RawEquals(cty.NumberIntVal(1)) || !first.GetAttr("ratio").RawEquals(cty.NumberIntVal(1)) {
		t.Errorf("a float set into an int truncates, an int into a float keeps its value: %s", first.GoString())
	}
	if !second.GetAttr("size").IsNull() {
		t.Errorf("unset nested key: %s", second.GoString())
	}

	r, _ := s.readLookupRaw(map[string]cty.Value{"customer_id": cty.StringVal("c1"), "name": cty.StringVal("")})
	if d := oneError(t, "empty text counts as absent", r.Diagnostics); d.Summary != `either "name" or "vm_id" should be given` {
		t.Fatalf("got %q", d.Summary)
	}
	r, _ = s.readLookupRaw(map[string]cty.Value{"customer_id": cty.StringVal("fail"), "vm_id": cty.NumberIntVal(1)})
	if d := oneError(t, "read error", r.Diagnostics); d.Summary != `lookup failed for customer "fail"` || d.Detail != "" {
		t.Fatalf("got %q / %q", d.Summary, d.Detail)
	}
	for _, line := range s.p.StderrLines() {
		if strings.Contains(line, "s3cr3t-pw") {
			t.Fatalf("a sensitive value reached the log: %s", line)
		}
	}
}

func TestBadDynamicValueIsADiagnostic(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	noErrors(t, "configure", s.configure(nil))
	for name, raw := range map[string][]byte{
		"malformed":    {0xdf, 0xff, 0xff},
		"wrong type":   {0x81, 0xa4, 'n', 'a', 'm', 'e', 0x01},
		"deep nesting": []byte(strings.Repeat("\x91", 100000)),
	} {
		r, err := s.p.ReadDataSource(ctx(), &tfplugin5.ReadDataSource_Request{TypeName: lookup, Config: &tfplugin5.DynamicValue{Msgpack: raw}})
		if err != nil {
			t.Fatalf("%s: %v", name, err)
		}
		oneError(t, name, r.Diagnostics)
	}
	// Still serving.
	s.readLookup(map[string]cty.Value{"customer_id": cty.StringVal("c1"), "vm_id": cty.NumberIntVal(1)})
}
