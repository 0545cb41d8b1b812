// Package faults applies and destroys a configuration of many objects while the platform
// answers a seeded random share of its calls with a fault, re-running refresh, plan and apply
// as a user would until nothing is left to do. After every round the platform holds exactly
// the objects the states name.
//
// DRELM_FAULT_SEED replays a seed; DRELM_FAULT_SCALE=full runs the large configuration (the
// bench script does), the default is small enough for CI. DRELM_FAULT_RATE sets the share of
// calls faulted (a tenth).
package faults

import (
	"fmt"
	"net/http"
	"os"
	"reflect"
	"sort"
	"strconv"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/fleet"
	"e2e/harness"
)

const (
	customer = fake.DefaultCustomer
	loc      = "loc1"
	// The provider's own bound on one API call, in seconds, and a delay beyond it and beyond
	// the 10 s bound of the polls of its waits, so that a late answer never arrives in time.
	apiTimeout = 3
	lateBy     = 11 * time.Second
	maxRounds  = 30
)

func str(s string) cty.Value { return cty.StringVal(s) }
func num(n int64) cty.Value  { return cty.NumberIntVal(n) }

// faults is what the platform answers instead: refusals and answers lost before the platform
// acted, then answers lost after it acted (cut off halfway, dropped, later than the provider
// waits), which leave the provider to find out what a create made.
func faults() []fake.Fault {
	return []fake.Fault{
		{Status: http.StatusInternalServerError, Body: `{"message":"internal error","status":500}`},
		{Status: http.StatusServiceUnavailable, Body: `{"message":"unavailable","status":503}`},
		{Status: http.StatusConflict, Body: `{"message":"busy","status":409}`},
		{Status: http.StatusOK, Body: `{"id": "cs-`}, // a body cut off, the platform did nothing
		{Drop: true}, // the connection drops before the platform acts
		{Cut: true},
		{Drop: true, TakeEffect: true},
		{Delay: lateBy, TakeEffect: true},
	}
}

func seed(t *testing.T) int64 {
	if s := os.Getenv("DRELM_FAULT_SEED"); s != "" {
		n, err := strconv.ParseInt(s, 10, 64)
		if err != nil {
			t.Fatalf("DRELM_FAULT_SEED=%q: %v", s, err)
		}
		return n
	}
	return time.Now().UnixNano()
}

type run struct {
	t *testing.T
	d *harness.Driver
	f *fleet.Fleet
	// figures
	steps, failedSteps, faulted, calls int
	madeGood                           int // faulted calls a later call of the step made good
}

func TestRandomFaultsLoseNothing(t *testing.T) {
	// Every resource type; about a hundred objects at full scale.
	sc := fleet.Scale{Cloudspaces: 2, MachinesPer: 1, Objectspaces: 1, BucketsPer: 2, Records: 2, EveryType: true}
	if os.Getenv("DRELM_FAULT_SCALE") == "full" {
		sc = fleet.Scale{Cloudspaces: 5, MachinesPer: 3, Objectspaces: 3, BucketsPer: 3, Records: 14, EveryType: true}
	}
	s := seed(t)
	t.Logf("seed %d (DRELM_FAULT_SEED=%d replays it)", s, s)

	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: loc})
	image := p.AddImage(loc, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	net := p.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "public"})
	d := harness.Drive(t, p, harness.Options{
		ProviderConfig: map[string]cty.Value{"client_api_timeout": num(apiTimeout)},
		CallTimeout:    2 * time.Minute})
	w := &run{t: t, d: d}
	w.f = fleet.Build(d, sc, image, net)
	p.InjectRandom(s, rate(t), faults())

	converged := w.rounds("apply", false)
	destroyed := w.rounds("destroy", true)
	t.Logf("seed %d: %d objects; apply converged after %d rounds, destroy after %d; %d of %d calls faulted, %d of them "+
		"made good by a retry or a lookup, the rest reported; %d of %d steps ended in an error", s, len(w.f.Objects), converged,
		destroyed, w.faulted, w.calls, w.madeGood, w.failedSteps, w.steps)
	if t.Failed() {
		t.Logf("replay with DRELM_FAULT_SEED=%d", s)
	}
}

// rounds runs refresh, plan and apply over every object until a round changes nothing and every
// object is settled; it returns the number of rounds.
func (w *run) rounds(what string, destroy bool) int {
	order := w.f.Objects
	if destroy {
		order = make([]*fleet.Object, len(order))
		for i, o := range w.f.Objects {
			order[len(order)-1-i] = o
		}
	}
	for _, o := range order {
		o.Settled = false
	}
	var busy []string
	for round := 1; round <= maxRounds; round++ {
		busy = nil
		for _, o := range order {
			if !w.step(o, destroy) {
				continue
			}
			why := "plans a change"
			if o.Failed {
				why = o.Error
			}
			busy = append(busy, fmt.Sprintf("%s (%s)", o.Name, why))
		}
		w.check(fmt.Sprintf("%s round %d", what, round))
		if w.t.Failed() {
			w.t.FailNow()
		}
		if len(busy) == 0 {
			return round
		}
	}
	w.t.Fatalf("%s: still changing after %d rounds: %s", what, maxRounds, strings.Join(busy, "; "))
	return 0
}

