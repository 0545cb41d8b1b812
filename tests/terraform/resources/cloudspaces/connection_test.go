package cloudspaces

import (
	"fmt"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

func TestConnectedCloudspacesLifecycle(t *testing.T) {
	w := start(t)
	local := w.Platform.SeedCloudspace(t, loc, "local", w.netID)
	remote := w.Platform.SeedCloudspace(t, loc, "remote", w.netID)
	w.Platform.ResetCalls()
	r := w.Resource("connected_cloudspaces")
	conf := func(change map[string]cty.Value) cty.Value {
		vals := map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(local),
			"connected_cloudspace_id": str(remote), "local_cloudspace_ip": str("10.0.0.1"), "remote_cloudspace_ip": str("10.0.0.2")}
		for k, v := range change {
			vals[k] = v
		}
		return r.Config(vals)
	}
	cfg := conf(nil)
	state := r.Create(cfg)
	connPath := csPath(local) + "/connected-cloudspaces"
	w.AssertCalls(call{"getRemoteCloudspaceConnectionStatus", "GET", connPath + "/" + remote, q()},
		call{"addRemoteCloudspace", "POST", connPath, q("connected_cloudspace_id", remote,
			"local_cloudspace_ip", "10.0.0.1", "remote_cloudspace_ip", "10.0.0.2")},
		call{"getRemoteCloudspaceConnectionStatus", "GET", connPath + "/" + remote, q()})
	if state.GetAttr("id").AsString() != remote {
		t.Errorf("id %s, want %s", state.GetAttr("id").GoString(), remote)
	}
	state = r.RefreshPlansNothing(state, cfg)

	// No attribute can change on an existing connection: the addresses are refused like the
	// identifying ones, instead of an update that would tell the platform nothing.
	for _, key := range []string{"customer_id", "cloudspace_id", "connected_cloudspace_id", "local_cloudspace_ip", "remote_cloudspace_ip"} {
		want := fmt.Sprintf("cannot change %q value on existing resource", key)
		if got := r.PlanError(state, conf(map[string]cty.Value{key: str("changed")})); got != want {
			t.Errorf("plan error %q, want %q", got, want)
		}
	}
	w.Platform.ResetCalls()

	id := strings.Join([]string{customer, local, remote, "10.0.0.1", "10.0.0.2"}, "/")
	diags, imported := r.Import(id)
	harness.NoErrors(t, "import", diags)
	if !imported.RawEquals(state) {
		t.Errorf("imported %s\nwant %s", imported.GoString(), state.GoString())
	}
	for _, bad := range []string{customer + "/" + local + "/" + remote + "/10.0.0.1", id + "/extra"} {
		diags, _ := r.Import(bad)
		if got := harness.OneError(t, "import "+bad, diags); !strings.HasPrefix(got, "unexpected import ID") {
			t.Errorf("import of %q: %q", bad, got)
		}
	}
	w.Platform.ResetCalls()

	harness.NoErrors(t, "destroy", r.Destroy(state))
	w.AssertCalls(call{"deleteRemoteCloudspaceConnection", "DELETE", connPath + "/" + remote,
		q("local_cloudspace_ip", "10.0.0.1", "remote_cloudspace_ip", "10.0.0.2")})
	// Gone: the refresh drops it, and a destroy meeting the platform's 404 counts as done.
	rr, gone := r.Refresh(state)
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if !gone.IsNull() {
		t.Errorf("deleted connection still in the state: %s", gone.GoString())
	}
	harness.NoErrors(t, "destroy of a gone connection", r.Destroy(state))
}

func TestConnectedCloudspacesFailures(t *testing.T) {
	w := start(t)
	local := w.Platform.SeedCloudspace(t, loc, "local", w.netID)
	w.Platform.ResetCalls()
	r := w.Resource("connected_cloudspaces")
	cfg := r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(local),
		"connected_cloudspace_id": str("cs-unknown"), "local_cloudspace_ip": str("10.0.0.1"), "remote_cloudspace_ip": str("10.0.0.2")})
	diags, state := r.Change(r.Null(), cfg)
	if got := harness.OneError(t, "apply", diags); !strings.Contains(got, "404") {
		t.Errorf("error %q", got)
	}
	if !state.IsNull() {
		t.Errorf("a refused connection is recorded: %s", state.GoString())
	}

	// Once the platform accepted it, a failing read keeps the connection in the state.
	remote := w.Platform.SeedCloudspace(t, loc, "remote", w.netID)
	// The read before the create finds no connection; the one after it is faulted.
	w.Platform.FailNth("getRemoteCloudspaceConnectionStatus", 2, 500, `{"message":"flaky"}`)
	diags, state = r.Change(r.Null(), r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(local),
		"connected_cloudspace_id": str(remote), "local_cloudspace_ip": str("10.0.0.1"), "remote_cloudspace_ip": str("10.0.0.2")}))
	if got := harness.OneError(t, "apply", diags); !strings.Contains(got, "flaky") {
		t.Errorf("error %q", got)
	}
	if state.IsNull() || state.GetAttr("id").AsString() != remote {
		t.Errorf("connection lost from the state: %s", state.GoString())
	}
	// A refresh that fails for another reason than 404 keeps it too.
	w.Platform.FailNth("getRemoteCloudspaceConnectionStatus", 1, 503, `{"message":"later"}`)
	rr, kept := r.Refresh(state)
	if got := harness.OneError(t, "refresh", rr.Diagnostics); !strings.Contains(got, "later") || !kept.RawEquals(state) {
		t.Errorf("refresh: %q, state %s", got, kept.GoString())
	}
}
