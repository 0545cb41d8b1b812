package objectspaces_dns

import (
	"net/http"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

func bucketPath(osID, name string) string { return osPath + "/" + osID + "/buckets/" + name }

func bucketConfig(r *harness.Resource, osID, name string, limit int64) cty.Value {
	return r.Config(map[string]cty.Value{"customer_id": str(customer), "objectspace_id": str(osID),
		"name": str(name), "limit": num(limit)})
}

func TestBucketLifecycle(t *testing.T) {
	e := start(t)
	osID := e.Platform.SeedObjectspace(t, loc, "store")
	r := e.Resource("objectspace_bucket")

	// A limit of 0 is sent as 0.
	cfg := bucketConfig(r, osID, "photos", 0)
	state := r.Create(cfg)
	e.AssertCalls(
		call{"getBucket", "GET", bucketPath(osID, "photos"), nil},
		call{"createBucket", "POST", bucketPath(osID, "photos"), q("limit", "0")},
		call{"getBucket", "GET", bucketPath(osID, "photos"), nil},
	)
	if state.GetAttr("id").AsString() != "photos" || state.GetAttr("name").AsString() != "photos" ||
		!state.GetAttr("limit").RawEquals(num(0)) || state.GetAttr("deleted").True() {
		t.Fatalf("created state: %s", state.GoString())
	}

	// A refresh reads the bucket once: that read is also its existence check.
	state = r.RefreshPlansNothing(state, cfg)
	e.AssertCalls(call{"getBucket", "GET", bucketPath(osID, "photos"), nil})

	// The limit changes in place: one call with the new value, then a read.
	cfg = bucketConfig(r, osID, "photos", 500)
	state = r.Update(state, cfg)
	e.AssertCalls(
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
		if got, want := r.PlanError(state, r.Config(vals)), `cannot change "`+c.key+`" value on existing resource`; got != want {
			t.Errorf("change %v: %q, want %q", c.vals, got, want)
		}
	}
	e.AssertCalls()

	if diags := r.Destroy(state); harness.HasError(diags) {
		t.Fatalf("destroy: %v", diags)
	}
	e.AssertCalls(call{"deleteBucket", "DELETE", bucketPath(osID, "photos"), q("permanently", "true")})
}

func TestBucketImport(t *testing.T) {
	e := start(t)
	osID := e.Platform.SeedObjectspace(t, loc, "store")
	e.Platform.SeedBucket(t, osID, "logs", 750)
	r := e.Resource("objectspace_bucket")

	diags, state := r.Import(customer + "/" + osID + "/logs")
	harness.NoErrors(t, "import", diags)
	if state.GetAttr("id").AsString() != "logs" || state.GetAttr("name").AsString() != "logs" ||
		state.GetAttr("objectspace_id").AsString() != osID || !state.GetAttr("limit").RawEquals(num(750)) {
		t.Fatalf("imported state: %s", state.GoString())
	}
	r.RefreshPlansNothing(state, bucketConfig(r, osID, "logs", 750))

	diags, _ = r.Import(customer + "/logs")
	if got := harness.OneError(t, "short import", diags); got != `unexpected import ID "`+customer+`/logs", expected format: <customer_id>/<objectspace_id>/<name>` {
		t.Errorf("short import: %s", got)
	}
}

// A bucket made on the platform stays in state unless the platform says it is gone.
func TestBucketIsNeverLostFromState(t *testing.T) {
	e := start(t)
	osID := e.Platform.SeedObjectspace(t, loc, "store")
	r := e.Resource("objectspace_bucket")
	boom := `{"message":"boom","status":500}`

	t.Run("create refused", func(t *testing.T) {
		e.Platform.SeedBucket(t, osID, "taken", 1)
		diags, state := r.Change(r.Null(), bucketConfig(r, osID, "taken", 1))
		if !harness.HasError(diags) || !state.IsNull() {
			t.Fatalf("create of a taken name: %v, state %s", diags, state.GoString())
		}
	})
	t.Run("read after create fails", func(t *testing.T) {
		// The read before the create finds no bucket; the one after it is faulted.
		e.Platform.FailNth("getBucket", 2, http.StatusServiceUnavailable, boom)
		diags, state := r.Change(r.Null(), bucketConfig(r, osID, "one", 1))
		if !harness.HasError(diags) || state.IsNull() || state.GetAttr("id").AsString() != "one" {
			t.Fatalf("create: %v, state %s", diags, state.GoString())
		}
	})

	state := r.Create(bucketConfig(r, osID, "two", 1))
	t.Run("lookup fails during refresh", func(t *testing.T) {
		e.Platform.FailNth("getBucket", 1, http.StatusInternalServerError, boom)
		rr, kept := r.Refresh(state)
		if !harness.HasError(rr.Diagnostics) || !kept.RawEquals(state) {
			t.Fatalf("refresh: %v, state %s", rr.Diagnostics, kept.GoString())
		}
	})
	t.Run("limit change refused", func(t *testing.T) {
		e.Platform.FailNth("setBucketLimit", 1, http.StatusBadRequest, `{"message":"too big","status":400}`)
		e.Platform.ResetCalls()
		cfg := bucketConfig(r, osID, "two", 9)
		pr, planned := r.Plan(state, cfg)
		harness.NoErrors(t, "plan", pr.Diagnostics)
		ar, _ := r.Apply(state, planned, cfg)
		if !harness.HasError(ar.Diagnostics) {
			t.Fatalf("a refused limit change succeeded")
		}
		e.AssertCalls(call{"setBucketLimit", "PUT", osPath + "/" + osID + "/two/bucket-limit", q("limit", "9")})
	})
	t.Run("read during update meets 404", func(t *testing.T) {
		e.Platform.FailNth("getBucket", 1, http.StatusNotFound, `{"message":"gone","status":404}`)
		cfg := bucketConfig(r, osID, "two", 2)
		pr, planned := r.Plan(state, cfg)
		harness.NoErrors(t, "plan", pr.Diagnostics)
		ar, after := r.Apply(state, planned, cfg)
		harness.NoErrors(t, "apply", ar.Diagnostics)
		if !after.IsNull() {
			t.Fatalf("state after a 404 read: %s", after.GoString())
		}
		// The one log line of the provider without a level prefix.
		if !e.Logged("", "objectspace bucket not found error") {
			t.Errorf("no \"objectspace bucket not found error\" line")
		}
	})
	t.Run("deleted behind our back", func(t *testing.T) {
		e.Platform.DoJSON(t, "DELETE", "/customers/"+customer+"/objectspaces/"+osID+"/buckets/two?permanently=true", nil, nil)
		rr, after := r.Refresh(state)
		harness.NoErrors(t, "refresh", rr.Diagnostics)
		if !after.IsNull() {
			t.Fatalf("a gone bucket stays in state: %s", after.GoString())
		}
		if diags := r.Destroy(state); harness.HasError(diags) {
			t.Fatalf("destroy of a gone bucket: %v", diags)
		}
	})
	t.Run("deleted but still answered", func(t *testing.T) {
		kept := r.Create(bucketConfig(r, osID, "three", 1))
		e.Platform.DoJSON(t, "DELETE", "/customers/"+customer+"/objectspaces/"+osID+"/buckets/three", nil, nil)
		rr, after := r.Refresh(kept)
		harness.NoErrors(t, "refresh", rr.Diagnostics)
		if after.IsNull() || !after.GetAttr("deleted").True() {
			t.Fatalf("a bucket reported deleted: %s", after.GoString())
		}
	})
}
