package common

import (
	"strings"
	"testing"

	"e2e/fake"
	"e2e/harness"
)

// A successful create answer that names no object ends the create with an error naming the
// resource, before any call about the object and with nothing recorded: neither "0" nor an
// empty identifier reaches a follow-up call or the state.
func TestCreateAnswerWithoutIdentifier(t *testing.T) {
	w := start(t, harness.Options{})
	names := map[string]string{"machine": "machine", "disk": "disk", "cloudspace": "cloudspace",
		"port_forwarding": "port forward", "objectspace": "objectspace"}
	for _, k := range answerIdentified {
		for _, body := range []string{`{}`, ``, `{"vm_id":0,"disk_id":0,"cloudspace_id":"","portforward_id":"","objectspace_id":""}`} {
			t.Run(k.short+" "+body, func(t *testing.T) {
				r := w.Resource(k.short)
				cfg := k.config(w, r)
				w.Platform.ResetCalls()
				w.Platform.Inject(fake.Fault{Op: k.createOp, Status: 200, Body: body})
				pr, planned := r.Plan(r.Null(), cfg)
				harness.NoErrors(t, "plan", pr.Diagnostics)
				ar, state := r.Apply(r.Null(), planned, cfg)
				want := names[k.short] + " created without an identifier"
				if got := harness.OneError(t, "apply", ar.Diagnostics); got != want {
					t.Errorf("error %q, want %q", got, want)
				}
				if !state.IsNull() {
					t.Errorf("state after the create: %s", state.GoString())
				}
				ops := w.Platform.Ops()
				if len(ops) == 0 || ops[len(ops)-1] != k.createOp {
					t.Errorf("calls %s: want nothing after %s", strings.Join(ops, ", "), k.createOp)
				}
			})
		}
	}
}
