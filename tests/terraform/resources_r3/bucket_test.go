package resources_r3

import (
	"net/http"
	"testing"

	"github.com/zclconf/go-cty/cty"
)

func bucketPath(osID, name string) string { return osPath + "/" + osID + "/buckets/" + name }

func bucketConfig(r *res, osID, name string, limit int64) cty.Value {
	return r.config(map[string]cty.Value{"customer_id": str(customer), "objectspace_id": str(osID),
		"name": str(name), "limit": num(limit)})
}

func TestBucketLifecycle(t *testing.T) {
	e := start(t)
	osID := e.p.SeedObjectspace(t, loc, "store")
	r := e.resource("objectspace_bucket")

	// A limit of 0 is sent as 0.
	cfg := bucketConfig(r, osID, "photos", 0)
	state := r.create(cfg)
	e.assertCalls(
		call{"createBucket", "POST", bucketPath(osID, "photos"), q("limit", "0")},
		call{"getBucket", "GET", bucketPath(osID, "photos"), nil},
	)
	if state.GetAttr("id").AsString() != "photos" || state.GetAttr("name").AsString() != "photos" ||
		!state.GetAttr("limit").RawEquals(num(0)) || state.GetAttr("deleted").True() {
		t.Fatalf("created state: %s", state.GoString())
	}

	state = r.refreshPlansNothing(state, cfg)
	e.assertCalls(call{"getBucket", "GET", bucketPath(osID, "photos"), nil}, call{"getBucket", "GET", bucketPath(osID, "photos"), nil})

	// The limit changes in place: one call with the new value, then a read.
	cfg = bucketConfig(r, osID, "photos", 500)
	state = r.update(state, cfg)
	e.assertCalls(
		call{"setBucketLimit", "PUT", osPath + "/" + osID + "/photos/bucket-limit", q("limit", "500")},
		call{"getBucket", "GET", bucketPath(osID, "photos"), nil},
	)
	if !state.GetAttr("limit").RawEquals(num(500)) {
		t.Errorf("limit after update: %s", state.GetAttr("limit").GoString())
	}

	// The identifying attributes are refused, the first changed one in list order named.
	cases := []struct {
		vals map[string]cty.Value
		key  string
	}{
		{map[string]cty.Value{"name": str("other")}, "name"},
		{map[string]cty.Value{"customer_id": str("c2")}, "customer_id"},
		{map[string]cty.Value{"objectspace_id": str("os2"), "name": str("other")}, "objectspace_id"},
		{map[string]cty.Value{"customer_id": str("c2"), "name": str("other")}, "customer_id"},
	}
	for _, c := range cases {
		vals := map[string]cty.Value{"customer_id": str(customer), "objectspace_id": str(osID), "name": str("photos"), "limit": num(500)}
		for k, v := range c.vals {
			vals[k] = v
		}
		if got, want := r.planError(state, r.config(vals)), `cannot change "`+c.key+`" value on existing resource`; got != want {
			t.Errorf("change %v: %q, want %q", c.vals, got, want)
		}
	}
	e.assertCalls()

	if diags := r.destroy(state); hasError(diags) {
		t.Fatalf("destroy: %v", diags)
	}
	e.assertCalls(call{"deleteBucket", "DELETE", bucketPath(osID, "photos"), q("permanently", "true")})
}

func TestBucketImport(t *testing.T) {
	e := start(t)
	osID := e.p.SeedObjectspace(t, loc, "store")
	e.p.SeedBucket(t, osID, "logs", 750)
	r := e.resource("objectspace_bucket")

	diags, state := r.importState(customer + "/" + osID + "/logs")
	noErrors(t, "import", diags)
	if state.GetAttr("id").AsString() != "logs" || state.GetAttr("name").AsString() != "logs" ||
		state.GetAttr("objectspace_id").AsString() != osID || !state.GetAttr("limit").RawEquals(num(750)) {
		t.Fatalf("imported state: %s", state.GoString())
	}
	r.refreshPlansNothing(state, bucketConfig(r, osID, "logs", 750))

	diags, _ = r.importState(customer + "/logs")
	if got := oneError(t, "short import", diags); got != `unexpected import ID "`+customer+`/logs", expected format: <customer_id>/<objectspace_id>/<name>` {
		t.Errorf("short import: %s", got)
	}
}

