package cloudspaces

import (
	"fmt"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

func (w *world) groupConfig(r *harness.Resource, s seeded, group string, spread int64) cty.Value {
	return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(s.csID),
		"group_id": str(group), "spread": num(spread)})
}

func TestAntiAffinityGroupLifecycle(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	r := w.Resource("antiaffinity")
	groupPath := csPath(s.csID) + "/anti-affinity-groups"
	state := r.Create(w.groupConfig(r, s, "g1", 2))
	w.AssertCalls(call{"getCloudspaceAntiAffinityGroup", "GET", groupPath + "/g1", q()},
		call{"addCloudspaceAntiAffinityGroup", "POST", groupPath, q("group_id", "g1", "spread", "2")},
		call{"getCloudspaceAntiAffinityGroup", "GET", groupPath + "/g1", q()})
	if state.GetAttr("id").AsString() != "g1" {
		t.Errorf("id %s", state.GetAttr("id").GoString())
	}
	state = r.RefreshPlansNothing(state, w.groupConfig(r, s, "g1", 2))
	w.Platform.ResetCalls()

	// A changed spread: one update call and no read.
	state = r.Update(state, w.groupConfig(r, s, "g1", 3))
	w.AssertCalls(call{"updateCloudspaceAntiAffinityGroup", "PUT", groupPath + "/g1", q("spread", "3")})
	// A spread changed behind the provider's back shows at the next refresh.
	w.Platform.Do("PUT", groupPath+"/g1?spread=5", nil)
	_, refreshed := r.Refresh(state)
	if !refreshed.GetAttr("spread").RawEquals(num(5)) {
		t.Errorf("spread after refresh: %s", refreshed.GetAttr("spread").GoString())
	}
	state = r.Update(refreshed, w.groupConfig(r, s, "g1", 3))
	w.Platform.ResetCalls()

	for _, tc := range []struct {
		cs, group, key string
	}{{s.csID, "g2", "group_id"}, {"cs-other", "g2", "cloudspace_id"}} {
		cfg := r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(tc.cs),
			"group_id": str(tc.group), "spread": num(3)})
		if got, want := r.PlanError(state, cfg), fmt.Sprintf("cannot change %q value on existing resource", tc.key); got != want {
			t.Errorf("plan error %q, want %q", got, want)
		}
	}

	diags, imported := r.Import(strings.Join([]string{customer, s.csID, "g1"}, "/"))
	harness.NoErrors(t, "import", diags)
	if !imported.RawEquals(state) {
		t.Errorf("imported %s\nwant %s", imported.GoString(), state.GoString())
	}
	w.Platform.ResetCalls()

	harness.NoErrors(t, "destroy", r.Destroy(state))
	w.AssertCalls(call{"deleteCloudspaceAntiAffinityGroup", "DELETE", groupPath + "/g1", q()})
	rr, gone := r.Refresh(state)
	harness.NoErrors(t, "refresh of a deleted group", rr.Diagnostics)
	if !gone.IsNull() {
		t.Errorf("deleted group still in the state: %s", gone.GoString())
	}
	harness.NoErrors(t, "destroy of a gone group", r.Destroy(state))
}

func (w *world) memberConfig(r *harness.Resource, s seeded, group string, vm int64) cty.Value {
	return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(s.csID),
		"group_id": str(group), "vm_id": num(vm)})
}

