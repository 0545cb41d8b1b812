package cloudspaces

import (
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

// A cloudspace or port forward that says neither where its traffic comes from nor where it
// goes: the create would refuse it, so the plan does, with the create's text and pointing at
// the resource, and nothing reaches the platform. A value known only at the apply passes the
// plan; the create refuses it then, before any call. Either one given is a plan like any other.
func TestNeitherAlternativeRefusedAtPlan(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	cases := []struct {
		name string
		r    *harness.Resource
		cfg  func(extra map[string]cty.Value) cty.Value
		a, b string // the two alternatives; the base configuration gives a
		bVal cty.Value
		want string
	}{
		{"cloudspace", w.Resource("cloudspace"),
			func(extra map[string]cty.Value) cty.Value {
				return w.cloudspaceConfig(w.Resource("cloudspace"), "x", extra)
			},
			"external_network_id", "parent_cloudspace_id", str(s.csID), `"external_network_id" or "parent_cloudspace_id" should be set`},
		{"port forward", w.Resource("port_forwarding"),
			func(extra map[string]cty.Value) cty.Value {
				// A given address: the create looks nothing up before its own check.
				extra["public_ip"] = str("203.0.113.1")
				return w.forwardConfig(w.Resource("port_forwarding"), s, extra)
			},
			"vm_id", "nested_cs_id", str("cs-nested"), `"vm_id" or "nested_cs_id" should be set`},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.Platform.ResetCalls()
			aType := c.r.Type.AttributeType(c.a)
			neither := c.cfg(map[string]cty.Value{c.a: cty.NullVal(aType)})
			pr, _ := c.r.Plan(c.r.Null(), neither)
			if got := harness.OneError(t, "plan", pr.Diagnostics); got != c.want || pr.Diagnostics[0].Attribute != nil {
				t.Errorf("plan error %q at %v, want %q", got, pr.Diagnostics[0].Attribute, c.want)
			}

			pr, planned := c.r.Plan(c.r.Null(), c.cfg(map[string]cty.Value{c.a: cty.UnknownVal(aType)}))
			harness.NoErrors(t, "plan with the value unknown", pr.Diagnostics)
			late := planned.AsValueMap()
			late[c.a] = cty.NullVal(aType)
			ar, state := c.r.Apply(c.r.Null(), cty.ObjectVal(late), neither)
			if got := harness.OneError(t, "apply", ar.Diagnostics); got != c.want || !state.IsNull() {
				t.Errorf("apply error %q, state %s", got, state.GoString())
			}
			w.Platform.AssertOps(t)

			pr, _ = c.r.Plan(c.r.Null(), c.cfg(map[string]cty.Value{c.a: cty.NullVal(aType), c.b: c.bVal}))
			harness.NoErrors(t, "plan with the other alternative", pr.Diagnostics)
		})
	}
}
