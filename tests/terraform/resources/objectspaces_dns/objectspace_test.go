package objectspaces_dns

import (
	"fmt"
	"net/http"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const osPath = "/api/1/customers/" + customer + "/objectspaces"

func csObjectspaces(cs string) string {
	return "/api/1/customers/" + customer + "/cloudspaces/" + cs + "/objectspaces"
}

func objectspaceConfig(r *harness.Resource, name string, connections cty.Value) cty.Value {
	return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc),
		"objectspace_name": str(name), "cloudspace_connections": connections})
}

func connectedIDs(state cty.Value) []string {
	var out []string
	for _, c := range state.GetAttr("cloudspaces").AsValueSlice() {
		out = append(out, c.GetAttr("cloudspace_id").AsString())
	}
	return out
}

func TestObjectspaceLifecycle(t *testing.T) {
	e := start(t)
	a, b, c := e.cloudspace("a"), e.cloudspace("b"), e.cloudspace("c")
	r := e.Resource("objectspace")

	// Create: the objectspace, then each connection in list order, then one read.
	cfg := objectspaceConfig(r, "store", strs(a, b))
	state := r.Create(cfg)
	id := state.GetAttr("id").AsString()
	e.AssertCalls(
		call{"createObjectspace", "POST", osPath, q("location", loc, "name", "store")},
		call{"connectObjectspace", "POST", csObjectspaces(a), q("objectspace_id", id)},
		call{"connectObjectspace", "POST", csObjectspaces(b), q("objectspace_id", id)},
		call{"getObjectspace", "GET", osPath + "/" + id, nil},
	)
	if state.GetAttr("objectspace_id").AsString() != id || state.GetAttr("status").AsString() != "DEPLOYED" ||
		state.GetAttr("access_key").AsString() == "" || state.GetAttr("secret").AsString() == "" ||
		state.GetAttr("creation_time").AsString() == "" || state.GetAttr("limits").LengthInt() != 0 {
		t.Fatalf("created state: %s", state.GoString())
	}
	if got := connectedIDs(state); len(got) != 2 || got[0] != a || got[1] != b {
		t.Errorf("cloudspaces %v, want [%s %s] in the platform's order", got, a, b)
	}
	if !e.Logged("debug", "New Objectspace ID: "+id) || !e.Logged("debug", "Resource Objectspace ID: "+id) {
		t.Errorf("create log lines missing")
	}
	if !e.NotLogged("debug", "Connecting to cloudspace") {
		t.Errorf("the create logs its connections")
	}

	// A refresh reads the objectspace once: that read is also its existence check.
	state = r.RefreshPlansNothing(state, cfg)
	e.AssertCalls(call{"getObjectspace", "GET", osPath + "/" + id, nil})

	// [a b] -> [b c]: a is disconnected before c is connected; b is left alone.
	cfg = objectspaceConfig(r, "store", strs(b, c))
	state = r.Update(state, cfg)
	e.AssertCalls(
		call{"disconnectObjectspace", "DELETE", csObjectspaces(a), q("objectspace_id", id)},
		call{"connectObjectspace", "POST", csObjectspaces(c), q("objectspace_id", id)},
		call{"getObjectspace", "GET", osPath + "/" + id, nil},
	)
	if got := connectedIDs(state); len(got) != 2 || got[0] != b || got[1] != c {
		t.Errorf("cloudspaces after update %v", got)
	}

	// A connection made outside the configuration; dropping the list disconnects everything.
	d := e.cloudspace("d")
	e.Platform.DoJSON(t, "POST", "/customers/"+customer+"/cloudspaces/"+d+"/objectspaces?objectspace_id="+id, nil, nil)
	_, state = r.Refresh(state)
	e.Platform.ResetCalls()
	cfg = objectspaceConfig(r, "store", cty.NullVal(cty.List(cty.String)))
	state = r.Update(state, cfg)
	e.AssertCalls(
		call{"getObjectspace", "GET", osPath + "/" + id, nil},
		call{"disconnectObjectspace", "DELETE", csObjectspaces(b), q("objectspace_id", id)},
		call{"disconnectObjectspace", "DELETE", csObjectspaces(c), q("objectspace_id", id)},
		call{"disconnectObjectspace", "DELETE", csObjectspaces(d), q("objectspace_id", id)},
		call{"getObjectspace", "GET", osPath + "/" + id, nil},
	)
	if !e.Logged("debug", "Disconnecting all cloudspaces") || state.GetAttr("cloudspaces").LengthInt() != 0 {
		t.Errorf("after disconnecting all: %s", state.GoString())
	}

	// A bucket's limit shows as decimal text.
	e.Platform.SeedBucket(t, id, "photos", 2000)
	_, state = r.Refresh(state)
	limits := state.GetAttr("limits").AsValueSlice()
	if len(limits) != 1 || limits[0].GetAttr("bucket_name").AsString() != "photos" || limits[0].GetAttr("limit").AsString() != "2000" {
		t.Errorf("limits %s", state.GetAttr("limits").GoString())
	}
	e.Platform.ResetCalls()

	if diags := r.Destroy(state); harness.HasError(diags) {
		t.Fatalf("destroy: %v", diags)
	}
	e.AssertCalls(call{"deleteObjectspace", "DELETE", osPath + "/" + id, q("permanently", "true")})

	// The secret reaches the state (marked sensitive), never a log line.
	if !r.Attr("secret").Sensitive {
		t.Errorf("secret is not sensitive")
	}
	e.NoLogHolds(state.GetAttr("secret").AsString())
}

