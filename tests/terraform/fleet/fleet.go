// Package fleet is a configuration of many objects of the provider's resource types, sized by a
// Scale, with what Terraform does to each object in one run: refresh, plan and apply, over the
// objects in the order their references impose, one at a time or many at once.
package fleet

import (
	"context"
	"fmt"
	"math/big"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

const (
	// Customer and Location are where every object lives.
	Customer = fake.DefaultCustomer
	Location = "loc1"
)

func str(s string) cty.Value { return cty.StringVal(s) }
func num(n int64) cty.Value  { return cty.NumberIntVal(n) }

// Object is one resource of the configuration, with the state Terraform would keep for it.
type Object struct {
	Name string
	R    *harness.Resource
	// Deps are the objects its configuration refers to: Terraform applies them first and
	// destroys them after it.
	Deps []*Object
	// State is what Terraform keeps; the null object before the create and after the destroy.
	State cty.Value
	// Tainted: a create failed after the object came to be, so Terraform replaces it.
	Tainted bool
	// Failed: the last step ended in an error diagnostic; Error is its summary and detail.
	Failed bool
	Error  string
	// Settled: its last plan over a refreshed state changed nothing and nothing was applied
	// since. A later refresh that a fault ends leaves it settled: a read that failed changed
	// nothing, and under faults that never stop hardly a round of a hundred objects passes
	// without one.
	Settled bool

	config func() cty.Value
	key    func(state cty.Value) string
	labels func(state cty.Value) map[string]string
}

// Config is the object's configuration; false while an object it refers to does not exist yet.
func (o *Object) Config() (cty.Value, bool) {
	for _, d := range o.Deps {
		if d.State.IsNull() || d.Tainted {
			return cty.NilVal, false
		}
	}
	return o.config(), true
}

// Key names the platform's object that state holds, as fake.Platform.Inventory names it.
func (o *Object) Key(state cty.Value) string { return o.key(state) }

// Scale is how many objects of each kind the configuration holds. Cloudspaces, machines,
// objectspaces and DNS records always; with EveryType each machine also gets a data disk, a
// port forward and a membership of its cloudspace's anti-affinity group, each cloudspace that
// group and a connection to the next cloudspace, and each objectspace BucketsPer buckets.
type Scale struct {
	Cloudspaces, MachinesPer, Objectspaces, Records int
	EveryType                                       bool
	BucketsPer                                      int
}

// Fleet is the configuration over one driver.
type Fleet struct {
	Objects []*Object
	// Variant changes what an update can change in place (machine descriptions, cloudspace
	// names, bucket limits), so that a later round has something to apply; 0 is the first form.
	Variant int

	d      *harness.Driver
	mu     sync.Mutex
	labels map[string]string
}

// Build lays out the configuration of sc on the platform's location, image and external network.
func Build(d *harness.Driver, sc Scale, image, net int64) *Fleet {
	f := &Fleet{d: d, labels: map[string]string{}}
	cs, vm, store, dns := d.Resource("cloudspace"), d.Resource("machine"), d.Resource("objectspace"), d.Resource("dns_record")
	var disk, forward, group, member, conn, bucket *harness.Resource
	if sc.EveryType {
		disk, forward, group, member = d.Resource("disk"), d.Resource("port_forwarding"), d.Resource("antiaffinity"), d.Resource("machine_antiaffinity")
		conn, bucket = d.Resource("connected_cloudspaces"), d.Resource("objectspace_bucket")
	}
	add := func(o *Object) *Object {
		o.State = o.R.Null()
		f.Objects = append(f.Objects, o)
		return o
	}
	// idKey names an object by one attribute; idLabel labels that attribute's value.
	idKey := func(kind, a string) func(cty.Value) string {
		return func(s cty.Value) string { return kind + ":" + attr(s, a) }
	}
	var spaces []*Object
	for i := 0; i < sc.Cloudspaces; i++ {
		name := fmt.Sprintf("cs%d", i)
		c := add(&Object{Name: "cloudspace." + name, R: cs, key: idKey("cloudspace", "id")})
		c.config = func() cty.Value {
			n := name
			if f.Variant%2 == 1 {
				n += "-renamed"
			}
			return cs.Config(map[string]cty.Value{"customer_id": str(Customer), "location": str(Location), "name": str(n),
				"private": cty.False, "external_network_id": num(net),
				"resource_limits": cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{"memory_quota": num(64),
					"vcpu_quota": num(16), "vdisk_space_quota": num(1000), "public_ip_quota": num(2), "external_network_quota": num(1)})})})
		}
		c.labels = labelsOf(c, "id", "external_network_ip")
		spaces = append(spaces, c)
		csID := func() cty.Value { return c.State.GetAttr("cloudspace_id") }
		var g *Object
		if sc.EveryType {
			gid := "g" + name
			g = add(&Object{Name: "antiaffinity." + name, R: group, Deps: []*Object{c}, key: idKey("group", "id")})
			g.config = func() cty.Value {
				return group.Config(map[string]cty.Value{"customer_id": str(Customer), "cloudspace_id": csID(),
					"group_id": str(gid), "spread": num(1)})
			}
		}
		for j := 0; j < sc.MachinesPer; j++ {
			vmName := fmt.Sprintf("vm%d-%d", i, j)
			m := add(&Object{Name: fmt.Sprintf("machine.vm%d_%d", i, j), R: vm, Deps: []*Object{c}, key: idKey("machine", "id")})
			m.config = func() cty.Value {
				desc := "worker"
				if f.Variant%2 == 1 {
					desc = "worker, changed"
				}
				return vm.Config(map[string]cty.Value{"customer_id": str(Customer), "cloudspace_id": csID(),
					"name": str(vmName), "description": str(desc), "vcpus": num(1), "memory": num(1024), "image_id": num(image)})
			}
			m.labels = labelsOf(m, "id")
			if !sc.EveryType {
				continue
			}
			vmID := func() cty.Value { return m.State.GetAttr("vm_id") }
			dk := add(&Object{Name: fmt.Sprintf("disk.d%d_%d", i, j), R: disk, Deps: []*Object{m}, key: idKey("disk", "id")})
			dk.config = func() cty.Value {
				return disk.Config(map[string]cty.Value{"customer_id": str(Customer), "location": str(Location), "vm_id": vmID(),
					"disk_name": str("data-" + vmName), "description": str("data"), "size": num(20), "type": str("DATA")})
			}
			dk.labels = labelsOf(dk, "disk_id")
			port := int64(2200 + j)
			pf := add(&Object{Name: fmt.Sprintf("port_forwarding.pf%d_%d", i, j), R: forward, Deps: []*Object{c, m},
				key: idKey("forward", "portforward_id")})
			pf.config = func() cty.Value {
				return forward.Config(map[string]cty.Value{"customer_id": str(Customer), "cloudspace_id": csID(), "vm_id": vmID(),
					"protocol": str("tcp"), "local_port": num(22), "public_port": num(port)})
			}
			pf.labels = labelsOf(pf, "portforward_id")
			mb := add(&Object{Name: fmt.Sprintf("machine_antiaffinity.m%d_%d", i, j), R: member, Deps: []*Object{c, g, m},
				key: idKey("member", "id")})
			mb.config = func() cty.Value {
				return member.Config(map[string]cty.Value{"customer_id": str(Customer), "cloudspace_id": csID(),
					"group_id": g.State.GetAttr("group_id"), "vm_id": vmID()})
			}
		}
	}
	if sc.EveryType {
		for i := 0; i+1 < len(spaces); i++ {
			local, remote := spaces[i], spaces[i+1]
			cc := add(&Object{Name: fmt.Sprintf("connected_cloudspaces.c%d", i), R: conn, Deps: []*Object{local, remote},
				key: idKey("connection", "id")})
			cc.config = func() cty.Value {
				return conn.Config(map[string]cty.Value{"customer_id": str(Customer),
					"cloudspace_id": local.State.GetAttr("cloudspace_id"), "connected_cloudspace_id": remote.State.GetAttr("cloudspace_id"),
					"local_cloudspace_ip": str("10.0.0.1"), "remote_cloudspace_ip": str("10.0.0.2")})
			}
		}
	}
	for i := 0; i < sc.Objectspaces; i++ {
		name := fmt.Sprintf("os%d", i)
		o := add(&Object{Name: "objectspace." + name, R: store, key: idKey("objectspace", "id")})
		o.config = func() cty.Value {
			return store.Config(map[string]cty.Value{"customer_id": str(Customer), "location": str(Location), "objectspace_name": str(name)})
		}
		o.labels = labelsOf(o, "id")
		for j := 0; sc.EveryType && j < sc.BucketsPer; j++ {
			bname := fmt.Sprintf("b%d", j)
			b := add(&Object{Name: fmt.Sprintf("objectspace_bucket.%s_%s", name, bname), R: bucket, Deps: []*Object{o},
				key: idKey("bucket", "name")})
			b.config = func() cty.Value {
				return bucket.Config(map[string]cty.Value{"customer_id": str(Customer), "objectspace_id": o.State.GetAttr("objectspace_id"),
					"name": str(bname), "limit": num(int64(2000 + 100*(f.Variant%2)))})
			}
		}
	}
	for i := 0; i < sc.Records; i++ {
		domain, value := fmt.Sprintf("host%d.example.test", i), fmt.Sprintf("10.1.%d.%d", i/250, i%250+1)
		r := add(&Object{Name: fmt.Sprintf("dns_record.r%d", i), R: dns})
		r.config = func() cty.Value {
			return dns.Config(map[string]cty.Value{"customer_id": str(Customer), "domain_name": str(domain), "type": str("A"),
				"value": str(value)})
		}
		r.key = func(s cty.Value) string {
			return fmt.Sprintf("dns:%s/%s/%s", attr(s, "domain_name"), attr(s, "type"), attr(s, "value"))
		}
	}
	if sc.EveryType && sc.Cloudspaces > 1 && sc.MachinesPer > 0 && sc.Objectspaces > 0 && sc.BucketsPer > 0 && sc.Records > 0 {
		made := map[string]bool{}
		for _, o := range f.Objects {
			made[o.R.Name] = true
		}
		for ty := range d.Schema.ResourceSchemas {
			if !made[ty] {
				d.T.Errorf("a fleet of every type makes no %s: add it to Build in tests/terraform/fleet/fleet.go, "+
					"and its objects to fake.Platform.Inventory (tests/terraform/fake/inventory.go)", ty)
			}
		}
	}
	return f
}

