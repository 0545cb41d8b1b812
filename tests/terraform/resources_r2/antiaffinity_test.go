package resources_r2

import (
	"fmt"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

func (w *world) groupConfig(r *res, s seeded, group string, spread int64) cty.Value {
	return r.config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(s.csID),
		"group_id": str(group), "spread": num(spread)})
}

func TestAntiAffinityGroupLifecycle(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	r := w.resource("antiaffinity")
	groupPath := csPath(s.csID) + "/anti-affinity-groups"
	state := r.create(w.groupConfig(r, s, "g1", 2))
	w.assertCalls(call{"addCloudspaceAntiAffinityGroup", "POST", groupPath, q("group_id", "g1", "spread", "2")},
		call{"getCloudspaceAntiAffinityGroup", "GET", groupPath + "/g1", q()})
	if state.GetAttr("id").AsString() != "g1" {
		t.Errorf("id %s", state.GetAttr("id").GoString())
	}
	state = r.refreshPlansNothing(state, w.groupConfig(r, s, "g1", 2))
	w.p.ResetCalls()

	// A changed spread: one update call and no read.
	state = r.update(state, w.groupConfig(r, s, "g1", 3))
	w.assertCalls(call{"updateCloudspaceAntiAffinityGroup", "PUT", groupPath + "/g1", q("spread", "3")})
	// A spread changed behind the provider's back shows at the next refresh.
	w.p.Do("PUT", groupPath+"/g1?spread=5", nil)
	_, refreshed := r.refresh(state)
	if !refreshed.GetAttr("spread").RawEquals(num(5)) {
		t.Errorf("spread after refresh: %s", refreshed.GetAttr("spread").GoString())
	}
	state = r.update(refreshed, w.groupConfig(r, s, "g1", 3))
	w.p.ResetCalls()

	for _, tc := range []struct {
		cs, group, key string
	}{{s.csID, "g2", "group_id"}, {"cs-other", "g2", "cloudspace_id"}} {
		cfg := r.config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(tc.cs),
			"group_id": str(tc.group), "spread": num(3)})
		if got, want := r.planError(state, cfg), fmt.Sprintf("cannot change %q value on existing resource", tc.key); got != want {
			t.Errorf("plan error %q, want %q", got, want)
		}
	}

	diags, imported := r.importState(strings.Join([]string{customer, s.csID, "g1"}, "/"))
	noErrors(t, "import", diags)
	if !imported.RawEquals(state) {
		t.Errorf("imported %s\nwant %s", imported.GoString(), state.GoString())
	}
	w.p.ResetCalls()

	noErrors(t, "destroy", r.destroy(state))
	w.assertCalls(call{"deleteCloudspaceAntiAffinityGroup", "DELETE", groupPath + "/g1", q()})
	rr, gone := r.refresh(state)
	noErrors(t, "refresh of a deleted group", rr.Diagnostics)
	if !gone.IsNull() {
		t.Errorf("deleted group still in the state: %s", gone.GoString())
	}
	noErrors(t, "destroy of a gone group", r.destroy(state))
}

func (w *world) memberConfig(r *res, s seeded, group string, vm int64) cty.Value {
	return r.config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(s.csID),
		"group_id": str(group), "vm_id": num(vm)})
}

func TestMachineAntiAffinityLifecycle(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	groupPath := csPath(s.csID) + "/anti-affinity-groups"
	w.p.Do("POST", groupPath+"?group_id=g1&spread=1", nil)
	w.p.ResetCalls()
	r := w.resource("machine_antiaffinity")
	cfg := w.memberConfig(r, s, "g1", s.vmID)
	state := r.create(cfg)
	vm := fmt.Sprint(s.vmID)
	w.assertCalls(call{"addVirtualMachineAntiAffinityGroups", "POST", groupPath + "/g1/vms", q("vm_id", vm)},
		call{"getVirtualMachineAntiAffinityGroups", "GET", groupPath + "/g1/vms", q()})
	if state.GetAttr("id").AsString() != vm {
		t.Errorf("id %s", state.GetAttr("id").GoString())
	}
	state = r.refreshPlansNothing(state, cfg)

	if got, want := r.planError(state, w.memberConfig(r, s, "g1", s.vmID+1)), `cannot change "vm_id" value on existing resource`; got != want {
		t.Errorf("plan error %q, want %q", got, want)
	}

	// Import: leading zeros are dropped from the machine's identifier.
	diags, imported := r.importState(fmt.Sprintf("%s/%s/g1/00%d", customer, s.csID, s.vmID))
	noErrors(t, "import", diags)
	if !imported.RawEquals(state) {
		t.Errorf("imported %s\nwant %s", imported.GoString(), state.GoString())
	}

	// Removed from the group behind the provider's back: dropped at the refresh, without an error.
	w.p.Do("DELETE", groupPath+"/g1/vms/"+vm, nil)
	rr, gone := r.refresh(state)
	noErrors(t, "refresh", rr.Diagnostics)
	if !gone.IsNull() {
		t.Errorf("membership still in the state: %s", gone.GoString())
	}
	// A failing list keeps it.
	w.p.FailNth("getVirtualMachineAntiAffinityGroups", 1, 500, `{"message":"broken"}`)
	rr, kept := r.refresh(state)
	if got := oneError(t, "refresh", rr.Diagnostics); !strings.Contains(got, "broken") || !kept.RawEquals(state) {
		t.Errorf("refresh: %q, state %s", got, kept.GoString())
	}
	w.p.ResetCalls()
	// Deleting a membership that is already gone counts as done.
	noErrors(t, "destroy", r.destroy(state))
	w.assertCalls(call{"deleteAntiAffinityGroupVirtualMachine", "DELETE", groupPath + "/g1/vms/" + vm, q()})
}

// The platform accepted the membership but does not list the machine: an error, and the
// membership stays in the state (tainted) instead of vanishing without a word.
func TestMachineAntiAffinityNotListedAfterCreate(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	w.p.Do("POST", csPath(s.csID)+"/anti-affinity-groups?group_id=g1&spread=1", nil)
	w.p.Inject(fake.Fault{Op: "getVirtualMachineAntiAffinityGroups", Status: 200,
		Body: `{"vms":[null,{"vm_id":999,"status":"RUNNING"}]}`})
	r := w.resource("machine_antiaffinity")
	diags, state := r.change(r.null(), w.memberConfig(r, s, "g1", s.vmID))
	want := fmt.Sprintf(`machine %d is not listed in anti-affinity group "g1" after it was added`, s.vmID)
	if got := oneError(t, "apply", diags); got != want {
		t.Errorf("error %q, want %q", got, want)
	}
	if state.IsNull() || state.GetAttr("id").AsString() != fmt.Sprint(s.vmID) {
		t.Errorf("membership lost from the state: %s", state.GoString())
	}
}

// Once the platform made the group, a failing read keeps it in the state (tainted).
func TestAntiAffinityGroupReadAfterCreateFails(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	r := w.resource("antiaffinity")
	w.p.FailNth("getCloudspaceAntiAffinityGroup", 1, 500, `{"message":"flaky"}`)
	diags, state := r.change(r.null(), w.groupConfig(r, s, "g1", 2))
	if got := oneError(t, "apply", diags); !strings.Contains(got, "flaky") {
		t.Errorf("error %q", got)
	}
	if state.IsNull() || state.GetAttr("id").AsString() != "g1" {
		t.Errorf("group lost from the state: %s", state.GoString())
	}
	w.p.AssertOps(t, "addCloudspaceAntiAffinityGroup", "getCloudspaceAntiAffinityGroup")
}