// What refers to one cloudspace's connection (its ip_address, say) stays known while others
// come and go: the plan keeps the connections that stay, in their places, and only what a
// connection adds is unknown.
func TestObjectspaceConnectionChangePlansTheCloudspacesThatStay(t *testing.T) {
	e := start(t)
	a, b, c, d := e.cloudspace("a"), e.cloudspace("b"), e.cloudspace("c"), e.cloudspace("d")
	r := e.Resource("objectspace")
	state := r.Create(objectspaceConfig(r, "store", strs(a, b)))
	id := state.GetAttr("id").AsString()
	outside := func() {
		e.Platform.DoJSON(t, "POST", "/customers/"+customer+"/cloudspaces/"+d+"/objectspaces?objectspace_id="+id, nil, nil)
		_, state = r.Refresh(state)
	}
	steps := []struct {
		name        string
		before      func()
		connections cty.Value
		keep        []int // prior entry per planned one, -1 for a new connection
		after       []string
	}{
		{"connect", nil, strs(a, b, c), []int{0, 1, -1}, []string{a, b, c}},
		{"disconnect", nil, strs(a, c), []int{0, 2}, []string{a, c}},
		{"disconnect and connect", nil, strs(b, c), []int{1, -1}, []string{c, b}},
		{"one made outside stays", outside, strs(b), []int{1, 2}, []string{b, d}},
		{"list left out: every connection goes", nil, cty.NullVal(cty.List(cty.String)), []int{}, nil},
	}
	for _, step := range steps {
		t.Logf("step: %s", step.name) // the steps share one objectspace, so no subtests
		if step.before != nil {
			step.before()
		}
		cfg := objectspaceConfig(r, "store", step.connections)
		pr, planned := r.Plan(state, cfg)
		harness.NoErrors(t, "plan", pr.Diagnostics)
		harness.WantPlannedList(t, "cloudspaces", state, planned, step.keep)
		if planned.GetAttr("update_time").IsKnown() {
			t.Errorf("update_time planned %s", planned.GetAttr("update_time").GoString())
		}
		ar, applied := r.Apply(state, planned, cfg) // Terraform's apply check included
		harness.NoErrors(t, "apply", ar.Diagnostics)
		if got := connectedIDs(applied); fmt.Sprint(got) != fmt.Sprint(step.after) {
			t.Errorf("connected %v after the apply, want %v", got, step.after)
		}
		state = applied
	}
}

func TestObjectspaceImport(t *testing.T) {
	e := start(t)
	a := e.cloudspace("a")
	id := e.Platform.SeedObjectspace(t, loc, "archive")
	e.Platform.DoJSON(t, "POST", "/customers/"+customer+"/cloudspaces/"+a+"/objectspaces?objectspace_id="+id, nil, nil)
	r := e.Resource("objectspace")

	diags, state := r.Import(customer + "/" + id)
	harness.NoErrors(t, "import", diags)
	if state.GetAttr("id").AsString() != id || state.GetAttr("objectspace_name").AsString() != "archive" ||
		state.GetAttr("location").AsString() != loc || state.GetAttr("customer_id").AsString() != customer ||
		!state.GetAttr("cloudspace_connections").RawEquals(strs(a)) || len(connectedIDs(state)) != 1 {
		t.Fatalf("imported state: %s", state.GoString())
	}

	// The imported connection is held as configured: another one in its place swaps them.
	e.Platform.ResetCalls()
	b := e.cloudspace("b")
	r.Update(state, objectspaceConfig(r, "archive", strs(b)))
	e.AssertCalls(
		call{"disconnectObjectspace", "DELETE", csObjectspaces(a), q("objectspace_id", id)},
		call{"connectObjectspace", "POST", csObjectspaces(b), q("objectspace_id", id)},
		call{"getObjectspace", "GET", osPath + "/" + id, nil},
	)

	for _, bad := range []string{id, customer + "/" + id + "/x"} {
		diags, _ := r.Import(bad)
		if got := harness.OneError(t, "import "+bad, diags); got != `unexpected import ID "`+bad+`", expected format: <customer_id>/<objectspace_id>` {
			t.Errorf("import %q: %s", bad, got)
		}
	}
}

