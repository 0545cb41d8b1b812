package faults

import (
	"context"
	"encoding/json"
	"fmt"
	"net/http"
	"net/url"
	"os"
	"os/exec"
	"reflect"
	"strconv"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

// A create whose answer is lost or late after the platform carried it out must not leave an
// object Terraform does not know: the provider looks for what it asked for. Where one read
// proves the object is the one the create made (the configuration names it, and it was not
// there before), it carries on with it; otherwise it fails naming each object that matches
// with the command that imports it, and keeps nothing. A create the platform refused, or one
// that never took effect, still fails with nothing kept. An object that existed before the
// create, or that another client made meanwhile, is never taken for the one it made. A create
// that succeeds looks for nothing.

// createTarget is one resource type whose create is faulted.
type createTarget struct {
	kind     string
	createOp string
	lookupOp string // the call that looks for the object after a lost answer
	// settles: the configuration names the object, so one read before the create and one after
	// a lost answer tell whether the create made it.
	settles bool
	config  func(w fake.Surroundings) map[string]cty.Value
	// namesake makes, outside Terraform, an object that carries everything the configuration
	// asks for, and returns its identifier.
	namesake func(t *testing.T, p *fake.Platform, w fake.Surroundings) string
}

// made runs one create operation of DefaultCustomer in-process and returns the key of its answer.
func made(t *testing.T, p *fake.Platform, path string, q url.Values, body any, key string) string {
	t.Helper()
	var out map[string]any
	p.DoJSON(t, http.MethodPost, "/customers/"+customer+path+"?"+q.Encode(), body, &out)
	if key == "" {
		return ""
	}
	return fmt.Sprint(out[key])
}

const createLoc = "loc1"

func createTargets() []createTarget {
	return []createTarget{
		{kind: "cloudspace", createOp: "createCloudspace", lookupOp: "listCloudspaces", config: func(w fake.Surroundings) map[string]cty.Value {
			return map[string]cty.Value{"customer_id": str(customer), "location": str(createLoc), "name": str("made"),
				"private": cty.False, "external_network_id": num(w.Network), "resource_limits": cty.ListVal([]cty.Value{cty.ObjectVal(
					map[string]cty.Value{"memory_quota": num(64), "vcpu_quota": num(16), "vdisk_space_quota": num(1000),
						"public_ip_quota": num(2), "external_network_quota": num(0)})})} // the create cannot send that quota
		}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
			return p.SeedCloudspace(t, createLoc, "made", w.Network)
		}},
		{kind: "machine", createOp: "createVirtualMachine", lookupOp: "listCloudspaceVirtualMachines", config: func(w fake.Surroundings) map[string]cty.Value {
			return map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.Cloudspace), "name": str("made"),
				"description": str("worker"), "vcpus": num(1), "memory": num(1024), "image_id": num(w.Image)}
		}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
			return made(t, p, "/cloudspaces/"+w.Cloudspace+"/vms", url.Values{"name": {"made"}, "description": {"worker"},
				"vcpus": {"1"}, "memory": {"1024"}, "image_id": {fmt.Sprint(w.Image)}, "disk_size": {"0"}}, nil, "vm_id")
		}},
		{kind: "disk", createOp: "createDisk", lookupOp: "listDisks", config: func(w fake.Surroundings) map[string]cty.Value {
			return map[string]cty.Value{"customer_id": str(customer), "location": str(createLoc), "disk_name": str("made"),
				"description": str("data"), "size": num(20), "type": str("DATA"), "vm_id": num(0)}
		}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
			return made(t, p, "/locations/"+createLoc+"/disks", url.Values{"disk_name": {"made"}, "description": {"data"},
				"disk_size": {"20"}, "disk_type": {"DATA"}, "vm_id": {"0"}}, nil, "disk_id")
		}},
		{kind: "objectspace", createOp: "createObjectspace", lookupOp: "listObjectspaces", config: func(w fake.Surroundings) map[string]cty.Value {
			return map[string]cty.Value{"customer_id": str(customer), "location": str(createLoc), "objectspace_name": str("made")}
		}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
			return p.SeedObjectspace(t, createLoc, "made")
		}},
		{kind: "port_forwarding", createOp: "createPortforward", lookupOp: "listPortforwards", config: func(w fake.Surroundings) map[string]cty.Value {
			return map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.Cloudspace), "protocol": str("tcp"),
				"local_port": num(22), "public_port": num(2222), "vm_id": num(w.Machine)}
		}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
			return made(t, p, "/cloudspaces/"+w.Cloudspace+"/portforwards", url.Values{"protocol": {"tcp"}, "local_port": {"22"},
				"public_port": {"2222"}, "vm_id": {fmt.Sprint(w.Machine)}}, nil, "portforward_id")
		}},
		{kind: "antiaffinity", createOp: "addCloudspaceAntiAffinityGroup", lookupOp: "getCloudspaceAntiAffinityGroup", settles: true,
			config: func(w fake.Surroundings) map[string]cty.Value {
				return map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.Cloudspace), "group_id": str("made"), "spread": num(2)}
			}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
				made(t, p, "/cloudspaces/"+w.Cloudspace+"/anti-affinity-groups", url.Values{"group_id": {"made"}, "spread": {"2"}}, nil, "")
				return "made"
			}},
		{kind: "machine_antiaffinity", createOp: "addVirtualMachineAntiAffinityGroups", lookupOp: "getVirtualMachineAntiAffinityGroups",
			settles: true, config: func(w fake.Surroundings) map[string]cty.Value {
				return map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.Cloudspace), "group_id": str("apart"), "vm_id": num(w.Machine)}
			}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
				made(t, p, "/cloudspaces/"+w.Cloudspace+"/anti-affinity-groups/apart/vms", url.Values{"vm_id": {fmt.Sprint(w.Machine)}}, nil, "")
				return fmt.Sprint(w.Machine)
			}},
		{kind: "connected_cloudspaces", createOp: "addRemoteCloudspace", lookupOp: "getRemoteCloudspaceConnectionStatus", settles: true,
			config: func(w fake.Surroundings) map[string]cty.Value {
				return map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.Cloudspace), "connected_cloudspace_id": str(w.Other),
					"local_cloudspace_ip": str("10.0.0.1"), "remote_cloudspace_ip": str("10.1.0.1")}
			}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
				made(t, p, "/cloudspaces/"+w.Cloudspace+"/connected-cloudspaces", url.Values{"connected_cloudspace_id": {w.Other},
					"local_cloudspace_ip": {"10.0.0.1"}, "remote_cloudspace_ip": {"10.1.0.1"}}, nil, "")
				return w.Other
			}},
		{kind: "objectspace_bucket", createOp: "createBucket", lookupOp: "getBucket", settles: true, config: func(w fake.Surroundings) map[string]cty.Value {
			return map[string]cty.Value{"customer_id": str(customer), "objectspace_id": str(w.Objectspace), "name": str("made"), "limit": num(100)}
		}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
			p.SeedBucket(t, w.Objectspace, "made", 100)
			return "made"
		}},
		{kind: "dns_record", createOp: "addCustomerDnsRecord", lookupOp: "getCustomerDnsRecords", config: func(w fake.Surroundings) map[string]cty.Value {
			return map[string]cty.Value{"customer_id": str(customer), "domain_name": str("made.example.test"), "type": str("A"),
				"value": str("10.9.0.1")}
		}, namesake: func(t *testing.T, p *fake.Platform, w fake.Surroundings) string {
			p.SeedDNSRecord(t, "made.example.test", "A", url.Values{"value": {"10.9.0.1"}})
			return customer
		}},
	}
}

