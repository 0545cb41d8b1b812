// Package load applies, re-plans and destroys one configuration of every resource type twice,
// each time against its own platform and provider: one object at a time, then fifty at once
// (Terraform's default is ten). Under load nothing may fail, and every object must cost the
// platform exactly the calls it cost alone: a call more is a retry or a lost answer, a call less
// a skipped step.
//
// DRELM_LOAD_SCALE=full runs about a hundred objects (bench/e2e_load.sh does); the default is
// small enough for CI. DRELM_BUILD_DIR picks the provider, so a sanitized build runs the same
// test.
package load

import (
	"os"
	"sort"
	"strings"
	"testing"
	"time"

	"e2e/fake"
	"e2e/fleet"
	"e2e/harness"
)

const (
	parallelism = 50
	latency     = 20 * time.Millisecond
)

func scale() fleet.Scale {
	if os.Getenv("DRELM_LOAD_SCALE") == "full" {
		return fleet.Scale{Cloudspaces: 5, MachinesPer: 3, Objectspaces: 3, BucketsPer: 3, Records: 14, EveryType: true}
	}
	return fleet.Scale{Cloudspaces: 2, MachinesPer: 2, Objectspaces: 1, BucketsPer: 2, Records: 3, EveryType: true}
}

func TestParallelApplyCostsWhatSerialDoes(t *testing.T) {
	sc := scale()
	serial, n := lifecycle(t, 1, sc)
	parallel, _ := lifecycle(t, parallelism, sc)
	if a, b := strings.Join(serial.replanned, " "), strings.Join(parallel.replanned, " "); a != b {
		t.Errorf("after the apply, a plan changes %q at parallelism 1 but %q at %d", a, b, parallelism)
	} else if a != "" {
		t.Logf("after the apply, a plan still changes %s (at either parallelism)", a)
	}
	total := func(m map[string]int) (sum int) {
		for _, c := range m {
			sum += c
		}
		return sum
	}
	t.Logf("%d objects: %d platform calls at parallelism 1 (%.2f per object, at most %d in flight), %d at %d (%.2f per object, at most %d in flight)",
		n, total(serial.calls), float64(total(serial.calls))/float64(n), serial.inFlight, total(parallel.calls), parallelism,
		float64(total(parallel.calls))/float64(n), parallel.inFlight)
	if diff := fake.CountDiff(serial.calls, parallel.calls); len(diff) != 0 {
		t.Errorf("calls per object at parallelism 1 -> %d:\n  %s", parallelism, strings.Join(diff, "\n  "))
	}
}

// outcome is what one run cost the platform, per object, and the objects a plan right after the
// apply still changed, sorted.
type outcome struct {
	calls     map[string]int
	replanned []string
	inFlight  int // the most platform calls in flight at once
}

// lifecycle applies the configuration, plans (and applies) it again and destroys it at the given
// parallelism, each without an error; it returns the outcome and the number of objects.
func lifecycle(t *testing.T, parallelism int, sc fleet.Scale) (outcome, int) {
	d, image, net := fleet.Start(t, harness.Options{CallTimeout: 2 * time.Minute})
	f := fleet.Build(d, sc, image, net)
	// Every answer a little late, as a real platform's are, so that calls of many objects are in
	// flight at once; the answers themselves are the platform's own.
	d.Platform.InjectRandom(1, 1, []fake.Fault{{Delay: latency}})
	step := func(destroy bool) func(o *fleet.Object) bool {
		return func(o *fleet.Object) bool {
			busy := f.Step(o, destroy)
			if o.Failed {
				t.Errorf("parallelism %d: %s: %s", parallelism, o.Name, o.Error)
			}
			return busy
		}
	}
	f.Walk(parallelism, false, step(false))
	for _, o := range f.Objects {
		if o.State.IsNull() {
			t.Errorf("parallelism %d: %s was not created", parallelism, o.Name)
		}
	}
	if t.Failed() {
		t.FailNow()
	}
	replanned := f.Walk(parallelism, false, step(false))
	sort.Strings(replanned)
	f.Walk(parallelism, true, step(true))
	for _, o := range f.Objects {
		if !o.State.IsNull() {
			t.Errorf("parallelism %d: %s is still in the state after the destroy", parallelism, o.Name)
		}
	}
	if left := d.Platform.Inventory(fleet.Customer); len(left) != 0 {
		t.Errorf("parallelism %d: the platform still holds %s after the destroy", parallelism, strings.Join(left, " "))
	}
	if harness.ProcessGone(d.Provider.Pid()) {
		t.Fatalf("parallelism %d: the provider process is gone", parallelism)
	}
	fleet.Stop(t, d)
	return outcome{d.Platform.CallsPerObject(f.Labels()), replanned, fake.MaxInFlight(d.Platform.Calls())}, len(f.Objects)
}
