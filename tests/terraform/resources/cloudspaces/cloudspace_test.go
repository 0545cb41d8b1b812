package cloudspaces

import (
	"encoding/json"
	"fmt"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

func limits(memory cty.Value, vdisk, publicIP, vcpu, extNet int64) cty.Value {
	return cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{
		"memory_quota": memory, "vdisk_space_quota": num(vdisk), "public_ip_quota": num(publicIP),
		"vcpu_quota": num(vcpu), "external_network_quota": num(extNet)})})
}

func (w *world) cloudspaceConfig(r *harness.Resource, name string, extra map[string]cty.Value) cty.Value {
	vals := map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "name": str(name),
		"private": boolean(false), "external_network_id": num(w.netID)}
	for k, v := range extra {
		vals[k] = v
	}
	return r.Config(vals)
}

// createBody decodes the body of the one createCloudspace call since the last reset.
func (w *world) createBody() map[string]any {
	w.T.Helper()
	calls := w.Platform.Calls("createCloudspace")
	if len(calls) != 1 {
		w.T.Fatalf("createCloudspace calls: %d", len(calls))
	}
	var body map[string]any
	if err := json.Unmarshal(calls[0].Body, &body); err != nil {
		w.T.Fatalf("create body %q: %v", calls[0].Body, err)
	}
	return body
}

func jsonText(v any) string {
	b, _ := json.Marshal(v)
	return string(b)
}

func TestCloudspaceLifecycle(t *testing.T) {
	w := start(t)
	r := w.Resource("cloudspace")
	cfg := w.cloudspaceConfig(r, "web", map[string]cty.Value{"resource_limits": limits(num(4), 100, 2, 8, 0)})
	state := r.Create(cfg)

	body := w.createBody()
	wantBody := fmt.Sprintf(`{"firewall":{"custom":{},"external_network_id":%d,"private":false},"location":"loc1",`+
		`"memory_quota":4,"name":"web","public_ip_quota":2,"vcpu_quota":8,"vdisk_space_quota":100}`, w.netID)
	if got := jsonText(body); got != wantBody {
		t.Errorf("create body %s\nwant %s", got, wantBody)
	}
	id := state.GetAttr("id").AsString()
	w.AssertCalls(call{"createCloudspace", "POST", "/customers/test-customer/cloudspaces", q()},
		call{"getCloudspaceInfo", "GET", csPath(id), q()}, call{"getCloudspaceInfo", "GET", csPath(id), q()})
	for attr, want := range map[string]cty.Value{"cloudspace_id": str(id), "status": str("DEPLOYED"),
		"external_network_id": num(w.netID), "name": str("web"), "location": str(loc)} {
		if got := state.GetAttr(attr); !got.RawEquals(want) {
			t.Errorf("%s = %s, want %s", attr, got.GoString(), want.GoString())
		}
	}
	state = r.RefreshPlansNothing(state, cfg)
	w.Platform.ResetCalls()

	// Quotas first, then the name; the float quota goes out unchanged.
	upd := w.cloudspaceConfig(r, "web2", map[string]cty.Value{"resource_limits": limits(flt(6.5), 200, 3, 16, 1)})
	state = r.Update(state, upd)
	w.AssertCalls(call{"updateCloudspaceQuota", "PUT", csPath(id) + "/quota", q("external_network_quota", "1",
		"memory_quota", "6.5", "public_ip_quota", "3", "vcpu_quota", "16", "vdisk_space_quota", "200")},
		call{"renameCloudspace", "PUT", csPath(id) + "/name", q("name", "web2")},
		call{"getCloudspaceInfo", "GET", csPath(id), q()})
	state = r.RefreshPlansNothing(state, upd)

	diags, imported := r.Import(customer + "/" + id)
	harness.NoErrors(t, "import", diags)
	for _, attr := range []string{"id", "customer_id", "cloudspace_id", "name", "resource_limits", "status", "private_network"} {
		if !imported.GetAttr(attr).RawEquals(state.GetAttr(attr)) {
			t.Errorf("imported %s = %s, want %s", attr, imported.GetAttr(attr).GoString(), state.GetAttr(attr).GoString())
		}
	}
	// The read never fills private; the guard lets the configured value through.
	pr, _ := r.Plan(imported, upd)
	harness.NoErrors(t, "plan over the imported cloudspace", pr.Diagnostics)
	w.Platform.ResetCalls()

	harness.NoErrors(t, "destroy", r.Destroy(state))
	w.AssertCalls(call{"listCloudspaceVirtualMachines", "GET", csPath(id) + "/vms",
		q("exclude_internal", "true", "exclude_vdi_vms", "true", "include_connected", "true")},
		call{"deleteCloudspace", "DELETE", csPath(id), q("permanently", "true", "reason", "terraform")},
		call{"getCloudspaceInfo", "GET", csPath(id), q()})
}

