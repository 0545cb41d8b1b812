package common

import (
	"fmt"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

func refused(key string) string {
	return fmt.Sprintf("cannot change %q value on existing resource", key)
}

// with is cfg with vals replacing its attributes.
func with(r *harness.Resource, cfg cty.Value, vals map[string]cty.Value) cty.Value {
	m := cfg.AsValueMap()
	for k, v := range vals {
		m[k] = v
	}
	return r.Config(m)
}

// An immutable key the object was created without cannot be configured later: the update would
// send nothing for it and the state would record a value the platform never got.
func TestGuardRefusesAKeyAddedAfterCreation(t *testing.T) {
	w := start(t, harness.Options{})
	cases := []struct {
		kind  kind
		key   string
		value cty.Value
	}{
		{answerIdentified[0], "private_ip", str("10.0.0.9")},
		{answerIdentified[0], "cdrom_id", num(3)},
		{answerIdentified[2], "custom_fw_vcpus", num(2)},
		{answerIdentified[2], "custom_fw_type", str("Linux")},
	}
	for _, c := range cases {
		t.Run(c.kind.short+" "+c.key, func(t *testing.T) {
			r := w.Resource(c.kind.short)
			cfg := c.kind.config(w, r)
			state := r.Create(cfg)
			if got := r.PlanError(state, with(r, cfg, map[string]cty.Value{c.key: c.value})); got != refused(c.key) {
				t.Errorf("plan error %q, want %q", got, refused(c.key))
			}
		})
	}
}

// An imported object may be given the keys no answer reports, once: the first plan applied to it
// stores them, and from then on they are guarded like any other.
func TestGuardLetsAnImportedObjectTakeItsUnreadKeysOnce(t *testing.T) {
	w := start(t, harness.Options{})
	machine := w.Resource("machine")
	diags, imported := machine.Import(fmt.Sprintf("%s/%s/%d", customer, w.csID, w.vmID))
	harness.NoErrors(t, "import", diags)
	if !imported.GetAttr("cdrom_id").IsNull() || string(machine.Private(imported)) != `{"imported":"true"}` {
		t.Fatalf("imported cdrom_id %s, private state %q", imported.GetAttr("cdrom_id").GoString(), machine.Private(imported))
	}
	// The import filled the address the platform gave the machine; this configuration names none
	// and keeps it.
	address := imported.GetAttr("private_ip")
	if address.IsNull() {
		t.Fatalf("imported without its private address: %s", imported.GoString())
	}
	cfg := machine.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
		"name": imported.GetAttr("name"), "description": imported.GetAttr("description"),
		"vcpus": imported.GetAttr("vcpus"), "memory": imported.GetAttr("memory"),
		"image_id": imported.GetAttr("image_id"), "iops": imported.GetAttr("iops"), "cdrom_id": num(3)})

	// A refresh keeps the mark; the guard then lets the configured CD-ROM in.
	rr, refreshed := machine.Refresh(imported)
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if p := string(machine.Private(refreshed)); p != `{"imported":"true"}` {
		t.Errorf("private state after a refresh: %q", p)
	}
	w.Platform.ResetCalls()
	state := machine.Update(refreshed, cfg)
	w.AssertCalls(harness.Call{Op: "getCloudspaceInfo", Method: "GET", Path: fmt.Sprintf("/api/1/customers/%s/cloudspaces/%s", customer, w.csID)},
		harness.Call{Op: "getVirtualMachineInfo", Method: "GET", Path: fmt.Sprintf("/api/1/customers/%s/cloudspaces/%s/vms/%d", customer, w.csID, w.vmID)})
	if got := state.GetAttr("cdrom_id"); !got.RawEquals(num(3)) || !state.GetAttr("private_ip").RawEquals(address) {
		t.Errorf("cdrom_id after the update: %s, private_ip %s", got.GoString(), state.GetAttr("private_ip").GoString())
	}
	if p := machine.Private(state); len(p) != 0 {
		t.Errorf("private state after the first apply: %q", p)
	}
	machine.RefreshPlansNothing(state, cfg)
	if got := machine.PlanError(state, with(machine, cfg, map[string]cty.Value{"cdrom_id": num(4)})); got != refused("cdrom_id") {
		t.Errorf("plan error %q", got)
	}

	// A key the import filled, after the mark is gone.
	if got := machine.PlanError(state, with(machine, cfg, map[string]cty.Value{"private_ip": str("10.0.0.9")})); got != refused("private_ip") {
		t.Errorf("plan error %q", got)
	}
}

// The cloudspace's firewall settings are never read back: after an import the configuration
// supplies them, once.
func TestGuardImportedCloudspaceTakesItsFirewallSettingsOnce(t *testing.T) {
	w := start(t, harness.Options{})
	cs := w.Resource("cloudspace")
	diags, imported := cs.Import(customer + "/" + w.csID)
	harness.NoErrors(t, "import", diags)
	cfg := cs.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "name": str("cs"),
		"external_network_id": num(w.netID), "private": cty.True, "custom_fw_type": str("Linux"),
		"resource_limits": imported.GetAttr("resource_limits")})
	state := cs.Update(imported, cfg)
	if !state.GetAttr("private").RawEquals(cty.True) || len(cs.Private(state)) != 0 {
		t.Errorf("after the first apply: private %s, private state %q", state.GetAttr("private").GoString(), cs.Private(state))
	}
	if got := cs.PlanError(state, with(cs, cfg, map[string]cty.Value{"private": cty.False})); got != refused("private") {
		t.Errorf("plan error %q", got)
	}
	if got := cs.PlanError(state, with(cs, cfg, map[string]cty.Value{"custom_fw_vcpus": num(2)})); got != refused("custom_fw_vcpus") {
		t.Errorf("plan error %q", got)
	}
}