// A bucket made on the platform stays in state unless the platform says it is gone.
func TestBucketIsNeverLostFromState(t *testing.T) {
	e := start(t)
	osID := e.p.SeedObjectspace(t, loc, "store")
	r := e.resource("objectspace_bucket")
	boom := `{"message":"boom","status":500}`

	t.Run("create refused", func(t *testing.T) {
		e.p.SeedBucket(t, osID, "taken", 1)
		diags, state := r.change(r.null(), bucketConfig(r, osID, "taken", 1))
		if !hasError(diags) || !state.IsNull() {
			t.Fatalf("create of a taken name: %v, state %s", diags, state.GoString())
		}
	})
	t.Run("read after create fails", func(t *testing.T) {
		e.p.FailNth("getBucket", 1, http.StatusServiceUnavailable, boom)
		diags, state := r.change(r.null(), bucketConfig(r, osID, "one", 1))
		if !hasError(diags) || state.IsNull() || state.GetAttr("id").AsString() != "one" {
			t.Fatalf("create: %v, state %s", diags, state.GoString())
		}
	})

	state := r.create(bucketConfig(r, osID, "two", 1))
	t.Run("lookup fails during refresh", func(t *testing.T) {
		e.p.FailNth("getBucket", 1, http.StatusInternalServerError, boom)
		rr, kept := r.refresh(state)
		if !hasError(rr.Diagnostics) || !kept.RawEquals(state) {
			t.Fatalf("refresh: %v, state %s", rr.Diagnostics, kept.GoString())
		}
	})
	t.Run("limit change refused", func(t *testing.T) {
		e.p.FailNth("setBucketLimit", 1, http.StatusBadRequest, `{"message":"too big","status":400}`)
		e.p.ResetCalls()
		cfg := bucketConfig(r, osID, "two", 9)
		pr, planned := r.plan(state, cfg)
		noErrors(t, "plan", pr.Diagnostics)
		ar, _ := r.apply(state, planned, cfg)
		if !hasError(ar.Diagnostics) {
			t.Fatalf("a refused limit change succeeded")
		}
		e.assertCalls(call{"setBucketLimit", "PUT", osPath + "/" + osID + "/two/bucket-limit", q("limit", "9")})
	})
	t.Run("read during update meets 404", func(t *testing.T) {
		e.p.FailNth("getBucket", 1, http.StatusNotFound, `{"message":"gone","status":404}`)
		cfg := bucketConfig(r, osID, "two", 2)
		pr, planned := r.plan(state, cfg)
		noErrors(t, "plan", pr.Diagnostics)
		ar, after := r.apply(state, planned, cfg)
		noErrors(t, "apply", ar.Diagnostics)
		if !after.IsNull() {
			t.Fatalf("state after a 404 read: %s", after.GoString())
		}
		// The one log line of the provider without a level prefix.
		if !e.logged("", "objectspace bucket not found error") {
			t.Errorf("no \"objectspace bucket not found error\" line")
		}
	})
	t.Run("deleted behind our back", func(t *testing.T) {
		e.p.DoJSON(t, "DELETE", "/customers/"+customer+"/objectspaces/"+osID+"/buckets/two?permanently=true", nil, nil)
		rr, after := r.refresh(state)
		noErrors(t, "refresh", rr.Diagnostics)
		if !after.IsNull() {
			t.Fatalf("a gone bucket stays in state: %s", after.GoString())
		}
		if diags := r.destroy(state); hasError(diags) {
			t.Fatalf("destroy of a gone bucket: %v", diags)
		}
	})
	t.Run("deleted but still answered", func(t *testing.T) {
		kept := r.create(bucketConfig(r, osID, "three", 1))
		e.p.DoJSON(t, "DELETE", "/customers/"+customer+"/objectspaces/"+osID+"/buckets/three", nil, nil)
		rr, after := r.refresh(kept)
		noErrors(t, "refresh", rr.Diagnostics)
		if after.IsNull() || !after.GetAttr("deleted").True() {
			t.Fatalf("a bucket reported deleted: %s", after.GoString())
		}
	})
}