func TestObjectspaceGuardRefusesIdentityChanges(t *testing.T) {
	e := start(t)
	r := e.Resource("objectspace")
	state := r.Create(objectspaceConfig(r, "store", cty.NullVal(cty.List(cty.String))))
	e.Platform.AddLocation(fake.Location{Name: "loc2"})
	cases := []struct {
		change map[string]cty.Value
		key    string
	}{
		{map[string]cty.Value{"objectspace_name": str("other")}, "objectspace_name"},
		{map[string]cty.Value{"customer_id": str("c2")}, "customer_id"},
		{map[string]cty.Value{"location": str("loc2")}, "location"},
		{map[string]cty.Value{"location": str("loc2"), "customer_id": str("c2"), "objectspace_name": str("x")}, "objectspace_name"},
		{map[string]cty.Value{"location": str("loc2"), "customer_id": str("c2")}, "customer_id"},
	}
	e.Platform.ResetCalls()
	for _, c := range cases {
		vals := map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "objectspace_name": str("store")}
		for k, v := range c.change {
			vals[k] = v
		}
		if got, want := r.PlanError(state, r.Config(vals)), `cannot change "`+c.key+`" value on existing resource`; got != want {
			t.Errorf("change %v: %q, want %q", c.change, got, want)
		}
	}
	e.AssertCalls()
}

func TestObjectspaceDisconnectOfGoneCloudspaceIsSkipped(t *testing.T) {
	e := start(t)
	a, b, c := e.cloudspace("a"), e.cloudspace("b"), e.cloudspace("c")
	r := e.Resource("objectspace")
	state := r.Create(objectspaceConfig(r, "store", strs(a, b)))
	id := state.GetAttr("id").AsString()
	e.Platform.ResetCalls()

	// The connection to a goes between the plan and the apply, which then finds it gone (404).
	cfg := objectspaceConfig(r, "store", strs(c))
	pr, planned := r.Plan(state, cfg)
	harness.NoErrors(t, "plan", pr.Diagnostics)
	e.Platform.DoJSON(t, "DELETE", "/customers/"+customer+"/cloudspaces/"+a+"/objectspaces?objectspace_id="+id, nil, nil)
	e.Platform.ResetCalls()
	ar, state := r.Apply(state, planned, cfg)
	harness.NoErrors(t, "apply", ar.Diagnostics)
	e.AssertCalls(
		call{"disconnectObjectspace", "DELETE", csObjectspaces(a), q("objectspace_id", id)},
		call{"disconnectObjectspace", "DELETE", csObjectspaces(b), q("objectspace_id", id)},
		call{"connectObjectspace", "POST", csObjectspaces(c), q("objectspace_id", id)},
		call{"getObjectspace", "GET", osPath + "/" + id, nil},
	)
	if !e.Logged("warn", "Cloudspace "+a+" already gone, skipping disconnect") {
		t.Errorf("no warning for the gone cloudspace")
	}

	// Any other failure ends the update before the connections.
	e.Platform.FailNth("disconnectObjectspace", 1, http.StatusInternalServerError, `{"message":"boom","status":500}`)
	pr, planned = r.Plan(state, objectspaceConfig(r, "store", strs(a)))
	harness.NoErrors(t, "plan", pr.Diagnostics)
	e.Platform.ResetCalls()
	ar, kept := r.Apply(state, planned, objectspaceConfig(r, "store", strs(a)))
	if !harness.HasError(ar.Diagnostics) || kept.IsNull() || kept.GetAttr("id").AsString() != id {
		t.Errorf("failed update: %v, state %s", ar.Diagnostics, kept.GoString())
	}
	e.AssertCalls(call{"disconnectObjectspace", "DELETE", csObjectspaces(c), q("objectspace_id", id)})
}

