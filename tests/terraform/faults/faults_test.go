// Package faults applies and destroys a configuration of many objects while the platform
// answers a seeded random share of its calls with a fault, re-running refresh, plan and apply
// as a user would until nothing is left to do. After every round the platform holds exactly
// the objects the states name.
//
// DRELM_FAULT_SEED replays a seed; DRELM_FAULT_SCALE=full runs the large configuration (the
// bench script does), the default is small enough for CI. DRELM_FAULT_KINDS=all adds the faults
// that hide an operation the platform carried out (an answer cut off halfway, one later than the
// provider waits).
package faults

import (
	"fmt"
	"math/big"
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
	"e2e/harness"
)

const (
	customer = fake.DefaultCustomer
	loc      = "loc1"
	// The provider's own bound on one API call, in seconds, and a delay beyond it.
	apiTimeout = 2
	lateBy     = 3 * time.Second
	maxRounds  = 30
)

func str(s string) cty.Value { return cty.StringVal(s) }
func num(n int64) cty.Value  { return cty.NumberIntVal(n) }

// object is one resource of the configuration, with the state Terraform would keep for it.
type object struct {
	name    string
	r       *harness.Resource
	config  func() (cty.Value, bool) // false while an object it refers to does not exist yet
	key     func(state cty.Value) string
	state   cty.Value
	tainted bool // a create failed after the object came to be: Terraform replaces it
	failed  bool // the last step ended in an error diagnostic
}

type scale struct{ cloudspaces, machinesPer, objectspaces, records int }

// faults is what the platform answers instead; before is the set where the platform did not
// act, after adds the faults that hide an operation that took effect.
func faults(after bool) []fake.Fault {
	f := []fake.Fault{
		{Status: http.StatusInternalServerError, Body: `{"message":"internal error","status":500}`},
		{Status: http.StatusServiceUnavailable, Body: `{"message":"unavailable","status":503}`},
		{Status: http.StatusConflict, Body: `{"message":"busy","status":409}`},
		{Status: http.StatusOK, Body: `{"id": "cs-`}, // a body cut off, the platform did nothing
		{Drop: true}, // the connection drops before an answer
	}
	if after {
		f = append(f, fake.Fault{Cut: true}, fake.Fault{Delay: lateBy})
	}
	return f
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
	t       *testing.T
	d       *harness.Driver
	objects []*object
	// figures
	steps, failedSteps, faulted, calls int
}

func TestRandomFaultsLoseNothing(t *testing.T) {
	sc := scale{cloudspaces: 2, machinesPer: 2, objectspaces: 2, records: 3}
	if os.Getenv("DRELM_FAULT_SCALE") == "full" {
		sc = scale{cloudspaces: 10, machinesPer: 5, objectspaces: 15, records: 25}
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
	w.build(sc, image, net)
	after := os.Getenv("DRELM_FAULT_KINDS") == "all"
	p.InjectRandom(s, rate(t), faults(after))

	converged := w.rounds("apply", false)
	destroyed := w.rounds("destroy", true)
	t.Logf("seed %d: %d objects; apply converged after %d rounds, destroy after %d; %d of %d calls faulted; "+
		"%d of %d steps ended in an error", s, len(w.objects), converged, destroyed, w.faulted, w.calls, w.failedSteps, w.steps)
	if t.Failed() {
		t.Logf("replay with DRELM_FAULT_SEED=%d", s)
	}
}

func (w *run) build(sc scale, image, net int64) {
	cs, vm, store, dns := w.d.Resource("cloudspace"), w.d.Resource("machine"), w.d.Resource("objectspace"), w.d.Resource("dns_record")
	attr := func(v cty.Value, name string) string {
		a := v.GetAttr(name)
		if a.IsNull() || !a.IsKnown() {
			return "<" + name + " " + a.GoString() + ">"
		}
		if a.Type() == cty.Number {
			bf := a.AsBigFloat()
			n, _ := bf.Int(new(big.Int))
			return n.String()
		}
		return a.AsString()
	}
	for i := 0; i < sc.cloudspaces; i++ {
		c := &object{name: fmt.Sprintf("cloudspace.cs%d", i), r: cs}
		name := fmt.Sprintf("cs%d", i)
		c.config = func() (cty.Value, bool) {
			return cs.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "name": str(name),
				"private": cty.False, "external_network_id": num(net),
				"resource_limits": cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{"memory_quota": num(64),
					"vcpu_quota": num(16), "vdisk_space_quota": num(1000), "public_ip_quota": num(2), "external_network_quota": num(1)})})}), true
		}
		c.key = func(s cty.Value) string { return "cloudspace:" + attr(s, "id") }
		w.objects = append(w.objects, c)
		for j := 0; j < sc.machinesPer; j++ {
			m := &object{name: fmt.Sprintf("machine.vm%d_%d", i, j), r: vm}
			vmName, parent := fmt.Sprintf("vm%d-%d", i, j), c
			m.config = func() (cty.Value, bool) {
				if parent.state.IsNull() || parent.tainted {
					return cty.NilVal, false
				}
				return vm.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": parent.state.GetAttr("cloudspace_id"),
					"name": str(vmName), "description": str("worker"), "vcpus": num(1), "memory": num(1024), "image_id": num(image)}), true
			}
			m.key = func(s cty.Value) string { return "machine:" + attr(s, "id") }
			w.objects = append(w.objects, m)
		}
	}
	for i := 0; i < sc.objectspaces; i++ {
		o := &object{name: fmt.Sprintf("objectspace.os%d", i), r: store}
		name := fmt.Sprintf("os%d", i)
		o.config = func() (cty.Value, bool) {
			return store.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "objectspace_name": str(name)}), true
		}
		o.key = func(s cty.Value) string { return "objectspace:" + attr(s, "id") }
		w.objects = append(w.objects, o)
	}
	for i := 0; i < sc.records; i++ {
		r := &object{name: fmt.Sprintf("dns_record.r%d", i), r: dns}
		domain, value := fmt.Sprintf("host%d.example.test", i), fmt.Sprintf("10.1.0.%d", i+1)
		r.config = func() (cty.Value, bool) {
			return dns.Config(map[string]cty.Value{"customer_id": str(customer), "domain_name": str(domain), "type": str("A"),
				"value": str(value)}), true
		}
		r.key = func(s cty.Value) string {
			return fmt.Sprintf("dns:%s/%s/%s", attr(s, "domain_name"), attr(s, "type"), attr(s, "value"))
		}
		w.objects = append(w.objects, r)
	}
	for _, o := range w.objects {
		o.state = o.r.Null()
	}
}