func TestCloudspaceCreateBody(t *testing.T) {
	w := start(t)
	r := w.Resource("cloudspace")
	parent := w.Platform.SeedCloudspace(t, loc, "parent", w.netID)
	// A nested cloudspace with a custom firewall, a block that gives one quota only (the others
	// go out as 0) and a memory quota whose fraction is cut off.
	cfg := r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "name": str("nested"),
		"private": boolean(true), "parent_cloudspace_id": str(parent), "private_network": str("10.9.0.0/16"),
		"custom_fw_image_id": num(7), "custom_fw_memory": num(2048), "custom_fw_type": str("Linux"),
		"custom_fw_vcpus": num(2), "custom_fw_disk_size": num(20),
		"resource_limits": cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{
			"memory_quota": flt(2.7), "vdisk_space_quota": cty.NullVal(cty.Number), "public_ip_quota": cty.NullVal(cty.Number),
			"vcpu_quota": cty.NullVal(cty.Number), "external_network_quota": cty.NullVal(cty.Number)})})})
	pr, planned := r.Plan(r.Null(), cfg)
	harness.NoErrors(t, "plan", pr.Diagnostics)
	// The platform keeps 2, not the configured 2.7: the body is what this test is about.
	a, state := r.Apply(r.Null(), planned, cfg)
	harness.NoErrors(t, "apply", a.Diagnostics)
	want := fmt.Sprintf(`{"firewall":{"custom":{"disk_size":20,"image_id":7,"memory":2048,"type":"Linux","vcpus":2},`+
		`"parent_cloudspace_id":%q,"private":true},"location":"loc1","memory_quota":2,"name":"nested",`+
		`"private_network":"10.9.0.0/16","public_ip_quota":0,"vcpu_quota":0,"vdisk_space_quota":0}`, parent)
	if got := jsonText(w.createBody()); got != want {
		t.Errorf("create body %s\nwant %s", got, want)
	}
	if state.GetAttr("id").IsNull() {
		t.Fatalf("nested cloudspace not recorded")
	}
}

func TestCloudspaceCreateFailures(t *testing.T) {
	cases := []struct {
		name    string
		extra   map[string]cty.Value
		fault   *fake.Fault
		wantErr string
		kept    bool // the cloudspace stays in the state
		calls   []string
	}{
		{name: "create refused", fault: &fake.Fault{Op: "createCloudspace", Status: 409, Body: `{"message":"bad"}`},
			wantErr: "bad", calls: []string{"createCloudspace"}},
		// Once the create call answered, a failing read keeps the cloudspace (tainted) in the state.
		{name: "read after create fails", fault: &fake.Fault{Op: "getCloudspaceInfo", Nth: 2, Status: 500, Body: `{"message":"oops"}`},
			wantErr: "oops", kept: true, calls: []string{"createCloudspace", "getCloudspaceInfo", "getCloudspaceInfo"}},
	}
	for _, tc := range cases {
		tc := tc
		t.Run(tc.name, func(t *testing.T) {
			w := start(t)
			r := w.Resource("cloudspace")
			if tc.fault != nil {
				w.Platform.Inject(*tc.fault)
			}
			diags, state := r.Change(r.Null(), w.cloudspaceConfig(r, "x", tc.extra))
			if got := harness.OneError(t, "apply", diags); !strings.Contains(got, tc.wantErr) {
				t.Errorf("error %q, want it to hold %q", got, tc.wantErr)
			}
			if state.IsNull() == tc.kept {
				t.Errorf("state after the failure: %s (kept wanted: %v)", state.GoString(), tc.kept)
			}
			w.Platform.AssertOps(t, tc.calls...)
		})
	}
}

