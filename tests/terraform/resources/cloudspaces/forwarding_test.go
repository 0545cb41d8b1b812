package cloudspaces

import (
	"fmt"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

// seeded is a deployed cloudspace with one machine, made behind the provider's back.
type seeded struct {
	csID string
	vmID int64
}

func (w *world) seedCloudspace() seeded {
	w.T.Helper()
	csID := w.Platform.SeedCloudspace(w.T, loc, "cs", w.netID)
	img := w.Platform.AddImage(loc, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	vm := w.Platform.SeedMachine(w.T, csID, "vm", img)
	w.Platform.ResetCalls()
	return seeded{csID: csID, vmID: vm}
}

func (w *world) forwardConfig(r *harness.Resource, s seeded, extra map[string]cty.Value) cty.Value {
	vals := map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(s.csID), "protocol": str("tcp"),
		"local_port": num(22), "public_port": num(2222), "vm_id": num(s.vmID)}
	for k, v := range extra {
		vals[k] = v
	}
	return r.Config(vals)
}

func TestPortForwardingLifecycle(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	r := w.Resource("port_forwarding")
	var external string
	w.Platform.DoJSON(t, "GET", csPath(s.csID), nil, &struct {
		IP *string `json:"external_network_ip"`
	}{&external})
	w.Platform.ResetCalls()

	// Without public_ip the cloudspace's external address is taken, sent and stored.
	cfg := w.forwardConfig(r, s, nil)
	state := r.Create(cfg)
	id := state.GetAttr("portforward_id").AsString()
	w.AssertCalls(call{"getCloudspaceInfo", "GET", csPath(s.csID), q()},
		call{"createPortforward", "POST", csPath(s.csID) + "/portforwards", q("local_port", "22", "protocol", "tcp",
			"public_ip", external, "public_port", "2222", "vm_id", fmt.Sprint(s.vmID))},
		call{"getPortforward", "GET", csPath(s.csID) + "/portforwards/" + id, q()})
	if state.GetAttr("id").AsString() != id || state.GetAttr("public_ip").AsString() != external {
		t.Errorf("state: %s", state.GoString())
	}
	state = r.RefreshPlansNothing(state, cfg)
	w.Platform.ResetCalls()

	// Every configurable attribute but the two identifying ones replaces the port forward.
	for _, attr := range []string{"local_port", "public_port", "protocol", "public_ip"} {
		change := map[string]cty.Value{"local_port": num(23), "public_port": num(2223), "protocol": str("udp"),
			"public_ip": str("203.0.113.9")}
		pr, _ := r.Plan(state, w.forwardConfig(r, s, map[string]cty.Value{attr: change[attr]}))
		harness.NoErrors(t, "plan "+attr, pr.Diagnostics)
		if len(pr.RequiresReplace) != 1 || pr.RequiresReplace[0].Steps[0].GetAttributeName() != attr {
			t.Errorf("a change of %s replaces %v", attr, pr.RequiresReplace)
		}
	}
	for _, attr := range []string{"cloudspace_id", "customer_id"} {
		want := fmt.Sprintf("cannot change %q value on existing resource", attr)
		if got := r.PlanError(state, w.forwardConfig(r, s, map[string]cty.Value{attr: str("other")})); got != want {
			t.Errorf("plan error %q, want %q", got, want)
		}
	}
	w.AssertCalls()

	diags, imported := r.Import(strings.Join([]string{customer, s.csID, id}, "/"))
	harness.NoErrors(t, "import", diags)
	for _, attr := range []string{"id", "customer_id", "cloudspace_id", "portforward_id", "protocol", "local_port",
		"public_port", "public_ip", "vm_id"} {
		if !imported.GetAttr(attr).RawEquals(state.GetAttr(attr)) {
			t.Errorf("imported %s = %s, want %s", attr, imported.GetAttr(attr).GoString(), state.GetAttr(attr).GoString())
		}
	}
	w.Platform.ResetCalls()

	harness.NoErrors(t, "destroy", r.Destroy(state))
	w.AssertCalls(call{"deletePortforward", "DELETE", csPath(s.csID) + "/portforwards/" + id, q()})
	// Gone now: a refresh drops it without an error, and a second destroy counts as done.
	rr, gone := r.Refresh(state)
	harness.NoErrors(t, "refresh of a deleted port forward", rr.Diagnostics)
	if !gone.IsNull() {
		t.Errorf("deleted port forward still in the state: %s", gone.GoString())
	}
	harness.NoErrors(t, "second destroy", r.Destroy(state))
}

func TestPortForwardingNestedCloudspace(t *testing.T) {
	w := start(t)
	s := w.seedCloudspace()
	nested := w.Platform.SeedCloudspace(t, loc, "inner", w.netID)
	w.Platform.ResetCalls()
	r := w.Resource("port_forwarding")
	cfg := w.forwardConfig(r, s, map[string]cty.Value{"vm_id": cty.NullVal(cty.Number), "nested_cs_id": str(nested),
		"public_ip": str("198.51.100.7")})
	state := r.Create(cfg)
	calls := w.Platform.Calls("createPortforward")
	if len(calls) != 1 || calls[0].Query.Get("nested_cs_id") != nested || calls[0].Query.Has("vm_id") ||
		calls[0].Query.Get("public_ip") != "198.51.100.7" {
		t.Errorf("create calls: %v", calls)
	}
	w.Platform.AssertOps(t, "createPortforward", "getPortforward") // a given address needs no lookup
	if !state.GetAttr("vm_id").IsNull() {
		t.Errorf("vm_id of a forward to a nested cloudspace: %s", state.GetAttr("vm_id").GoString())
	}
}

func TestPortForwardingFailures(t *testing.T) {
	var noAddress map[string]cty.Value // the configuration gives no public_ip
	cases := []struct {
		name    string
		extra   map[string]cty.Value
		fault   *fake.Fault
		wantErr string
		kept    bool
		ops     []string
	}{
		// Without a public_ip the create looks the address up before anything else.
		{name: "lookup fails", extra: noAddress, fault: &fake.Fault{Op: "getCloudspaceInfo", Status: 500, Body: `{"message":"down"}`},
			wantErr: "failed to get cloudspace info for public_ip: unexpected response: 500", ops: []string{"getCloudspaceInfo"}},
		{name: "no external address", extra: noAddress,
			fault:   &fake.Fault{Op: "getCloudspaceInfo", Status: 200, Body: `{"status":"DEPLOYED","external_network_ip":""}`},
			wantErr: "public_ip is required and could not be auto-resolved from cloudspace", ops: []string{"getCloudspaceInfo"}},
		{name: "answer without public_port", fault: &fake.Fault{Op: "getPortforward", Status: 200,
			Body: `{"portforward_id":"pf1","protocol":"tcp","local_port":22,"public_ip":"1.2.3.4"}`},
			wantErr: "portforward response is missing required fields", kept: true,
			ops: []string{"getCloudspaceInfo", "createPortforward", "getPortforward"}},
		{name: "read after create fails", fault: &fake.Fault{Op: "getPortforward", Status: 502, Body: `{"message":"gateway"}`},
			wantErr: "502 Bad Gateway", kept: true, ops: []string{"getCloudspaceInfo", "createPortforward", "getPortforward"}},
	}
	for _, tc := range cases {
		tc := tc
		t.Run(tc.name, func(t *testing.T) {
			w := start(t)
			s := w.seedCloudspace()
			r := w.Resource("port_forwarding")
			if tc.fault != nil {
				w.Platform.Inject(*tc.fault)
			}
			diags, state := r.Change(r.Null(), w.forwardConfig(r, s, tc.extra))
			if got := harness.OneError(t, "apply", diags); !strings.Contains(got, tc.wantErr) {
				t.Errorf("error %q, want it to hold %q", got, tc.wantErr)
			}
			if state.IsNull() == tc.kept {
				t.Errorf("state after the failure: %s (kept wanted: %v)", state.GoString(), tc.kept)
			}
			w.Platform.AssertOps(t, tc.ops...)
		})
	}

}
