package cloudspaces

import (
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

// A create sure to fail for what the configuration says (neither where the traffic comes from
// nor where it goes; a memory quota no integer holds) is refused by the plan, with the create's
// text and pointing at the resource (at the attribute, where it is about one), and nothing
// reaches the platform. Validation refuses the
// same where the configuration is wrong for any object; a quota an update would send as it is
// passes it. Values known only at the apply pass both; the create refuses them then, before
// any call. The way out the message names plans like any other.
func TestCreatesSureToFailRefusedAtPlan(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	cloudspace, forward := w.Resource("cloudspace"), w.Resource("port_forwarding")
	cloudspaceConfig := func(extra map[string]cty.Value) cty.Value { return w.cloudspaceConfig(cloudspace, "x", extra) }
	forwardConfig := func(extra map[string]cty.Value) cty.Value {
		// A given address: the create looks nothing up before its own check.
		extra["public_ip"] = str("203.0.113.1")
		return w.forwardConfig(forward, s, extra)
	}
	cases := []struct {
		name    string
		r       *harness.Resource
		cfg     func(extra map[string]cty.Value) cty.Value
		mistake map[string]cty.Value
		want    string
		wayOut  map[string]cty.Value // with the mistake
		// Refused at validation too.
		atValidation bool
		at           string // the attribute path the refusal points at; "": the resource
	}{
		{"cloudspace without network or parent", cloudspace, cloudspaceConfig,
			map[string]cty.Value{"external_network_id": cty.NullVal(cty.Number)},
			`"external_network_id" or "parent_cloudspace_id" should be set`,
			map[string]cty.Value{"parent_cloudspace_id": str(s.csID)}, true, ""},
		{"cloudspace with a memory quota past 64 bits", cloudspace, cloudspaceConfig,
			map[string]cty.Value{"resource_limits": limits(flt(1e300), 0, 0, 0, 0)},
			"memory_quota value 1e+300 is outside the integer range", nil, false, ".resource_limits[0].memory_quota"},
		{"port forward to nothing", forward, forwardConfig,
			map[string]cty.Value{"vm_id": cty.NullVal(cty.Number)},
			`"vm_id" or "nested_cs_id" should be set`,
			map[string]cty.Value{"nested_cs_id": str("cs-nested")}, true, ""},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.Platform.ResetCalls()
			cfg := c.cfg(c.mistake)
			pr, _ := c.r.Plan(c.r.Null(), cfg)
			if got := harness.OneError(t, "plan", pr.Diagnostics); got != c.want || harness.PathText(pr.Diagnostics[0]) != c.at {
				t.Errorf("plan error %q at %q, want %q at %q", got, harness.PathText(pr.Diagnostics[0]), c.want, c.at)
			}
			if vd := c.r.Validate(cfg); !c.atValidation {
				harness.NoErrors(t, "validate", vd)
			} else if got := harness.OneError(t, "validate", vd); got != c.want || harness.PathText(vd[0]) != c.at {
				t.Errorf("validate error %q at %q, want %q at %q", got, harness.PathText(vd[0]), c.want, c.at)
			}

			pending := map[string]cty.Value{}
			for k, v := range c.mistake {
				pending[k] = cty.UnknownVal(v.Type())
			}
			harness.NoErrors(t, "validate with the values unknown", c.r.Validate(c.cfg(pending)))
			pr, planned := c.r.Plan(c.r.Null(), c.cfg(pending))
			harness.NoErrors(t, "plan with the values unknown", pr.Diagnostics)
			late := planned.AsValueMap()
			for k, v := range c.mistake {
				late[k] = v
			}
			ar, state := c.r.Apply(c.r.Null(), cty.ObjectVal(late), cfg)
			if got := harness.OneError(t, "apply", ar.Diagnostics); got != c.want || !state.IsNull() ||
				harness.PathText(ar.Diagnostics[0]) != c.at {
				t.Errorf("apply error %q at %q, state %s", got, harness.PathText(ar.Diagnostics[0]), state.GoString())
			}
			w.Platform.AssertOps(t)

			if c.wayOut != nil {
				both := map[string]cty.Value{}
				for k, v := range c.mistake {
					both[k] = v
				}
				for k, v := range c.wayOut {
					both[k] = v
				}
				harness.NoErrors(t, "validate with the other alternative", c.r.Validate(c.cfg(both)))
				pr, _ = c.r.Plan(c.r.Null(), c.cfg(both))
				harness.NoErrors(t, "plan with the other alternative", pr.Diagnostics)
			}
		})
	}
}