// createFault is what the platform does to the create call, and what the provider must make of it.
type createFault struct {
	name  string
	fault fake.Fault
	// made: the platform carried the create out; the state must hold the object.
	made bool
	// lookupFails: the lookup after the lost answer is refused too.
	lookupFails bool
	// looks: the provider looks for the object (the outcome was open).
	looks bool
}

const (
	// The provider's bound on one call, in seconds, and a delay beyond it; the bound leaves room
	// for a loaded machine, where a call that times out before it arrives tells nothing.
	createAPITimeout = 4
	createLate       = 6 * time.Second
)

var createFaults = []createFault{
	{name: "answer cut off", fault: fake.Fault{Cut: true}, made: true, looks: true},
	{name: "dropped after it took effect", fault: fake.Fault{Drop: true, TakeEffect: true}, made: true, looks: true},
	{name: "answered after the timeout", fault: fake.Fault{Delay: createLate, TakeEffect: true}, made: true, looks: true},
	{name: "dropped before it took effect", fault: fake.Fault{Drop: true}, looks: true},
	{name: "success with a broken body, nothing done", fault: fake.Fault{Status: http.StatusOK, Body: `{"`}, looks: true},
	{name: "refused with 500", fault: fake.Fault{Status: http.StatusInternalServerError, Body: `{"message":"internal error","status":500}`}},
	{name: "refused with 409", fault: fake.Fault{Status: http.StatusConflict, Body: `{"message":"busy","status":409}`}},
	{name: "dropped after it took effect, then the lookup refused", fault: fake.Fault{Drop: true, TakeEffect: true}, made: true,
		looks: true, lookupFails: true},
}

func TestCreateWithLostAnswerKeepsWhatItMade(t *testing.T) {
	for _, tg := range createTargets() {
		tg := tg
		t.Run(tg.kind, func(t *testing.T) {
			t.Parallel()
			for _, f := range createFaults {
				t.Run(f.name, func(t *testing.T) { runCreateFault(t, tg, f) })
			}
		})
	}
}

func newCreateWorld(t *testing.T) (*harness.Driver, fake.Surroundings) {
	p := fake.Start(t)
	w := p.SeedSurroundings(t, createLoc, "apart")
	d := harness.Drive(t, p, harness.Options{
		ProviderConfig: map[string]cty.Value{"client_api_timeout": num(createAPITimeout)},
		CallTimeout:    time.Minute})
	return d, w
}