// labelsOf labels the platform identifiers a state holds with the object's name: those of the
// attributes named, and of every "disk_id" in its nested blocks (a machine's boot disk).
func labelsOf(o *Object, attrs ...string) func(cty.Value) map[string]string {
	return func(s cty.Value) map[string]string {
		out := map[string]string{}
		for _, a := range attrs {
			if v := attr(s, a); v != "" && v[0] != '<' {
				out[v] = o.Name
			}
		}
		for name, ty := range s.Type().AttributeTypes() {
			v := s.GetAttr(name)
			if !ty.IsListType() || !ty.ElementType().IsObjectType() || !ty.ElementType().HasAttribute("disk_id") ||
				v.IsNull() || !v.IsKnown() {
				continue
			}
			for i, e := range v.AsValueSlice() {
				if id := attr(e, "disk_id"); id != "" && id[0] != '<' {
					out[id] = fmt.Sprintf("%s.%s[%d]", o.Name, name, i)
				}
			}
		}
		return out
	}
}

// attr is a string or whole-number attribute as text, or "<name value>" when null or unknown.
func attr(v cty.Value, name string) string {
	a := v.GetAttr(name)
	if a.IsNull() || !a.IsKnown() {
		return "<" + name + " " + a.GoString() + ">"
	}
	if a.Type() == cty.Number {
		n, _ := a.AsBigFloat().Int(new(big.Int))
		return n.String()
	}
	return a.AsString()
}

