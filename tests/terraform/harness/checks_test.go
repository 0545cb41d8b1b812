package harness

import (
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2eproto/tfplugin5"
)

// The apply check fails a changed value that the provider planned for an attribute it
// computes; what the legacy type system does by design stays a tolerated finding.
func TestCheckApplyTellsPromisesFromLegacyFindings(t *testing.T) {
	str := func(s string) cty.Value { return cty.StringVal(s) }
	nics := func(ips ...string) cty.Value {
		var l []cty.Value
		for _, ip := range ips {
			l = append(l, cty.ObjectVal(map[string]cty.Value{"ip": str(ip)}))
		}
		if len(l) == 0 {
			return cty.ListValEmpty(cty.Object(map[string]cty.Type{"ip": cty.String}))
		}
		return cty.ListVal(l)
	}
	limits := func(n int) cty.Value {
		ty := cty.Object(map[string]cty.Type{"quota": cty.Number})
		var l []cty.Value
		for i := 0; i < n; i++ {
			l = append(l, cty.ObjectVal(map[string]cty.Value{"quota": cty.NumberIntVal(int64(i + 1))}))
		}
		if n == 0 {
			return cty.ListValEmpty(ty)
		}
		return cty.ListVal(l)
	}
	b := &tfplugin5.Schema_Block{
		Attributes: []*tfplugin5.Schema_Attribute{
			{Name: "name", Type: []byte(`"string"`), Required: true},
			{Name: "gateway", Type: []byte(`"string"`), Optional: true},
			{Name: "size", Type: []byte(`"string"`), Optional: true, Computed: true},
			{Name: "updated", Type: []byte(`"string"`), Computed: true},
			{Name: "nics", Type: []byte(`["list",["object",{"ip":"string"}]]`), Computed: true},
		},
		BlockTypes: []*tfplugin5.Schema_NestedBlock{{TypeName: "limits", Nesting: tfplugin5.Schema_NestedBlock_LIST,
			Block: &tfplugin5.Schema_Block{Attributes: []*tfplugin5.Schema_Attribute{
				{Name: "quota", Type: []byte(`"number"`), Optional: true, Computed: true}}}}},
	}
	obj := func(vals map[string]cty.Value) cty.Value {
		out := map[string]cty.Value{"name": str("a"), "gateway": cty.NullVal(cty.String), "size": cty.NullVal(cty.String),
			"updated": str("t1"), "nics": nics("10.0.0.1"), "limits": limits(1)}
		for k, v := range vals {
			out[k] = v
		}
		return cty.ObjectVal(out)
	}
	config := obj(map[string]cty.Value{"updated": cty.NullVal(cty.String), "nics": cty.NullVal(nics().Type())})
	cases := []struct {
		name           string
		config, actual cty.Value
		planned        cty.Value
		errors, tolers int
	}{
		{"nothing changed", config, obj(nil), obj(nil), 0, 0},
		{"a computed value changed", config, obj(map[string]cty.Value{"updated": str("t2")}), obj(nil), 1, 0},
		{"a computed list grew", config, obj(map[string]cty.Value{"nics": nics("10.0.0.1", "10.0.0.2")}), obj(nil), 1, 0},
		{"a computed list element changed", config, obj(map[string]cty.Value{"nics": nics("10.0.0.9")}), obj(nil), 1, 0},
		{"planned as unknown", config, obj(map[string]cty.Value{"updated": str("t2"), "nics": nics()}),
			obj(map[string]cty.Value{"updated": cty.UnknownVal(cty.String), "nics": cty.UnknownVal(nics().Type())}), 0, 0},
		{"a configured value stored in another form", obj(map[string]cty.Value{"size": str("2.7")}),
			obj(map[string]cty.Value{"size": str("2")}), obj(map[string]cty.Value{"size": str("2.7")}), 0, 1},
		{"a non-computed attribute the provider wrote", config, obj(map[string]cty.Value{"gateway": str("10.0.0.1")}),
			obj(nil), 0, 1},
		{"an optional and computed block filled in", config, obj(map[string]cty.Value{"limits": limits(2)}),
			obj(map[string]cty.Value{"limits": limits(0)}), 0, 1},
		{"a block attribute the configuration leaves out", obj(map[string]cty.Value{"limits": limits(0)}),
			obj(map[string]cty.Value{"limits": cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{"quota": cty.NumberIntVal(5)})})}),
			obj(nil), 1, 0},
	}
	for _, c := range cases {
		f := CheckApply(b, c.config, c.planned, c.actual)
		if len(f.Errors) != c.errors || len(f.Tolerated) != c.tolers {
			t.Errorf("%s: %s", c.name, f)
		}
		for _, e := range f.Errors {
			if !strings.HasPrefix(e, ".") {
				t.Errorf("%s: finding without a path: %s", c.name, e)
			}
		}
	}
}

// Only a warning that reports the provider's own fault is one: Terraform would show it and go on,
// so the harness fails the test on it; errors fail tests their own way.
func TestProviderFaultsAreTheProvidersOwnWarnings(t *testing.T) {
	diag := func(sev tfplugin5.Diagnostic_Severity, summary string) *tfplugin5.Diagnostic {
		return &tfplugin5.Diagnostic{Severity: sev, Summary: summary}
	}
	fault := "Provider fault in resource type drelm_disk: Get(\"nmae\") names no attribute of its schema"
	cases := []struct {
		name  string
		diags []*tfplugin5.Diagnostic
		want  []string
	}{
		{"none", nil, nil},
		{"a warning of the provider's fault", []*tfplugin5.Diagnostic{diag(tfplugin5.Diagnostic_WARNING, "other"), diag(tfplugin5.Diagnostic_WARNING, fault)}, []string{fault}},
		{"an error of it", []*tfplugin5.Diagnostic{diag(tfplugin5.Diagnostic_ERROR, fault)}, nil},
		{"another warning", []*tfplugin5.Diagnostic{diag(tfplugin5.Diagnostic_WARNING, "Deprecated attribute")}, nil},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			got := ProviderFaults(tc.diags)
			if strings.Join(got, "|") != strings.Join(tc.want, "|") {
				t.Errorf("ProviderFaults = %q, want %q", got, tc.want)
			}
		})
	}
}