func runCreateFault(t *testing.T, tg createTarget, f createFault) {
	d, w := newCreateWorld(t)
	p, r := d.Platform, d.Resource(tg.kind)
	fault := f.fault
	fault.Op = tg.createOp
	p.Inject(fault)
	if f.lookupFails {
		// From the lookup after the create on: a read before it tells what existed.
		nth := 1
		if tg.settles {
			nth = 2
		}
		p.Inject(fake.Fault{Op: tg.lookupOp, Nth: nth, Times: -1, Status: http.StatusInternalServerError,
			Body: `{"message":"internal error","status":500}`})
	}
	cfg := r.Config(tg.config(w))
	_, planned := r.Plan(r.Null(), cfg)
	creates := p.CallCount(tg.createOp)
	ar, state := r.Apply(r.Null(), planned, cfg)

	if n := p.CallCount(tg.createOp) - creates; n != 1 {
		t.Errorf("%d create calls, want 1: a create whose outcome is open is never sent again", n)
	}
	// A record has no identifier to read before its create: a conflict sends one look, to name
	// the record where it exists already.
	looks := f.looks || tg.kind == "dns_record" && f.fault.Status == http.StatusConflict
	if looked := lookedAfterCreate(p, tg); looked != looks {
		t.Errorf("looked for the object with %s: %v, want %v", tg.lookupOp, looked, looks)
	}
	switch {
	case f.made && !f.lookupFails && !tg.settles:
		// The platform holds the object and nothing proves the create made it: the error names
		// it with its import command, and the import brings it under management.
		msg := harness.OneError(t, "apply", ar.Diagnostics)
		ids := p.Inventory(customer)
		want := fmt.Sprintf("to manage one, import it: terraform import '%s%s.<name>' ", harness.ResourcePrefix, tg.kind)
		if !strings.Contains(msg, want) {
			t.Fatalf("error %q\ndoes not name the object with %q", msg, want)
		}
		if !state.IsNull() {
			t.Errorf("state %s: an object nothing proves the create made was taken", state.GoString())
		}
		id := r.ImportIDs(msg)[0]
		diags, imported := r.Import(id)
		harness.NoErrors(t, "import "+id, diags)
		// What no answer reports comes from the configuration, in place, as after any import.
		r.RefreshPlansNothing(r.Update(imported, cfg), cfg)
		if got := p.Inventory(customer); !reflect.DeepEqual(got, ids) {
			t.Errorf("the platform holds %v after the import, want %v", got, ids)
		}
	case f.made && !f.lookupFails:
		harness.NoErrors(t, "apply", ar.Diagnostics)
		if state.IsNull() {
			t.Fatalf("the platform made the %s, the state holds nothing", tg.kind)
		}
		// The state names the object the platform holds: a refresh finds it and plans nothing.
		r.RefreshPlansNothing(state, cfg)
	case f.lookupFails:
		msg := harness.OneError(t, "apply", ar.Diagnostics)
		if !strings.Contains(msg, "cannot tell whether") {
			t.Errorf("error %q does not say the outcome is unknown", msg)
		}
		if tg.settles == state.IsNull() {
			t.Errorf("state after a lookup that failed: %s; want it kept exactly where a read settles it (%v)",
				state.GoString(), tg.settles)
		}
	default:
		// Nothing was made: the create's own error, naming nothing to import.
		if msg := harness.OneError(t, "apply", ar.Diagnostics); strings.Contains(msg, "terraform import") {
			t.Errorf("nothing was made, the error names something to import: %q", msg)
		}
		if !state.IsNull() {
			t.Errorf("nothing was made, the state holds %s", state.GoString())
		}
	}
}

// lookedAfterCreate tells whether the provider looked for the object after its create call.
func lookedAfterCreate(p *fake.Platform, tg createTarget) bool {
	creates := p.Calls(tg.createOp)
	if len(creates) == 0 {
		return false
	}
	for _, c := range p.Calls(tg.lookupOp) {
		if c.Seq > creates[len(creates)-1].Seq {
			return true
		}
	}
	return false
}

// After a lost answer beside a namesake that existed before, nothing the list reports tells the
// two apart: the create takes neither and names both, each with its import command.
func TestCreateWithLostAnswerBesideANamesakeNamesBoth(t *testing.T) {
	d, w := newCreateWorld(t)
	p, r := d.Platform, d.Resource("machine")
	tg := createTargets()[1]
	namesake := tg.namesake(t, p, w)
	p.Inject(fake.Fault{Op: "createVirtualMachine", Cut: true})
	diags, state := r.Change(r.Null(), r.Config(tg.config(w)))
	msg := harness.OneError(t, "apply", diags)
	if !state.IsNull() {
		t.Errorf("state %s: a machine nothing proves the create made was taken", state.GoString())
	}
	var rows struct {
		Result []struct {
			Name string `json:"name"`
			ID   int64  `json:"vm_id"`
		} `json:"result"`
	}
	p.DoJSON(t, http.MethodGet, fmt.Sprintf("/customers/%s/cloudspaces/%s/vms", customer, w.Cloudspace), nil, &rows)
	named := 0
	for _, vm := range rows.Result {
		if vm.Name != "made" {
			continue
		}
		named++
		cmd := fmt.Sprintf("terraform import '%smachine.<name>' %s", harness.ResourcePrefix, importForm(t, "machine", w, fmt.Sprint(vm.ID)))
		if !strings.Contains(msg, cmd) {
			t.Errorf("error %q\ndoes not name machine %d (namesake %s) with %q", msg, vm.ID, namesake, cmd)
		}
	}
	if named != 2 {
		t.Errorf("the cloudspace holds %d machines named as configured, want the namesake and the one made", named)
	}
}