// Labels maps every platform identifier that a state of the fleet held to the name of its
// object, for fake.Platform.CallsPerObject.
func (f *Fleet) Labels() map[string]string {
	f.mu.Lock()
	defer f.mu.Unlock()
	out := make(map[string]string, len(f.labels))
	for k, v := range f.labels {
		out[k] = v
	}
	return out
}

func (f *Fleet) remember(o *Object, s cty.Value) {
	if o.labels == nil || s.IsNull() {
		return
	}
	f.mu.Lock()
	defer f.mu.Unlock()
	for k, v := range o.labels(s) {
		f.labels[k] = v
	}
}

// Step refreshes, plans and applies one object as Terraform would; it reports whether anything
// was left to do (a change, or an error on an object not settled). An error diagnostic sets
// o.Failed.
func (f *Fleet) Step(o *Object, destroy bool) bool {
	t := f.d.T
	o.Failed, o.Error = false, ""
	failed := func(diags []*tfplugin5.Diagnostic) bool {
		for _, d := range diags {
			if d.Severity == tfplugin5.Diagnostic_ERROR {
				o.Failed, o.Error = true, d.Summary+": "+d.Detail
				return true
			}
		}
		return false
	}
	if !o.State.IsNull() {
		rr, refreshed := o.R.Refresh(o.State)
		if failed(rr.Diagnostics) {
			return !o.Settled
		}
		o.State = refreshed
		f.remember(o, refreshed)
	}
	if o.State.IsNull() {
		o.Tainted = false // gone, or its removal went through: nothing left to replace
	}
	// A destroy needs no configuration, and the objects it would refer to may be gone already.
	cfg, ready := o.R.Null(), true
	if !destroy {
		cfg, ready = o.Config()
	}
	switch {
	case destroy && o.State.IsNull():
		o.Settled = true
		return false
	case destroy || o.Tainted:
		cfg = o.R.Null()
	case !ready:
		o.Settled = false
		return true
	}
	o.Settled = false
	pr, planned := o.R.Plan(o.State, cfg)
	if failed(pr.Diagnostics) {
		return true
	}
	if planned.RawEquals(o.State) {
		o.Settled = true
		return false
	}
	if len(pr.RequiresReplace) != 0 {
		t.Errorf("%s: plan replaces it (%v) over an unchanged configuration", o.Name, pr.RequiresReplace)
		return true
	}
	creating := o.State.IsNull()
	ar, state := o.R.Apply(o.State, planned, cfg)
	o.State = state
	f.remember(o, state)
	if failed(ar.Diagnostics) {
		if creating && !state.IsNull() {
			o.Tainted = true
		}
		if creating && state.IsNull() {
			f.adopt(o)
		}
		return true
	}
	if cfg.IsNull() {
		o.Tainted = false
	}
	return true
}