func TestCloudspaceDeployWait(t *testing.T) {
	w := start(t)
	w.Platform.Set(func(s *fake.Settings) { s.DeployReads = 2 })
	r := w.Resource("cloudspace")
	r.Create(w.cloudspaceConfig(r, "slow", nil))
	calls := w.Platform.Calls()
	w.Platform.AssertOps(t, "createCloudspace", "getCloudspaceInfo", "getCloudspaceInfo", "getCloudspaceInfo",
		"getCloudspaceInfo")
	// A 2 s pause before each poll; the read follows the third poll at once (without a pause).
	for i := 1; i <= 3; i++ {
		wantPause(t, calls, i, 2*time.Second)
	}
	if gap := pauseBefore(calls, 4); gap > pauseSlack {
		t.Errorf("read came %v after the DEPLOYED poll", gap)
	}
}

// Refresh and existence: only a definite "gone" drops the cloudspace, and then without an error.
func TestCloudspaceRefreshGone(t *testing.T) {
	w := start(t)
	r := w.Resource("cloudspace")
	cfg := w.cloudspaceConfig(r, "doomed", nil)
	state := r.Create(cfg)
	id := state.GetAttr("id").AsString()

	w.Platform.ResetCalls()
	w.Platform.FailNth("getCloudspaceInfo", 1, 503, `{"message":"maintenance"}`)
	rr, kept := r.Refresh(state)
	if got := harness.OneError(t, "refresh", rr.Diagnostics); !strings.Contains(got, "maintenance") {
		t.Errorf("refresh error %q", got)
	}
	if !kept.RawEquals(state) {
		t.Errorf("a failed refresh changed the state: %s", kept.GoString())
	}

	// An external network the platform reports as empty or as no number leaves the attribute as it was.
	for _, ext := range []string{`""`, `"n/a"`} {
		w.Platform.Inject(fake.Fault{Op: "getCloudspaceInfo", Status: 200, Body: `{"status":"DEPLOYED","external_network_id":` + ext + `}`})
		rr, got := r.Refresh(state)
		harness.NoErrors(t, "refresh", rr.Diagnostics)
		if !got.GetAttr("external_network_id").RawEquals(num(w.netID)) {
			t.Errorf("external_network_id after an answer of %s: %s", ext, got.GetAttr("external_network_id").GoString())
		}
	}

	if status, b := w.Platform.Do("DELETE", csPath(id)+"?permanently=true", nil); status != 200 {
		t.Fatalf("delete behind the provider's back: %d %s", status, b)
	}
	w.Platform.ResetCalls()
	for _, step := range []string{"DESTROYED", "404"} { // the first read sees DESTROYED, the next 404
		rr, gone := r.Refresh(state)
		harness.NoErrors(t, "refresh of a "+step+" cloudspace", rr.Diagnostics)
		if !gone.IsNull() {
			t.Errorf("%s cloudspace still in the state: %s", step, gone.GoString())
		}
	}
	// One lookup per refresh: the read that finds it gone is the existence check.
	w.Platform.AssertOps(t, "getCloudspaceInfo", "getCloudspaceInfo")
	// The next plan creates it anew.
	pr, _ := r.Plan(r.Null(), cfg)
	harness.NoErrors(t, "plan", pr.Diagnostics)
}

func TestCloudspaceGuard(t *testing.T) {
	w := start(t)
	r := w.Resource("cloudspace")
	state := r.Create(w.cloudspaceConfig(r, "fixed", nil))
	other := w.Platform.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "other"})
	for _, tc := range []struct {
		change map[string]cty.Value
		key    string
	}{
		{map[string]cty.Value{"location": str("loc2")}, "location"},
		{map[string]cty.Value{"external_network_id": num(other)}, "external_network_id"},
		{map[string]cty.Value{"private": boolean(true)}, "private"},
		{map[string]cty.Value{"private_network": str("10.1.0.0/16"), "customer_id": str("c2")}, "customer_id"},
	} {
		got := r.PlanError(state, w.cloudspaceConfig(r, "fixed", tc.change))
		if want := fmt.Sprintf("cannot change %q value on existing resource", tc.key); got != want {
			t.Errorf("plan error %q, want %q", got, want)
		}
	}
	w.Platform.AssertOps(t, "createCloudspace", "getCloudspaceInfo", "getCloudspaceInfo")
}