// Another client makes an object that matches the create while its request is on the way, and
// the create, dropped before it took effect, made nothing: the other client's object is never
// taken, and the error names it.
func TestCreateRacedByAnotherClientTakesNothing(t *testing.T) {
	eachListedTarget(t, func(t *testing.T, tg createTarget, d *harness.Driver, w fake.Surroundings) {
		p, r := d.Platform, d.Resource(tg.kind)
		hold := fake.NewHold()
		defer hold.Release()
		p.Inject(fake.Fault{Op: tg.createOp, Drop: true, Hold: hold})
		cfg := r.Config(tg.config(w))
		_, planned := r.Plan(r.Null(), cfg)
		other := make(chan string, 1)
		go func() {
			select {
			case <-hold.Arrived():
				other <- tg.namesake(t, p, w)
			case <-time.After(time.Minute):
				other <- ""
			}
			hold.Release()
		}()
		ar, state := r.Apply(r.Null(), planned, cfg)
		id := <-other
		if id == "" {
			t.Fatal("the create never reached the platform")
		}
		msg := harness.OneError(t, "apply", ar.Diagnostics)
		if !state.IsNull() {
			t.Errorf("state %s: the other client's %s %s was taken", state.GoString(), tg.kind, id)
		}
		want := fmt.Sprintf("terraform import '%s%s.<name>' %s", harness.ResourcePrefix, tg.kind, importForm(t, tg.kind, w, id))
		if !strings.Contains(msg, want) {
			t.Errorf("error %q\ndoes not name the other client's object with %q", msg, want)
		}
	})
}

// eachListedTarget runs f in parallel for each type whose lost answer no read settles, each in
// a world of its own.
func eachListedTarget(t *testing.T, f func(t *testing.T, tg createTarget, d *harness.Driver, w fake.Surroundings)) {
	for _, tg := range createTargets() {
		tg := tg
		if tg.settles {
			continue
		}
		t.Run(tg.kind, func(t *testing.T) {
			t.Parallel()
			d, w := newCreateWorld(t)
			f(t, tg, d, w)
		})
	}
}

// A create that succeeds looks for nothing, however many objects its place holds: its calls are
// the create and the reads that follow it, never a list of what is there.
func TestCreateIntoAFullPlaceListsNothing(t *testing.T) {
	const held = 40
	eachListedTarget(t, func(t *testing.T, tg createTarget, d *harness.Driver, w fake.Surroundings) {
		p, r := d.Platform, d.Resource(tg.kind)
		for i := 0; i < held; i++ {
			name := fmt.Sprint("held", i)
			p.SeedMachine(t, w.Cloudspace, name, w.Image)
			p.SeedDisk(t, createLoc, name, 10, 0)
			p.SeedDNSRecord(t, name+".example.test", "A", url.Values{"value": {"10.9.0.1"}})
		}
		cfg := r.Config(tg.config(w))
		_, planned := r.Plan(r.Null(), cfg)
		p.ResetCalls()
		ar, state := r.Apply(r.Null(), planned, cfg)
		harness.NoErrors(t, "apply", ar.Diagnostics)
		if state.IsNull() {
			t.Fatal("the create left no state")
		}
		creates := p.Calls(tg.createOp)
		if len(creates) != 1 {
			t.Fatalf("%d create calls, want 1", len(creates))
		}
		for _, c := range p.Calls(tg.lookupOp) {
			// The record's own read after its create finds it by walking the list; nothing
			// before the create may look.
			if tg.kind != "dns_record" || c.Seq < creates[0].Seq {
				t.Errorf("a create that succeeded listed what its place holds: %s", c.String())
			}
		}
	})
}

// importForm is the import identifier of a namesake whose identifier is id, by the format its
// type declares: its other parts are the configuration's values.
func importForm(t *testing.T, kind string, w fake.Surroundings, id string) string {
	t.Helper()
	var cfg map[string]cty.Value
	for _, tg := range createTargets() {
		if tg.kind == kind {
			cfg = tg.config(w)
		}
	}
	return harness.ImportID(harness.ImportFormat(t, kind), func(p harness.ImportPart) string {
		v, ok := cfg[p.Key]
		switch {
		case p.Kind == "id":
			return id
		case !ok:
			t.Fatalf("the %s configuration has no %s for its import identifier", kind, p.Key)
		case v.Type() == cty.Number:
			return v.AsBigFloat().Text('f', -1)
		}
		return v.AsString()
	})
}

// An object made outside Terraform that carries everything a create asks for is never taken
// for the one the create made: beside a create dropped before it took effect, every type fails
// naming the namesake and the command that imports it, stores nothing and leaves the namesake
// untouched.
func TestCreateBesideANamesakeTakesNothing(t *testing.T) {
	for _, tg := range createTargets() {
		tg := tg
		t.Run(tg.kind, func(t *testing.T) {
			t.Parallel()
			d, w := newCreateWorld(t)
			p, r := d.Platform, d.Resource(tg.kind)
			namesake := tg.namesake(t, p, w)
			held := p.Inventory(customer)
			p.Inject(fake.Fault{Op: tg.createOp, Drop: true})
			cfg := r.Config(tg.config(w))
			_, planned := r.Plan(r.Null(), cfg)
			p.ResetCalls()
			ar, state := r.Apply(r.Null(), planned, cfg)

			msg := harness.OneError(t, "apply", ar.Diagnostics)
			want := fmt.Sprintf("to manage %s, import it: terraform import '%s%s.<name>' %s", map[bool]string{true: "it", false: "one"}[tg.settles],
				harness.ResourcePrefix, tg.kind, importForm(t, tg.kind, w, namesake))
			if !strings.Contains(msg, want) {
				t.Errorf("error %q\ndoes not end in %q", msg, want)
			}
			if !state.IsNull() {
				t.Errorf("state %s: the namesake %s was taken", state.GoString(), namesake)
			}
			// The create is sent all the same: the platform, not the namesake, says whether it
			// takes it.
			if n := len(p.Calls(tg.createOp)); n != 1 {
				t.Errorf("%d create calls, want 1", n)
			}
			for _, c := range p.Calls() {
				if c.Op != tg.createOp && c.Method != http.MethodGet {
					t.Errorf("a call that changes the platform: %s", c.String())
				}
			}
			if got := p.Inventory(customer); !reflect.DeepEqual(got, held) {
				t.Errorf("the platform holds %v, want what it held before: %v", got, held)
			}
		})
	}
}