// adopt does what a user does after a create whose lost answer left an object nothing proves it
// made: it runs the import command the error gives. The objects of a fleet carry names of their
// own, so at most one object matches. An import that a fault ends is run again, a bounded number
// of times.
func (f *Fleet) adopt(o *Object) {
	t := f.d.T
	ids := o.R.ImportIDs(o.Error)
	if len(ids) == 0 {
		return
	}
	if len(ids) > 1 {
		t.Errorf("%s: %d objects match its create, want at most its own: %s", o.Name, len(ids), o.Error)
	}
	for try := 0; try < 10; try++ {
		diags, state := o.R.Import(ids[0])
		if !harness.HasError(diags) {
			o.State = state
			f.remember(o, state)
			return
		}
	}
	t.Errorf("%s: the import of %s, which its create names, failed ten times", o.Name, ids[0])
}

// Walk runs step over every object as Terraform walks its graph: an object once the objects it
// refers to are done (in reverse for a destroy: once every object referring to it is done), at
// most parallelism at once. It returns the names of the objects whose step reported work left.
func (f *Fleet) Walk(parallelism int, destroy bool, step func(o *Object) bool) []string {
	waitFor := map[*Object][]*Object{}
	for _, o := range f.Objects {
		for _, d := range o.Deps {
			if destroy {
				waitFor[d] = append(waitFor[d], o)
			} else {
				waitFor[o] = append(waitFor[o], d)
			}
		}
	}
	done := map[*Object]chan struct{}{}
	for _, o := range f.Objects {
		done[o] = make(chan struct{})
	}
	slots := make(chan struct{}, parallelism)
	var mu sync.Mutex
	var busy []string
	var wg sync.WaitGroup
	for _, o := range f.Objects {
		wg.Add(1)
		go func(o *Object) {
			defer wg.Done()
			defer close(done[o])
			for _, w := range waitFor[o] {
				<-done[w]
			}
			slots <- struct{}{}
			defer func() { <-slots }()
			if step(o) {
				mu.Lock()
				busy = append(busy, o.Name)
				mu.Unlock()
			}
		}(o)
	}
	wg.Wait()
	return busy
}

// Start runs a platform holding the location with the image and the external network a fleet
// is built on, and a provider configured for it.
func Start(t *testing.T, opts harness.Options) (d *harness.Driver, image, net int64) {
	t.Helper()
	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: Location})
	image = p.AddImage(Location, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	net = p.AddExternalNetwork(Location, fake.ExternalNetwork{Name: "public"})
	return harness.Drive(t, p, opts), image, net
}

// Stop ends the provider as Terraform does, through the controller, and fails the test unless
// it exits with status 0: a clean exit is where a sanitized build reports what it leaked, as a
// failing status and its report on standard error (which the harness prints on failure).
func Stop(t *testing.T, d *harness.Driver) {
	t.Helper()
	_ = d.Provider.Shutdown(context.Background()) // the connection may close before the answer
	if !d.Provider.WaitExited(time.Minute) {
		t.Fatal("the provider did not exit after Shutdown")
	}
	if code := d.Provider.ExitCode(); code != 0 {
		t.Errorf("the provider exited with status %d after Shutdown", code)
	}
}