// rounds runs refresh, plan and apply over every object until a round changes nothing and
// fails nowhere; it returns the number of rounds.
func (w *run) rounds(what string, destroy bool) int {
	order := w.objects
	if destroy {
		order = make([]*object, len(w.objects))
		for i, o := range w.objects {
			order[len(order)-1-i] = o
		}
	}
	var busy []string
	for round := 1; round <= maxRounds; round++ {
		busy = nil
		for _, o := range order {
			if w.step(o, destroy) {
				busy = append(busy, o.name)
			}
		}
		w.check(fmt.Sprintf("%s round %d", what, round))
		if w.t.Failed() {
			w.t.FailNow()
		}
		if len(busy) == 0 {
			return round
		}
	}
	w.t.Fatalf("%s: still changing after %d rounds: %s", what, maxRounds, strings.Join(busy, " "))
	return 0
}

// step refreshes, plans and applies one object as Terraform would; it reports whether anything
// was left to do (a change or an error).
func (w *run) step(o *object, destroy bool) bool {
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
	defer func() {
		if !before && t.Failed() {
			t.Logf("%s failed here; its state: %s", o.name, o.state.GoString())
		}
	}()
	o.failed = false
	failed := func(what string, diags bool) bool {
		if diags {
			w.failedSteps++
			o.failed = true
		}
		return diags
	}
	if !o.state.IsNull() {
		rr, refreshed := o.r.Refresh(o.state)
		if failed("refresh", harness.HasError(rr.Diagnostics)) {
			return true
		}
		o.state = refreshed
		if o.state.IsNull() {
			o.tainted = false
		}
	}
	if o.state.IsNull() {
		o.tainted = false // gone, or its removal went through: nothing left to replace
	}
	cfg, ready := o.config()
	switch {
	case destroy && o.state.IsNull():
		return false
	case destroy || o.tainted:
		cfg = o.r.Null()
	case !ready:
		return true
	}
	pr, planned := o.r.Plan(o.state, cfg)
	if failed("plan", harness.HasError(pr.Diagnostics)) {
		return true
	}
	if planned.RawEquals(o.state) {
		return false
	}
	if len(pr.RequiresReplace) != 0 {
		t.Errorf("%s: plan replaces it (%v) over an unchanged configuration", o.name, pr.RequiresReplace)
		return true
	}
	creating := o.state.IsNull()
	ar, state := o.r.Apply(o.state, planned, cfg)
	o.state = state
	if failed("apply", harness.HasError(ar.Diagnostics)) {
		if creating && !state.IsNull() {
			o.tainted = true
		}
		return true
	}
	if cfg.IsNull() {
		o.tainted = false
	}
	return true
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
	for _, o := range w.objects {
		if o.state.IsNull() {
			continue
		}
		k := o.key(o.state)
		if o.failed && !exists[k] {
			continue
		}
		inStates = append(inStates, k)
	}
	sort.Strings(inStates)
	if reflect.DeepEqual(held, inStates) || len(held) == 0 && len(inStates) == 0 {
		return
	}
	t.Errorf("%s: the platform holds %d objects, the states name %d\norphans: %s\nghosts: %s", when, len(held), len(inStates),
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
