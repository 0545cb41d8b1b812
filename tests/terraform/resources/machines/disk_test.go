package machines

import (
	"fmt"
	"net/url"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

func (s *session) diskConfig(vmID int64, extra map[string]cty.Value) cty.Value {
	vals := map[string]cty.Value{
		"customer_id": str(customer), "location": str(location), "vm_id": num(vmID), "disk_name": str("data"),
		"description": str("data disk"), "size": num(10), "type": str("DATA"),
	}
	for k, v := range extra {
		vals[k] = v
	}
	return s.disk.Config(vals)
}

func TestDiskLifecycle(t *testing.T) {
	s := start(t)
	vmID := s.Platform.SeedMachine(t, s.csID, "m", s.imageID)
	s.Platform.ResetCalls()
	state := s.disk.Create(s.diskConfig(vmID, nil))
	s.Platform.AssertOps(t, "createDisk", "getDiskInfo")
	wantQuery(t, s.Platform.Calls("createDisk")[0], url.Values{"description": {"data disk"}, "disk_name": {"data"},
		"disk_size": {"10"}, "disk_type": {"DATA"}, "vm_id": {fmt.Sprint(vmID)}})
	diskID := intAttr(t, state, "disk_id")
	if state.GetAttr("id").AsString() != fmt.Sprint(diskID) || intAttr(t, state, "iops") != 2000 ||
		intAttr(t, state, "vm_id") != vmID || state.GetAttr("status").AsString() == "" {
		t.Fatalf("created: %s", state.GoString())
	}
	state = s.disk.RefreshPlansNothing(state, s.diskConfig(vmID, nil))

	// Size first, then IOPS, then the read.
	s.Platform.ResetCalls()
	cfg := s.diskConfig(vmID, map[string]cty.Value{"size": num(20), "iops": num(3000)})
	state = s.disk.MustChange(state, cfg)
	s.Platform.AssertOps(t, "resizeDisk", "setDiskLimitIO", "getDiskInfo")
	wantQuery(t, s.Platform.Calls("resizeDisk")[0], url.Values{"disk_size": {"20"}})
	wantQuery(t, s.Platform.Calls("setDiskLimitIO")[0], url.Values{"iops": {"3000"}})
	if intAttr(t, state, "size") != 20 || intAttr(t, state, "iops") != 3000 {
		t.Fatalf("updated: %s", state.GoString())
	}
	state = s.disk.RefreshPlansNothing(state, cfg)

	diags, imported := s.disk.Import(fmt.Sprintf("%s/%s/%d", customer, location, diskID))
	harness.NoErrors(t, "import", diags)
	if !imported.RawEquals(state) {
		t.Fatalf("imported differs:\n%s\n%s", imported.GoString(), state.GoString())
	}
	diags, _ = s.disk.Import(fmt.Sprintf("%s/%s/seventeen", customer, location))
	if len(diags) == 0 {
		t.Errorf("a non-integer disk id was imported")
	}

	for _, key := range []string{"vm_id", "type", "disk_name"} {
		changed := map[string]cty.Value{"size": num(20), "iops": num(3000), "vm_id": num(vmID + 1), "type": str("SSD"), "disk_name": str("x")}
		keep := map[string]cty.Value{"size": num(20), "iops": num(3000)}
		keep[key] = changed[key]
		pr, _ := s.disk.Plan(state, s.diskConfig(vmID, keep))
		if key == "vm_id" {
			pr, _ = s.disk.Plan(state, s.diskConfig(vmID+1, map[string]cty.Value{"size": num(20), "iops": num(3000)}))
		}
		if got := harness.OneError(t, "plan "+key, pr.Diagnostics); got != fmt.Sprintf("cannot change %q value on existing resource", key) {
			t.Errorf("got %q", got)
		}
	}

	s.Platform.ResetCalls()
	harness.NoErrors(t, "destroy", s.disk.Destroy(state))
	s.Platform.AssertOps(t, "deleteDisk")
	wantQuery(t, s.Platform.Calls("deleteDisk")[0], url.Values{"detach": {"true"}, "permanently": {"true"}})
}

func TestDiskCreateFailure(t *testing.T) {
	s := start(t)
	s.Platform.FailNth("createDisk", 1, 400, `{"message":"no room"}`)
	cfg := s.diskConfig(0, nil)
	pr, planned := s.disk.Plan(cty.NullVal(s.disk.Type), cfg)
	harness.NoErrors(t, "plan", pr.Diagnostics)
	r, state := s.disk.Apply(cty.NullVal(s.disk.Type), planned, cfg)
	if got := harness.OneError(t, "apply", r.Diagnostics); !strings.HasPrefix(got, "cannot create disk: ") || !strings.Contains(got, "no room") || !state.IsNull() {
		t.Fatalf("got %q, state %s", got, state.GoString())
	}
	wantQuery(t, s.Platform.Calls("createDisk")[0], url.Values{"description": {"data disk"}, "disk_name": {"data"},
		"disk_size": {"10"}, "disk_type": {"DATA"}, "vm_id": {"0"}})
}

// Answers that would trip a naive reader, and the "gone" rules of refresh.
func TestDiskReadAnswers(t *testing.T) {
	s := start(t)
	state := s.disk.Create(s.diskConfig(0, nil))
	diskID := intAttr(t, state, "disk_id")
	answer := func(extra string) string {
		return fmt.Sprintf(`{"disk_id":%d,"disk_name":"data","description":"data disk","disk_size":10,"disk_type":"DATA","status":"CREATED"%s}`, diskID, extra)
	}
	cases := []struct {
		name     string
		status   int
		body     string
		wantErr  string // substring; "" for none
		wantGone bool
		wantIOPS int64
	}{
		{"no iotune object", 200, answer(""), "", false, 0},
		{"fractional IOPS", 200, answer(`,"iotune":{"iops":2500.9}`), "", false, 2500},
		{"IOPS beyond int64", 200, answer(`,"iotune":{"iops":1e300}`), "outside the integer range", false, 0},
		{"destroyed", 200, strings.Replace(answer(""), "CREATED", "DESTROYED", 1), "", true, 0},
		{"not found", 404, `{"message":"no disk"}`, "", true, 0},
		{"server error", 500, `{"message":"boom"}`, "500", false, 0},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			s.Platform.ResetCalls()
			s.Platform.Inject(fake.Fault{Op: "getDiskInfo", Status: c.status, Body: c.body})
			r, got := s.disk.Refresh(state)
			switch {
			case c.wantErr != "":
				if e := harness.OneError(t, "refresh", r.Diagnostics); !strings.Contains(e, c.wantErr) || !got.RawEquals(state) {
					t.Fatalf("got %q, state %s", e, got.GoString())
				}
			case c.wantGone:
				harness.NoErrors(t, "refresh", r.Diagnostics)
				if !got.IsNull() {
					t.Fatalf("state kept: %s", got.GoString())
				}
			default:
				harness.NoErrors(t, "refresh", r.Diagnostics)
				if intAttr(t, got, "iops") != c.wantIOPS {
					t.Fatalf("iops %s", got.GetAttr("iops").GoString())
				}
			}
			// One lookup is the read and the existence check alike, whatever it finds.
			if n := len(s.Platform.Calls()); n != 1 {
				t.Errorf("%d requests (%v), want the one lookup", n, s.Platform.Ops())
			}
		})
	}
}