// newObjects is what after holds that before did not: the identifiers of the objects of a
// resource type (kind), from the platform's inventories.
func newObjects(before, after []string, kind string) []string {
	if kind == "port_forwarding" {
		kind = "forward"
	}
	held := map[string]bool{}
	for _, in := range before {
		held[in] = true
	}
	var out []string
	for _, in := range after {
		if !held[in] && strings.HasPrefix(in, kind+":") {
			out = append(out, strings.TrimPrefix(in, kind+":"))
		}
	}
	return out
}

// An error answer that holds a byte that is not UTF-8 after a create that succeeded (the disk's
// read, the machine's look at its cloudspace): the error
// reaches Terraform (the byte as U+FFFD) and the state keeps the object the create made,
// instead of the whole answer being refused and the object lost.
func TestErrorAnswerNotUTF8AfterACreateKeepsTheObject(t *testing.T) {
	for _, c := range []struct{ kind, readOp string }{{"disk", "getDiskInfo"}, {"machine", "getCloudspaceInfo"}} {
		c := c
		t.Run(c.kind, func(t *testing.T) {
			t.Parallel()
			d, w := newCreateWorld(t)
			p, r := d.Platform, d.Resource(c.kind)
			var tg createTarget
			for _, each := range createTargets() {
				if each.kind == c.kind {
					tg = each
				}
			}
			before := p.Inventory(customer)
			cfg := r.Config(tg.config(w))
			_, planned := r.Plan(r.Null(), cfg)
			p.Inject(fake.Fault{Op: c.readOp, Times: -1, Status: http.StatusInternalServerError,
				ContentType: "text/plain", Body: "backend overloaded, r\xe9essayez"})
			ar, state := r.Apply(r.Null(), planned, cfg)
			msg := harness.OneError(t, "apply", ar.Diagnostics)
			if !strings.Contains(msg, "backend overloaded, r\uFFFDessayez") {
				t.Errorf("error %q does not show the answer's text", msg)
			}
			made := newObjects(before, p.Inventory(customer), c.kind)
			if len(made) != 1 {
				t.Fatalf("the platform made %v, want one %s", made, c.kind)
			}
			if state.IsNull() || state.GetAttr("id").AsString() != made[0] {
				t.Errorf("state %s does not keep %s %s", state.GoString(), c.kind, made[0])
			}
		})
	}
}

// A gateway answers a create with 502 and a long page after the platform made the object: the
// error names the object with its import command whatever the page holds.
func TestLostCreateBehindALongGatewayPageNamesTheObject(t *testing.T) {
	page := "<html><head><style>" + strings.Repeat("body{margin:0;font-family:sans-serif} ", 540) +
		"</style></head><body>502 Bad Gateway</body></html>"
	eachListedTarget(t, func(t *testing.T, tg createTarget, d *harness.Driver, w fake.Surroundings) {
		p, r := d.Platform, d.Resource(tg.kind)
		before := p.Inventory(customer)
		p.Inject(fake.Fault{Op: tg.createOp, Status: http.StatusBadGateway, ContentType: "text/html", Body: page,
			TakeEffect: true})
		diags, state := r.Change(r.Null(), r.Config(tg.config(w)))
		msg := harness.OneError(t, "apply", diags)
		if !state.IsNull() {
			t.Errorf("state %s: an object nothing proves the create made was taken", state.GoString())
		}
		id := customer // a DNS record is named by its customer
		if made := newObjects(before, p.Inventory(customer), tg.kind); tg.kind != "dns_record" {
			if len(made) != 1 {
				t.Fatalf("the platform made %v, want one %s", made, tg.kind)
			}
			id = made[0]
		}
		want := fmt.Sprintf("terraform import '%s%s.<name>' %s", harness.ResourcePrefix, tg.kind, importForm(t, tg.kind, w, id))
		if !strings.Contains(msg, want) {
			t.Errorf("error %q\ndoes not name the object with %q", msg, want)
		}
		if !strings.Contains(msg, "502 Bad Gateway") || !strings.Contains(msg, "more bytes left out]") {
			t.Errorf("error %q does not quote the gateway's answer, cut", msg)
		}
	})
}

// Ten namesakes that earlier lost creates left, listed before the one this create makes: the
// error names the new one, the newest, with its import command.
func TestLostCreateAmongNamesakesNamesTheNewOne(t *testing.T) {
	kinds := map[string]bool{"cloudspace": true, "machine": true, "disk": true, "objectspace": true}
	eachListedTarget(t, func(t *testing.T, tg createTarget, d *harness.Driver, w fake.Surroundings) {
		if !kinds[tg.kind] {
			return
		}
		p, r := d.Platform, d.Resource(tg.kind)
		for i := 0; i < 10; i++ {
			tg.namesake(t, p, w)
		}
		before := p.Inventory(customer)
		p.Inject(fake.Fault{Op: tg.createOp, Cut: true})
		diags, _ := r.Change(r.Null(), r.Config(tg.config(w)))
		msg := harness.OneError(t, "apply", diags)
		made := newObjects(before, p.Inventory(customer), tg.kind)
		if len(made) != 1 {
			t.Fatalf("the platform made %v, want one %s", made, tg.kind)
		}
		want := fmt.Sprintf("terraform import '%s%s.<name>' %s", harness.ResourcePrefix, tg.kind, importForm(t, tg.kind, w, made[0]))
		if !strings.Contains(msg, want) {
			t.Errorf("error %q\ndoes not name the new %s with %q", msg, tg.kind, want)
		}
		if ids := r.ImportIDs(msg); len(ids) == 0 || ids[0] != importForm(t, tg.kind, w, made[0]) {
			t.Errorf("the first command imports %v, want the new %s %s first", ids, tg.kind, made[0])
		}
	})
}

