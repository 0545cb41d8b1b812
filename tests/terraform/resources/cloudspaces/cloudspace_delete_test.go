package cloudspaces

import (
	"fmt"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

// deletable creates a cloudspace through the provider, with machines seeded in it.
func (w *world) deletable(machines int) (*harness.Resource, cty.Value, []int64) {
	w.T.Helper()
	r := w.Resource("cloudspace")
	state := r.Create(w.cloudspaceConfig(r, "gone-soon", nil))
	img := w.Platform.AddImage(loc, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	var vms []int64
	for i := 0; i < machines; i++ {
		vms = append(vms, w.Platform.SeedMachine(w.T, state.GetAttr("id").AsString(), fmt.Sprintf("vm%d", i), img))
	}
	w.Platform.ResetCalls()
	return r, state, vms
}

var (
	listToDelete = q("exclude_internal", "true", "exclude_vdi_vms", "true", "include_connected", "true")
	listToWait   = q("exclude_internal", "false", "exclude_vdi_vms", "false", "include_connected", "true")
	deleteQuery  = q("permanently", "true", "reason", "terraform")
)

// pauseBefore is the time between the answer to the call before calls[i] and calls[i].
func pauseBefore(calls []fake.Call, i int) time.Duration {
	return calls[i].Arrived.Sub(calls[i-1].Answered)
}

// pauseSlack is how much later than its pause a call may come: the pauses here differ by 2 s at
// least, so a pause is still told from the next one the provider could make, and a loaded
// machine's slowness has all the room below that.
const pauseSlack = 1900 * time.Millisecond

func wantPause(t *testing.T, calls []fake.Call, i int, want time.Duration) {
	t.Helper()
	if got := pauseBefore(calls, i); got < want-100*time.Millisecond || got > want+pauseSlack {
		t.Errorf("pause before call %d (%s): %v, want %v", i, calls[i].Op, got, want)
	}
}

func TestCloudspaceDeleteMachines(t *testing.T) {
	w := start(t)
	r, state, vms := w.deletable(3)
	id := state.GetAttr("id").AsString()
	vm := func(i int) string { return fmt.Sprintf("%s/vms/%d", csPath(id), vms[i]) }
	// The second machine fails to delete: the others are deleted and awaited, the cloudspace
	// answers 409 while it holds the second, which the next round deletes.
	w.Platform.FailNth("deleteVirtualMachine", 2, 500, `{"message":"stuck"}`)
	harness.NoErrors(t, "destroy", r.Destroy(state))
	w.AssertCalls(
		call{"listCloudspaceVirtualMachines", "GET", csPath(id) + "/vms", listToDelete},
		call{"deleteVirtualMachine", "DELETE", vm(0), q("permanently", "true")},
		call{"listCloudspaceVirtualMachines", "GET", csPath(id) + "/vms", listToWait},
		call{"deleteVirtualMachine", "DELETE", vm(1), q("permanently", "true")},
		call{"deleteVirtualMachine", "DELETE", vm(2), q("permanently", "true")},
		call{"listCloudspaceVirtualMachines", "GET", csPath(id) + "/vms", listToWait},
		call{"deleteCloudspace", "DELETE", csPath(id), deleteQuery},
		call{"listCloudspaceVirtualMachines", "GET", csPath(id) + "/vms", listToDelete},
		call{"deleteVirtualMachine", "DELETE", vm(1), q("permanently", "true")},
		call{"listCloudspaceVirtualMachines", "GET", csPath(id) + "/vms", listToWait},
		call{"deleteCloudspace", "DELETE", csPath(id), deleteQuery},
		call{"getCloudspaceInfo", "GET", csPath(id), q()},
	)
	for i, want := range []string{
		fmt.Sprintf("Deleting VM %d from cloudspace %s", vms[0], id),
		fmt.Sprintf("Deleting VM %d from cloudspace %s", vms[1], id),
		fmt.Sprintf("Failed to delete VM %d: unexpected response: 500 Internal Server Error: {\"message\":\"stuck\"}", vms[1]),
		fmt.Sprintf("Deleting VM %d from cloudspace %s", vms[2], id),
	} {
		if !w.LoggedPrefix(want) {
			t.Errorf("log line %d missing: %q", i, want)
		}
	}
}

func TestCloudspaceDeleteRetries(t *testing.T) {
	busy := `{"message":"busy"}`
	cases := []struct {
		name     string
		statuses []int // answers to deleteCloudspace, in order (0: the platform's own)
		wantErr  string
		pauses   []time.Duration // before each retried deleteCloudspace
		relists  bool            // the machines are listed again after each answer but the last
	}{
		{name: "409 twice", statuses: []int{409, 409, 0}, pauses: []time.Duration{2 * time.Second, 4 * time.Second}, relists: true},
		{name: "503 five times", statuses: []int{503, 503, 503, 503, 503}, wantErr: "503 Service Unavailable",
			pauses: []time.Duration{2 * time.Second, 4 * time.Second, 6 * time.Second, 8 * time.Second}},
		{name: "403 at once", statuses: []int{403}, wantErr: "403 Forbidden"},
		{name: "400 at once", statuses: []int{400}, wantErr: "400 Bad Request"},
	}
	for _, tc := range cases {
		tc := tc
		t.Run(tc.name, func(t *testing.T) {
			w := start(t)
			r, state, _ := w.deletable(0)
			for i, st := range tc.statuses {
				if st != 0 {
					w.Platform.FailNth("deleteCloudspace", i+1, st, busy)
				}
			}
			diags := r.Destroy(state)
			var ops []string
			for i := range tc.statuses {
				if i == 0 || tc.relists {
					ops = append(ops, "listCloudspaceVirtualMachines")
				}
				ops = append(ops, "deleteCloudspace")
			}
			if tc.wantErr == "" {
				harness.NoErrors(t, "destroy", diags)
				ops = append(ops, "getCloudspaceInfo")
			} else if got := harness.OneError(t, "destroy", diags); !strings.Contains(got, tc.wantErr) {
				t.Errorf("error %q, want it to hold %q", got, tc.wantErr)
			}
			w.Platform.AssertOps(t, ops...)
			deletes := w.Platform.Calls("deleteCloudspace")
			for i, want := range tc.pauses {
				if got := deletes[i+1].Arrived.Sub(deletes[i].Answered); got < want-100*time.Millisecond || got > want+pauseSlack {
					t.Errorf("pause before attempt %d: %v, want %v", i+2, got, want)
				}
			}
		})
	}
}

// The final wait ends at the platform's 404 after a status that is not yet "DESTROYED", and a
// cloudspace already gone counts as deleted.
func TestCloudspaceDeleteFinalWait(t *testing.T) {
	w := start(t)
	w.Platform.Set(func(s *fake.Settings) { s.DeleteReads, s.DestroyedReads = 1, 0 })
	r, state, _ := w.deletable(0)
	harness.NoErrors(t, "destroy", r.Destroy(state))
	calls := w.Platform.Calls()
	w.Platform.AssertOps(t, "listCloudspaceVirtualMachines", "deleteCloudspace", "getCloudspaceInfo", "getCloudspaceInfo")
	if len(calls) == 4 {
		wantPause(t, calls, 2, 2*time.Second)
		wantPause(t, calls, 3, 2*time.Second)
		if calls[2].Status != 200 || calls[3].Status != 404 {
			t.Errorf("final wait answers %d, %d; want 200 (DELETING), 404", calls[2].Status, calls[3].Status)
		}
	}

	// Gone behind the provider's back: the destroy succeeds without waiting.
	_, again, _ := w.deletable(0)
	id := again.GetAttr("id").AsString()
	w.Platform.Do("DELETE", csPath(id), nil)
	w.Platform.Do("GET", csPath(id), nil) // DELETING
	w.Platform.Do("GET", csPath(id), nil) // gone
	w.Platform.ResetCalls()
	harness.NoErrors(t, "destroy of a gone cloudspace", r.Destroy(again))
	w.Platform.AssertOps(t, "listCloudspaceVirtualMachines", "deleteCloudspace")
}