func TestMachineAntiAffinityLifecycle(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	groupPath := csPath(s.csID) + "/anti-affinity-groups"
	w.Platform.Do("POST", groupPath+"?group_id=g1&spread=1", nil)
	w.Platform.ResetCalls()
	r := w.Resource("machine_antiaffinity")
	cfg := w.memberConfig(r, s, "g1", s.vmID)
	state := r.Create(cfg)
	vm := fmt.Sprint(s.vmID)
	w.AssertCalls(call{"getVirtualMachineAntiAffinityGroups", "GET", groupPath + "/g1/vms", q()},
		call{"addVirtualMachineAntiAffinityGroups", "POST", groupPath + "/g1/vms", q("vm_id", vm)},
		call{"getVirtualMachineAntiAffinityGroups", "GET", groupPath + "/g1/vms", q()})
	if state.GetAttr("id").AsString() != vm {
		t.Errorf("id %s", state.GetAttr("id").GoString())
	}
	state = r.RefreshPlansNothing(state, cfg)

	if got, want := r.PlanError(state, w.memberConfig(r, s, "g1", s.vmID+1)), `cannot change "vm_id" value on existing resource`; got != want {
		t.Errorf("plan error %q, want %q", got, want)
	}

	// Import: leading zeros are dropped from the machine's identifier.
	diags, imported := r.Import(fmt.Sprintf("%s/%s/g1/00%d", customer, s.csID, s.vmID))
	harness.NoErrors(t, "import", diags)
	if !imported.RawEquals(state) {
		t.Errorf("imported %s\nwant %s", imported.GoString(), state.GoString())
	}

	// Removed from the group behind the provider's back: dropped at the refresh, without an error.
	w.Platform.Do("DELETE", groupPath+"/g1/vms/"+vm, nil)
	rr, gone := r.Refresh(state)
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if !gone.IsNull() {
		t.Errorf("membership still in the state: %s", gone.GoString())
	}
	// A failing list keeps it.
	w.Platform.FailNth("getVirtualMachineAntiAffinityGroups", 1, 500, `{"message":"broken"}`)
	rr, kept := r.Refresh(state)
	if got := harness.OneError(t, "refresh", rr.Diagnostics); !strings.Contains(got, "broken") || !kept.RawEquals(state) {
		t.Errorf("refresh: %q, state %s", got, kept.GoString())
	}
	w.Platform.ResetCalls()
	// Deleting a membership that is already gone counts as done.
	harness.NoErrors(t, "destroy", r.Destroy(state))
	w.AssertCalls(call{"deleteAntiAffinityGroupVirtualMachine", "DELETE", groupPath + "/g1/vms/" + vm, q()})
}

// The platform accepted the membership but does not list the machine: an error, and the
// membership stays in the state (tainted) instead of vanishing without a word.
func TestMachineAntiAffinityNotListedAfterCreate(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	w.Platform.Do("POST", csPath(s.csID)+"/anti-affinity-groups?group_id=g1&spread=1", nil)
	// The list before the create finds no membership; the one after it is faulted.
	w.Platform.Inject(fake.Fault{Op: "getVirtualMachineAntiAffinityGroups", Nth: 2, Status: 200,
		Body: `{"vms":[null,{"vm_id":999,"status":"RUNNING"}]}`})
	r := w.Resource("machine_antiaffinity")
	diags, state := r.Change(r.Null(), w.memberConfig(r, s, "g1", s.vmID))
	want := fmt.Sprintf(`machine %d is not listed in anti-affinity group "g1" after it was added`, s.vmID)
	if got := harness.OneError(t, "apply", diags); got != want {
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
	r := w.Resource("antiaffinity")
	// The read before the create finds no group; the one after it is faulted.
	w.Platform.FailNth("getCloudspaceAntiAffinityGroup", 2, 500, `{"message":"flaky"}`)
	diags, state := r.Change(r.Null(), w.groupConfig(r, s, "g1", 2))
	if got := harness.OneError(t, "apply", diags); !strings.Contains(got, "flaky") {
		t.Errorf("error %q", got)
	}
	if state.IsNull() || state.GetAttr("id").AsString() != "g1" {
		t.Errorf("group lost from the state: %s", state.GoString())
	}
	w.Platform.AssertOps(t, "getCloudspaceAntiAffinityGroup", "addCloudspaceAntiAffinityGroup", "getCloudspaceAntiAffinityGroup")
}