// Once the platform made the objectspace it stays in state, whatever fails afterwards; it leaves
// the state only when the platform says it is gone, and then without an error.
func TestObjectspaceIsNeverLostFromState(t *testing.T) {
	e := start(t)
	a, b := e.cloudspace("a"), e.cloudspace("b")
	r := e.Resource("objectspace")
	boom := `{"message":"boom","status":500}`

	t.Run("connection fails during create", func(t *testing.T) {
		e.Platform.ResetCalls()
		e.Platform.FailNth("connectObjectspace", 1, http.StatusInternalServerError, boom)
		diags, state := r.Change(r.Null(), objectspaceConfig(r, "one", strs(a, b)))
		if !harness.HasError(diags) || state.IsNull() || state.GetAttr("id").AsString() == "" {
			t.Fatalf("create: %v, state %s", diags, state.GoString())
		}
		if n := e.Platform.CallCount("connectObjectspace"); n != 1 {
			t.Errorf("%d connection attempts, want 1", n)
		}
	})
	t.Run("read after create fails", func(t *testing.T) {
		e.Platform.FailNth("getObjectspace", 1, http.StatusInternalServerError, boom)
		diags, state := r.Change(r.Null(), objectspaceConfig(r, "two", cty.NullVal(cty.List(cty.String))))
		if !harness.HasError(diags) || state.IsNull() || state.GetAttr("id").AsString() == "" {
			t.Fatalf("create: %v, state %s", diags, state.GoString())
		}
	})

	state := r.Create(objectspaceConfig(r, "three", cty.NullVal(cty.List(cty.String))))
	id := state.GetAttr("id").AsString()
	t.Run("lookup fails during refresh", func(t *testing.T) {
		e.Platform.FailNth("getObjectspace", 1, http.StatusBadGateway, boom)
		rr, kept := r.Refresh(state)
		if !harness.HasError(rr.Diagnostics) || !kept.RawEquals(state) {
			t.Fatalf("refresh: %v, state %s", rr.Diagnostics, kept.GoString())
		}
	})
	t.Run("read during update meets 404", func(t *testing.T) {
		e.Platform.FailNth("getObjectspace", 1, http.StatusNotFound, `{"message":"gone","status":404}`)
		cfg := objectspaceConfig(r, "three", strs())
		pr, planned := r.Plan(state, cfg)
		harness.NoErrors(t, "plan", pr.Diagnostics)
		ar, after := r.Apply(state, planned, cfg)
		harness.NoErrors(t, "apply", ar.Diagnostics)
		if !after.IsNull() || !e.Logged("debug", "objectspace not found error") {
			t.Fatalf("state after a 404 read: %s", after.GoString())
		}
	})
	t.Run("deleted behind our back", func(t *testing.T) {
		e.Platform.DoJSON(t, "DELETE", "/customers/"+customer+"/objectspaces/"+id+"?permanently=true", nil, nil)
		rr, after := r.Refresh(state)
		harness.NoErrors(t, "refresh", rr.Diagnostics)
		if !after.IsNull() {
			t.Fatalf("a gone objectspace stays in state: %s", after.GoString())
		}
		if diags := r.Destroy(state); harness.HasError(diags) {
			t.Fatalf("destroy of a gone objectspace: %v", diags)
		}
	})
}

// Answers with null list elements or without the lists are read, not crashed on.
func TestObjectspaceReadsSparseAnswers(t *testing.T) {
	e := start(t)
	r := e.Resource("objectspace")
	state := r.Create(objectspaceConfig(r, "sparse", cty.NullVal(cty.List(cty.String))))
	id := state.GetAttr("id").AsString()
	cases := []struct {
		name, body          string
		cloudspaces, limits int
	}{
		{"null elements", `{"objectspace_id":"` + id + `","status":"DEPLOYED","cloudspaces":[null,{"cloudspace_id":"cs9","name":"n"}],"limits":[{"bucket_name":"b","limit":5},null]}`, 1, 1},
		{"lists absent", `{"objectspace_id":"` + id + `","status":"DEPLOYED"}`, 0, 0},
		{"lists null", `{"objectspace_id":"` + id + `","status":"DEPLOYED","cloudspaces":null,"limits":null}`, 0, 0},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			e.Platform.Inject(fake.Fault{Op: "getObjectspace", Status: http.StatusOK, Body: c.body})
			rr, got := r.Refresh(state)
			harness.NoErrors(t, "refresh", rr.Diagnostics)
			if got.IsNull() || got.GetAttr("cloudspaces").LengthInt() != c.cloudspaces || got.GetAttr("limits").LengthInt() != c.limits {
				t.Fatalf("state: %s", got.GoString())
			}
		})
	}
}
