package common

import (
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

// An update's plan shows as "known after apply" exactly the computed values the update changes
// besides the configured ones (the last update time, a machine's interfaces and disks, an
// objectspace's connected cloudspaces), or plans them anew as far as they are known (the
// interfaces or cloudspaces that stay, known, beside unknown new ones), and the apply then
// matches the plan.
func TestPlanSaysWhatTheApplyChanges(t *testing.T) {
	w := start(t, harness.Options{})
	machineBase := map[string]cty.Value{"external_networks": cty.ListVal([]cty.Value{num(w.netID), num(w.net2ID)}),
		"iops": cty.NullVal(cty.Number)}
	csConns := map[string]cty.Value{"cloudspace_connections": strs(w.csID, w.cs2ID)}
	cases := []struct {
		name, kind string
		base       map[string]cty.Value
		change     map[string]cty.Value
		unknown    []string // computed attributes planned as unknown
		inPart     []string // planned anew, known at least in part; the others keep their values
	}{
		{"machine renamed", "machine", machineBase, map[string]cty.Value{"name": str("web2")}, []string{"update_time"}, nil},
		{"machine resized", "machine", machineBase, map[string]cty.Value{"vcpus": num(4)}, []string{"update_time"}, nil},
		{"machine gains a network", "machine", machineBase,
			map[string]cty.Value{"external_networks": cty.ListVal([]cty.Value{num(w.netID), num(w.net2ID), num(w.net2ID)})},
			[]string{"update_time"}, []string{"interfaces"}},
		{"machine loses a network", "machine", machineBase,
			map[string]cty.Value{"external_networks": cty.ListVal([]cty.Value{num(w.net2ID)})}, []string{"update_time"},
			[]string{"interfaces"}},
		{"machine leaves its networks out", "machine", machineBase,
			map[string]cty.Value{"external_networks": cty.NullVal(cty.List(cty.Number))}, []string{"update_time", "interfaces"}, nil},
		{"machine's networks reordered", "machine", machineBase,
			map[string]cty.Value{"external_networks": cty.ListVal([]cty.Value{num(w.net2ID), num(w.netID)})}, nil, nil},
		{"machine's boot disk grows", "machine", machineBase, map[string]cty.Value{"disk_size": num(20)},
			[]string{"update_time", "disks"}, nil},
		{"machine becomes the default gateway", "machine", machineBase,
			map[string]cty.Value{"act_as_default_gateway": cty.True}, nil, nil},
		{"cloudspace renamed", "cloudspace", nil, map[string]cty.Value{"name": str("web2")}, []string{"update_time"}, nil},
		{"objectspace connects a cloudspace", "objectspace", map[string]cty.Value{"cloudspace_connections": strs(w.csID)},
			csConns, []string{"update_time"}, []string{"cloudspaces"}},
		{"objectspace disconnects a cloudspace", "objectspace", csConns,
			map[string]cty.Value{"cloudspace_connections": strs(w.cs2ID)}, []string{"update_time"}, []string{"cloudspaces"}},
		{"objectspace drops its connections", "objectspace", csConns,
			map[string]cty.Value{"cloudspace_connections": cty.NullVal(cty.List(cty.String))}, []string{"update_time"},
			[]string{"cloudspaces"}},
		{"objectspace's connections reordered", "objectspace", csConns,
			map[string]cty.Value{"cloudspace_connections": strs(w.cs2ID, w.csID)}, nil, nil},
	}
	kinds := map[string]kind{}
	for _, k := range answerIdentified {
		kinds[k.short] = k
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			r := w.Resource(c.kind)
			base := with(r, kinds[c.kind].config(w, r), c.base)
			state := r.Create(base)
			cfg := with(r, base, c.change)
			if c.kind == "cloudspace" { // its quota block as the platform filled it in
				cfg = with(r, cfg, map[string]cty.Value{"resource_limits": state.GetAttr("resource_limits")})
			}
			pr, planned := r.Plan(state, cfg)
			harness.NoErrors(t, "plan", pr.Diagnostics)
			want, inPart := map[string]bool{}, map[string]bool{}
			for _, a := range c.unknown {
				want[a] = true
			}
			for _, a := range c.inPart {
				inPart[a] = true
			}
			for _, a := range r.Block.Attributes {
				if !a.Computed || !cfg.GetAttr(a.Name).IsNull() {
					continue
				}
				pv := planned.GetAttr(a.Name)
				switch {
				case want[a.Name] && pv.IsKnown():
					t.Errorf("%s planned as %s, want unknown", a.Name, pv.GoString())
				case inPart[a.Name] && (!pv.IsKnown() || pv.RawEquals(state.GetAttr(a.Name))):
					t.Errorf("%s planned as %s, want it planned anew, known in part", a.Name, pv.GoString())
				case !want[a.Name] && !inPart[a.Name] && a.Name != "id" && !pv.RawEquals(state.GetAttr(a.Name)):
					t.Errorf("%s planned as %s, want the prior %s", a.Name, pv.GoString(), state.GetAttr(a.Name).GoString())
				}
			}
			// The apply, checked against the plan by the driver.
			ar, _ := r.Apply(state, planned, cfg)
			harness.NoErrors(t, "apply", ar.Diagnostics)
		})
	}
}