// The platform makes the object only a while after the create timed out or a gateway gave up
// on it: the look that finds nothing at once, or only an older namesake, is made again after a
// pause, finds it and names it, the newest first.
func TestLostCreateMadeAfterTheFirstLookIsFoundByALaterOne(t *testing.T) {
	gatewayTimeout := fake.Fault{Status: http.StatusGatewayTimeout, ContentType: "text/plain", Body: "upstream timed out"}
	for _, f := range []struct {
		name  string
		fault fake.Fault
		older bool // a namesake is there before the create
	}{
		{"timed out", fake.Fault{Delay: createLate, Drop: true}, false},
		{"gateway timeout", gatewayTimeout, false},
		{"gateway timeout beside an older namesake", gatewayTimeout, true},
		{"timed out beside an older namesake", fake.Fault{Delay: createLate, Drop: true}, true},
	} {
		f := f
		t.Run(f.name, func(t *testing.T) {
			t.Parallel()
			d, w := newCreateWorld(t)
			p, r := d.Platform, d.Resource("disk")
			tg := createTargets()[2]
			older := ""
			if f.older {
				older = tg.namesake(t, p, w)
			}
			fault := f.fault
			fault.Op = tg.createOp
			p.Inject(fault)
			cfg := r.Config(tg.config(w))
			_, planned := r.Plan(r.Null(), cfg)
			made := make(chan string, 1)
			go func() {
				// Once the first look after the create has its answer, the platform makes the disk.
				ctx, cancel := context.WithTimeout(context.Background(), time.Minute)
				defer cancel()
				_, looked := p.AwaitCalls(ctx, func(calls []fake.Call) bool {
					create := 0
					for _, c := range calls {
						if c.Op == tg.createOp {
							create = c.Seq
						}
						if create > 0 && c.Seq > create && c.Op == tg.lookupOp && !c.Answered.IsZero() {
							return true
						}
					}
					return false
				})
				if !looked {
					made <- ""
					return
				}
				made <- tg.namesake(t, p, w)
			}()
			ar, state := r.Apply(r.Null(), planned, cfg)
			id := <-made
			if id == "" {
				t.Fatal("the provider never looked for the disk after its create")
			}
			msg := harness.OneError(t, "apply", ar.Diagnostics)
			want := fmt.Sprintf("to manage one, import it: terraform import '%sdisk.<name>' %s", harness.ResourcePrefix, importForm(t, "disk", w, id))
			if !strings.Contains(msg, want) {
				t.Errorf("error %q\ndoes not name the disk made late with %q", msg, want)
			}
			if !state.IsNull() {
				t.Errorf("state %s: a disk nothing proves the create made was taken", state.GoString())
			}
			if older != "" {
				if ids := r.ImportIDs(msg); !reflect.DeepEqual(ids, []string{importForm(t, "disk", w, id), importForm(t, "disk", w, older)}) {
					t.Errorf("error %q\nimports %v, want the disk made late (%s), then the older one (%s)", msg, ids, id, older)
				}
			}
			if strings.Contains(msg, "may still be making it") || strings.Contains(msg, "before applying again") {
				t.Errorf("error %q says the outcome is open, though a later look showed the disk made", msg)
			}
			if n := len(p.Calls(tg.lookupOp)); n < 2 {
				t.Errorf("%d looks, want one more after the first found nothing", n)
			}
		})
	}
}

// objectspacesListed makes the platform's objectspace list answer, from now on, with one row
// like the namesake of the configuration per identifier in ids, in that order.
func objectspacesListed(t *testing.T, p *fake.Platform, w fake.Surroundings, ids []string) {
	t.Helper()
	tg := createTargets()[3]
	namesake := tg.namesake(t, p, w)
	var list map[string]any
	p.DoJSON(t, http.MethodGet, "/customers/"+customer+"/objectspaces", nil, &list)
	var row map[string]any
	for _, r := range list["result"].([]any) {
		if r.(map[string]any)["objectspace_id"] == namesake {
			row = r.(map[string]any)
		}
	}
	if row == nil {
		t.Fatalf("the platform does not list objectspace %s: %v", namesake, list)
	}
	var rows []any
	for _, id := range ids {
		each := map[string]any{}
		for k, v := range row {
			each[k] = v
		}
		each["objectspace_id"] = id
		rows = append(rows, each)
	}
	list["result"] = rows
	body, err := json.Marshal(list)
	if err != nil {
		t.Fatal(err)
	}
	p.Inject(fake.Fault{Op: "listObjectspaces", Times: -1, Status: http.StatusOK, Body: string(body)})
}