// step is one object's refresh, plan and apply, with the figures of the run.
func (w *run) step(o *fleet.Object, destroy bool) bool {
	t, p := w.t, w.d.Platform
	p.ResetCalls()
	defer func() {
		for _, c := range p.Calls() {
			w.calls++
			if c.Faulted {
				w.faulted++
			}
		}
	}()
	w.steps++
	before := t.Failed()
	busy := w.f.Step(o, destroy)
	if o.Failed {
		w.failedSteps++
	} else {
		// A step without an error diagnostic must have made good every call a fault hit.
		unmatched, good := unanswered(p.Calls())
		w.madeGood += good
		if len(unmatched) > 0 {
			t.Errorf("%s: a step reported success over faulted calls that nothing made good:\n  %s", o.Name,
				strings.Join(unmatched, "\n  "))
		}
	}
	if !before && t.Failed() {
		t.Logf("%s failed here; its state: %s", o.Name, o.State.GoString())
	}
	return busy
}

// unanswered lists the faulted calls that no later call made good: the same request asked again
// and answered (a retry: an answer the provider acts on, a 404 too), after a create (a POST) a successful read of its path or of one below
// it (the lookup of what the create made), or a successful delete of a path above it (a
// cloudspace's deletion takes along a machine whose own deletion failed). It also counts the
// calls made good.
func unanswered(calls []fake.Call) (unmatched []string, good int) {
	for i, c := range calls {
		if !c.Faulted {
			continue
		}
		// An answer cut off after its status line said 404: the object is gone, as a whole 404
		// would say, and the provider acts on it.
		if c.Status == http.StatusNotFound {
			good++
			continue
		}
		found := false
		for _, later := range calls[i+1:] {
			if later.Faulted || later.Status == 0 {
				continue
			}
			ok := later.Status >= 200 && later.Status < 300
			// Asked again and answered: a 404 says a delete went through, or a wait's object is gone.
			same := later.Method == c.Method && later.Path == c.Path
			lookup := ok && c.Method == http.MethodPost && later.Method == http.MethodGet &&
				(later.Path == c.Path || strings.HasPrefix(later.Path, c.Path+"/"))
			parentGone := (ok || later.Status == http.StatusNotFound) && later.Method == http.MethodDelete &&
				strings.HasPrefix(c.Path, later.Path+"/")
			if same || lookup || parentGone {
				found = true
				break
			}
		}
		if found {
			good++
		} else {
			unmatched = append(unmatched, c.String())
		}
	}
	return unmatched, good
}

// check compares the platform's objects with the states: no object the states do not name
// (orphan), no state naming an object that does not exist (ghost), and the provider alive.
func (w *run) check(when string) {
	t := w.t
	if harness.ProcessGone(w.d.Provider.Pid()) {
		t.Fatalf("%s: the provider process is gone", when)
	}
	// A state may name an object that is gone only when its last step reported an error: a
	// delete that took effect before a later call of the same step failed keeps the prior state,
	// as Terraform does, and the next refresh drops it. An object the states do not name is
	// lost either way.
	held := w.d.Platform.Inventory(customer)
	exists := map[string]bool{}
	for _, k := range held {
		exists[k] = true
	}
	var inStates []string
	for _, o := range w.f.Objects {
		if o.State.IsNull() {
			continue
		}
		k := o.Key(o.State)
		if o.Failed && !exists[k] {
			continue
		}
		inStates = append(inStates, k)
	}
	sort.Strings(inStates)
	if reflect.DeepEqual(held, inStates) || len(held) == 0 && len(inStates) == 0 {
		return
	}
	t.Errorf("%s: the platform holds %d objects, the states name %d\norphans: %s\nghosts (or objects tests/terraform/fake/inventory.go does not name): %s", when, len(held), len(inStates),
		strings.Join(minus(held, inStates), " "), strings.Join(minus(inStates, held), " "))
}

func minus(a, b []string) []string {
	in := map[string]bool{}
	for _, s := range b {
		in[s] = true
	}
	var out []string
	for _, s := range a {
		if !in[s] {
			out = append(out, s)
		}
	}
	return out
}

// rate is the share of calls faulted: DRELM_FAULT_RATE, a tenth by default.
func rate(t *testing.T) float64 {
	if s := os.Getenv("DRELM_FAULT_RATE"); s != "" {
		r, err := strconv.ParseFloat(s, 64)
		if err != nil || r < 0 || r > 1 {
			t.Fatalf("DRELM_FAULT_RATE=%q: want a share from 0 to 1", s)
		}
		return r
	}
	return 0.1
}
