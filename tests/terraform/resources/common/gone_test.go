package common

import (
	"fmt"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
	"e2eproto/tfplugin5"
)

// replaced names the top-level attributes a plan says force a replacement.
func replaced(paths []*tfplugin5.AttributePath) []string {
	var out []string
	for _, p := range paths {
		if len(p.Steps) > 0 {
			out = append(out, p.Steps[0].GetAttributeName())
		}
	}
	return out
}

// membershipWorld is a machine made from a configuration and its membership in a group, the
// machine then deleted on the platform behind Terraform's back.
type membershipWorld struct {
	*world
	machine, member *harness.Resource
	machineCfg      cty.Value
	group           string
}

func (m *membershipWorld) memberConfig(vm cty.Value) cty.Value {
	return m.member.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(m.csID),
		"group_id": str(m.group), "vm_id": vm})
}

func (m *membershipWorld) vmPath(state cty.Value) string {
	return fmt.Sprintf("/customers/%s/cloudspaces/%s/vms/%s", customer, m.csID, state.GetAttr("id").AsString())
}

// deleteBehindTheBack deletes the machine on the platform; the machine's refresh then drops it,
// so Terraform plans it anew.
func (m *membershipWorld) deleteBehindTheBack(t *testing.T, machineState cty.Value) {
	t.Helper()
	if status, body := m.Platform.Do("DELETE", m.vmPath(machineState)+"?permanently=true", nil); status != 200 {
		t.Fatalf("delete behind Terraform's back: %d %s", status, body)
	}
	rr, gone := m.machine.Refresh(machineState)
	harness.NoErrors(t, "refresh of the deleted machine", rr.Diagnostics)
	if !gone.IsNull() {
		t.Fatalf("refresh kept the deleted machine: %s", gone.GoString())
	}
}

// planWithMachineAnew is the membership's plan while its machine is planned anew: Terraform
// knows the machine's vm_id only after the apply. Without a refresh of the membership
// (-refresh=false, or a group that still lists the machine) the prior state holds the old id;
// the plan must replace the membership, not refuse the change.
func (m *membershipWorld) planWithMachineAnew(t *testing.T, prior cty.Value) {
	t.Helper()
	pr, planned := m.member.Plan(prior, m.memberConfig(cty.UnknownVal(cty.Number)))
	harness.NoErrors(t, "membership plan with the machine planned anew", pr.Diagnostics)
	if got := replaced(pr.RequiresReplace); len(got) != 1 || got[0] != "vm_id" {
		t.Errorf("plan replaces for %v, want vm_id", got)
	}
	if planned.IsNull() || planned.GetAttr("vm_id").IsKnown() {
		t.Errorf("planned membership %s, want vm_id unknown", planned.GoString())
	}
}

func startMembership(t *testing.T) (*membershipWorld, cty.Value, cty.Value) {
	t.Helper()
	w := start(t, harness.Options{})
	m := &membershipWorld{world: w, machine: w.Resource("machine"), member: w.Resource("machine_antiaffinity"), group: "spread"}
	w.Platform.DoJSON(t, "POST", "/customers/"+customer+"/cloudspaces/"+w.csID+"/anti-affinity-groups?group_id="+m.group+"&spread=2", nil, nil)
	m.machineCfg = answerIdentified[0].config(w, m.machine)
	machineState := m.machine.Create(m.machineCfg)
	memberState := m.member.Create(m.memberConfig(machineState.GetAttr("vm_id")))
	return m, machineState, memberState
}

// A machine deleted outside Terraform leaves its membership in the state, naming a vm_id the
// next apply replaces: the plan makes the membership anew instead of failing, and once the
// machine and the membership are made again the configuration plans nothing.
func TestMembershipOfAMachineDeletedOutsideTerraformIsReplaced(t *testing.T) {
	m, machineState, memberState := startMembership(t)
	m.deleteBehindTheBack(t, machineState)

	// The platform took the deleted machine out of its group: the membership's refresh drops it
	// without an error.
	rr, refreshed := m.member.Refresh(memberState)
	harness.NoErrors(t, "refresh of the membership", rr.Diagnostics)
	if !refreshed.IsNull() {
		t.Errorf("refresh kept the membership of the deleted machine: %s", refreshed.GoString())
	}
	m.planWithMachineAnew(t, memberState)

	// The apply: the machine made again, the old membership's delete half of the replacement
	// (the platform no longer lists it), then its create with the new id, which Terraform plans
	// over a null prior.
	machineState = m.machine.Create(m.machineCfg)
	m.Platform.ResetCalls()
	harness.NoErrors(t, "delete half of the replacement", m.member.Destroy(memberState))
	m.AssertCalls(harness.Call{Op: "deleteAntiAffinityGroupVirtualMachine", Method: "DELETE",
		Path:  fmt.Sprintf("/api/1/customers/%s/cloudspaces/%s/anti-affinity-groups/%s/vms/%s", customer, m.csID, m.group, memberState.GetAttr("id").AsString()),
		Query: harness.Q()})
	cfg := m.memberConfig(machineState.GetAttr("vm_id"))
	memberState = m.member.Create(cfg)
	if got, want := memberState.GetAttr("id").AsString(), machineState.GetAttr("id").AsString(); got != want {
		t.Errorf("membership of machine %s, want the new machine %s", got, want)
	}
	m.machine.RefreshPlansNothing(machineState, m.machineCfg)
	m.member.RefreshPlansNothing(memberState, cfg)
}

// terraform destroy over the same situation: its plan of the configuration (the refresh it runs
// first) no longer fails, and the membership's delete meets a platform that no longer lists it
// and counts as done, leaving nothing of the configuration behind.
func TestMembershipOfAMachineDeletedOutsideTerraformIsDestroyed(t *testing.T) {
	m, machineState, memberState := startMembership(t)
	m.deleteBehindTheBack(t, machineState)
	m.planWithMachineAnew(t, memberState)

	m.Platform.ResetCalls()
	harness.NoErrors(t, "destroy of the membership", m.member.Destroy(memberState))
	if n := len(m.Platform.Calls("deleteAntiAffinityGroupVirtualMachine")); n != 1 {
		t.Errorf("%d membership deletes, want 1", n)
	}
	for _, obj := range m.Platform.Inventory(customer) {
		if obj == "machine:"+machineState.GetAttr("id").AsString() || obj == "member:"+memberState.GetAttr("id").AsString() {
			t.Errorf("left on the platform: %s", obj)
		}
	}
}