// pastedCommands are the commands a failed create's text gives to import what it names, in
// their order, as a user would paste each: "terraform import ..." up to the first ";" outside
// single quotes, or "import it by hand with the identifier" and the identifier it quotes.
func pastedCommands(t *testing.T, msg string) []string {
	t.Helper()
	const intro, byHand = "import it: ", "import it by hand with the identifier "
	i := strings.Index(msg, intro)
	if i < 0 {
		t.Fatalf("error %q gives no command", msg)
	}
	var cmds []string
	for rest := msg[i+len(intro):]; ; {
		switch {
		case strings.HasPrefix(rest, byHand):
			q, err := strconv.QuotedPrefix(rest[len(byHand):])
			if err != nil {
				t.Fatalf("%q: the identifier to import by hand is not quoted: %v", rest, err)
			}
			cmds = append(cmds, byHand+q)
			rest = rest[len(byHand)+len(q):]
		case strings.HasPrefix(rest, "terraform import "):
			quoted, end := false, len(rest)
			for j := 0; j < len(rest) && end == len(rest); j++ {
				switch {
				case rest[j] == '\'':
					quoted = !quoted
				case rest[j] == '\\' && !quoted:
					j++ // the next character as it stands
				case rest[j] == ';' && !quoted:
					end = j
				}
			}
			cmds = append(cmds, rest[:end])
			rest = rest[end:]
		default:
			return cmds
		}
		rest = strings.TrimPrefix(rest, "; ")
	}
}

// runPasted runs cmd in a POSIX shell in an empty folder, with terraform a function that prints
// each argument it gets in angle brackets on a line of its own, and returns what it printed
// after checking that nothing else happened there.
func runPasted(t *testing.T, cmd string) string {
	t.Helper()
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	sh := exec.CommandContext(ctx, "sh", "-c", "terraform() { printf '<%s>\\n' \"$@\"; }\n"+cmd)
	sh.Dir = t.TempDir()
	out, err := sh.CombinedOutput()
	if err != nil {
		t.Errorf("sh -c %q: %v: %s", cmd, err, out)
	}
	if left, _ := os.ReadDir(sh.Dir); len(left) > 0 {
		t.Errorf("sh -c %q left %v behind", cmd, left)
	}
	return string(out)
}

// A lost create among objects whose identifiers a shell reads as more than a word, or that no
// pasted command carries whole: each command the error gives runs, pasted into a POSIX shell,
// one terraform import of the whole identifier; the others are named escaped, to import by hand;
// and nothing in the text moves a terminal's cursor or breaks its line.
func TestLostCreateCommandsAreSafeToPaste(t *testing.T) {
	d, w := newCreateWorld(t)
	p, r := d.Platform, d.Resource("objectspace")
	ids := []string{"os; touch pwned", "$(touch pwned)", "`touch pwned`", "it's \"here\" & there",
		"os\ntouch pwned", "os\x1b[2Jcleared", "os\rback"}
	objectspacesListed(t, p, w, ids)
	p.Inject(fake.Fault{Op: "createObjectspace", Drop: true})
	diags, state := r.Change(r.Null(), r.Config(createTargets()[3].config(w)))
	msg := harness.OneError(t, "apply", diags)
	if !state.IsNull() {
		t.Errorf("state %s: an objectspace nothing proves the create made was taken", state.GoString())
	}
	for _, c := range msg {
		if c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) {
			t.Fatalf("error %q holds the control character %U raw", msg, c)
		}
	}
	var imported, byHand []string
	for _, cmd := range pastedCommands(t, msg) {
		if q := strings.TrimPrefix(cmd, "import it by hand with the identifier "); q != cmd {
			id, err := strconv.Unquote(q)
			if err != nil {
				t.Fatalf("%q: %v", cmd, err)
			}
			byHand = append(byHand, id)
			continue
		}
		lines := strings.Split(strings.TrimSuffix(runPasted(t, cmd), "\n"), "\n")
		addr := harness.ResourcePrefix + "objectspace.<name>"
		if len(lines) != 3 || lines[0] != "<import>" || lines[1] != "<"+addr+">" {
			t.Errorf("%q runs %q, want one terraform import of %s", cmd, lines, addr)
			continue
		}
		imported = append(imported, strings.TrimSuffix(strings.TrimPrefix(lines[2], "<"), ">"))
	}
	var wantImported, wantByHand []string
	for i := len(ids) - 1; i >= 0; i-- { // the last listed first
		if strings.ContainsAny(ids[i], "\n\r\x1b") {
			wantByHand = append(wantByHand, importForm(t, "objectspace", w, ids[i]))
		} else {
			wantImported = append(wantImported, importForm(t, "objectspace", w, ids[i]))
		}
	}
	if !reflect.DeepEqual(imported, wantImported) || !reflect.DeepEqual(byHand, wantByHand) {
		t.Errorf("error %q\nimports %q and names %q by hand, want %q and %q", msg, imported, byHand, wantImported, wantByHand)
	}
}