func TestDiskDeleteOfGoneDiskIsDone(t *testing.T) {
	s := start(t)
	state := s.disk.Create(s.diskConfig(0, nil))
	s.Platform.FailNth("deleteDisk", 1, 404, `{"message":"no disk"}`)
	harness.NoErrors(t, "destroy", s.disk.Destroy(state))
	s.Platform.FailNth("deleteDisk", 1, 409, `{"message":"busy"}`)
	if got := harness.OneError(t, "destroy", s.disk.Destroy(state)); !strings.Contains(got, "409") {
		t.Fatalf("got %q", got)
	}
}

// Disks of one machine are deleted one at a time, those of different machines side by side.
func TestDiskDeletesHoldTheMachineLock(t *testing.T) {
	s := start(t)
	vm1 := s.Platform.SeedMachine(t, s.csID, "m1", s.imageID)
	vm2 := s.Platform.SeedMachine(t, s.csID, "m2", s.imageID)
	var states []cty.Value
	for i, vm := range []int64{vm1, vm1, vm1, vm2} {
		states = append(states, s.disk.Create(s.diskConfig(vm, map[string]cty.Value{"disk_name": str(fmt.Sprint("d", i))})))
	}
	s.Platform.ResetCalls()
	s.Platform.Inject(fake.Fault{Op: "deleteDisk", Times: -1, Delay: 300 * time.Millisecond})
	var wg sync.WaitGroup
	failures := make([]string, len(states))
	for i, st := range states {
		wg.Add(1)
		go func(i int, st cty.Value) {
			defer wg.Done()
			for _, d := range s.disk.Destroy(st) {
				failures[i] += d.Summary
			}
		}(i, st)
	}
	wg.Wait()
	for i, f := range failures {
		if f != "" {
			t.Errorf("destroy of disk %d: %s", i, f)
		}
	}
	var same []fake.Call
	var other fake.Call
	for _, c := range s.Platform.Calls("deleteDisk") {
		if c.Query.Get("detach") != "true" {
			t.Errorf("delete without detach: %s", c)
		}
		if c.Params["disk_id"] == states[3].GetAttr("id").AsString() {
			other = c
		} else {
			same = append(same, c)
		}
	}
	if len(same) != 3 {
		t.Fatalf("deletes of the first machine's disks: %d", len(same))
	}
	fake.AssertNoOverlap(t, same)
	overlaps := false
	for _, c := range same {
		overlaps = overlaps || (other.Arrived.Before(c.Answered) && c.Arrived.Before(other.Answered))
	}
	if !overlaps {
		t.Errorf("the other machine's disk waited for the first machine's lock")
	}
}
