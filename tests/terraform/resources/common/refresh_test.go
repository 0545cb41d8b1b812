package common

import (
	"testing"

	"e2e/harness"
)

// A refresh of an object of each type sends one request, its read: whether the object is still
// there (kept), gone (dropped without an error, so Terraform plans it anew) or its lookup fails
// (the refresh's error, the state kept).
func TestRefreshSendsOneRequest(t *testing.T) {
	w := start(t, harness.Options{})
	covered := map[string]bool{}
	for _, c := range importCases {
		covered[harness.ResourcePrefix+c.kind] = true
		t.Run(c.name, func(t *testing.T) {
			op := harness.RefreshOp(t, c.kind)
			r := w.Resource(c.kind)
			made := r.Create(c.config(t, w, r))

			w.Platform.ResetCalls()
			rr, refreshed := r.Refresh(made)
			harness.NoErrors(t, "refresh", rr.Diagnostics)
			if refreshed.IsNull() {
				t.Fatalf("the refresh dropped the object it made")
			}
			w.Platform.AssertOps(t, op)

			w.Platform.ResetCalls()
			w.Platform.FailNth(op, 1, 503, `{"message":"busy"}`)
			rr, kept := r.Refresh(made)
			if got := harness.OneError(t, "refresh", rr.Diagnostics); got == "" || !kept.RawEquals(made) {
				t.Errorf("a failed lookup: error %q, state %s", got, kept.GoString())
			}
			w.Platform.AssertOps(t, op)

			if c.kind == "dns_record" { // gone when its domain's records hold it no more, not at a 404
				return
			}
			w.Platform.ResetCalls()
			w.Platform.FailNth(op, 1, 404, `{"message":"not found"}`)
			rr, gone := r.Refresh(made)
			harness.NoErrors(t, "refresh of a gone object", rr.Diagnostics)
			if !gone.IsNull() {
				t.Errorf("a gone object stays in the state: %s", gone.GoString())
			}
			w.Platform.AssertOps(t, op)
		})
	}
	for name := range w.Schema.ResourceSchemas {
		if !covered[name] {
			t.Errorf("no refresh case for %s: add its import case to importCases in tests/terraform/resources/common/import_test.go", name)
		}
	}
}