// Ten namesakes whose identifiers are 1,700 characters long: the error names the newest with
// their commands as far as these fit, and still ends in the create's own error.
func TestLostCreateAmongLongIdentifiersKeepsTheCreatesError(t *testing.T) {
	d, w := newCreateWorld(t)
	p, r := d.Platform, d.Resource("objectspace")
	var ids []string
	for i := 0; i < 10; i++ {
		ids = append(ids, fmt.Sprint(i)+strings.Repeat("o", 1699))
	}
	objectspacesListed(t, p, w, ids)
	p.Inject(fake.Fault{Op: "createObjectspace", Status: http.StatusBadGateway, ContentType: "text/plain",
		Body: "the gateway lost its upstream"})
	diags, _ := r.Change(r.Null(), r.Config(createTargets()[3].config(w)))
	msg := harness.OneError(t, "apply", diags)
	if i := strings.LastIndex(msg, "; the create failed with: "); i < 0 || !strings.Contains(msg[i:], "502 Bad Gateway: the gateway lost its upstream") {
		tail := msg
		if len(tail) > 300 {
			tail = tail[len(tail)-300:]
		}
		t.Errorf("error of %d bytes does not end in the create's own error: ...%s", len(msg), tail)
	}
	got := r.ImportIDs(msg)
	if len(got) == 0 || got[0] != importForm(t, "objectspace", w, ids[9]) {
		t.Errorf("the first command imports %.80q, want the newest, %.80q", got, ids[9])
	}
}

// A TXT record whose value holds spaces, ";" and "/", behind a lost create answer: the command
// the error gives, run as a shell runs it, hands the import an identifier it takes, and the
// import brings that record under management.
func TestLostDNSRecordCreateCommandImportsItsValue(t *testing.T) {
	d, _ := newCreateWorld(t)
	p, r := d.Platform, d.Resource("dns_record")
	const value = "v=DKIM1; k=rsa; p=MIGfMA0G/SIb3+DQ"
	cfg := r.Config(map[string]cty.Value{"customer_id": str(customer), "domain_name": str("sel._domainkey.example.test"),
		"type": str("TXT"), "value": str(value)})
	p.Inject(fake.Fault{Op: "addCustomerDnsRecord", Cut: true})
	diags, state := r.Change(r.Null(), cfg)
	msg := harness.OneError(t, "apply", diags)
	if !state.IsNull() {
		t.Errorf("state %s: a record nothing proves the create made was taken", state.GoString())
	}
	if strings.Contains(msg, "newest first: "+customer) {
		t.Errorf("error %q names the customer as the record", msg)
	}
	cmds := pastedCommands(t, msg)
	if len(cmds) != 1 {
		t.Fatalf("error %q gives %d commands, want 1", msg, len(cmds))
	}
	lines := strings.Split(strings.TrimSuffix(runPasted(t, cmds[0]), "\n"), "\n")
	if len(lines) != 3 || lines[0] != "<import>" {
		t.Fatalf("%q runs %q, want one terraform import", cmds[0], lines)
	}
	id := strings.TrimSuffix(strings.TrimPrefix(lines[2], "<"), ">")
	idiags, imported := r.Import(id)
	harness.NoErrors(t, "import "+id, idiags)
	if imported.IsNull() || imported.GetAttr("value").AsString() != value {
		t.Fatalf("the import of %q holds %s, want the record of value %q", id, imported.GoString(), value)
	}
	r.RefreshPlansNothing(r.Update(imported, cfg), cfg)
}

// A create the platform refuses with 409 because its object exists already (a create of an
// earlier apply that was killed made it) names the command that imports it, where the
// configuration names the object; the import then brings it under management.
func TestCreateRefusedAsExistingNamesItsImport(t *testing.T) {
	named := map[string]bool{"antiaffinity": true, "machine_antiaffinity": true, "objectspace_bucket": true, "dns_record": true}
	for _, tg := range createTargets() {
		if !named[tg.kind] {
			continue
		}
		t.Run(tg.kind, func(t *testing.T) {
			d, w := newCreateWorld(t)
			p, r := d.Platform, d.Resource(tg.kind)
			tg.namesake(t, p, w)
			p.Inject(fake.Fault{Op: tg.createOp, Status: http.StatusConflict, Body: `{"message":"group exists","status":409}`})
			cfg := r.Config(tg.config(w))
			_, planned := r.Plan(r.Null(), cfg)
			ar, state := r.Apply(r.Null(), planned, cfg)
			msg := harness.OneError(t, "apply", ar.Diagnostics)
			want := fmt.Sprintf("to manage it, import it: terraform import '%s%s.<name>' ", harness.ResourcePrefix, tg.kind)
			if !strings.Contains(msg, want) || !strings.Contains(msg, "group exists") {
				t.Fatalf("error %q\ndoes not name the object with %q and end in the platform's answer", msg, want)
			}
			if !state.IsNull() {
				t.Errorf("state %s after a refused create", state.GoString())
			}
			id := r.ImportIDs(msg)[0]
			diags, imported := r.Import(id)
			harness.NoErrors(t, "import "+id, diags)
			r.RefreshPlansNothing(r.Update(imported, cfg), cfg)
		})
	}
}

// Every resource type of the provider has its lost-create cases above; the operations they
// fault and look for are ones the provider calls.
func TestEveryTypeHasACreateTarget(t *testing.T) {
	defined := harness.ProviderTypes(t)
	calls := map[string]bool{}
	for _, op := range defined.Operations {
		calls[op] = true
	}
	targets := map[string]bool{}
	for _, tg := range createTargets() {
		targets[tg.kind] = true
		for _, op := range []string{tg.createOp, tg.lookupOp} {
			if !calls[op] {
				t.Errorf("create target %s: the provider does not call %s", tg.kind, op)
			}
		}
	}
	for ty := range defined.Resources {
		if !targets[ty] {
			t.Errorf("no create target for %s: add one to createTargets in tests/terraform/faults/create_test.go", ty)
		}
	}
}
