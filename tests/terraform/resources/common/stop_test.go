package common

import (
	"context"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

// hung is how long a delayed answer is held back: far beyond what any test waits.
const hung = 2 * time.Minute

// outcome is what one provider call ended with.
type outcome struct {
	diags []*tfplugin5.Diagnostic
	state *tfplugin5.DynamicValue
	err   error
	took  time.Duration
}

// stopDuring runs call, waits until the platform holds a request of op (answered only after
// `hung`), asks the provider to stop as Terraform does on Ctrl-C, and returns how call ended.
func (w *world) stopDuring(op string, call func(ctx context.Context) outcome) outcome {
	w.T.Helper()
	done := make(chan outcome, 1)
	go func() {
		ctx, cancel := context.WithTimeout(context.Background(), hung)
		defer cancel()
		done <- call(ctx)
	}()
	w.awaitCall(op)
	started := time.Now()
	ctx, cancel := context.WithTimeout(context.Background(), 10*time.Second)
	defer cancel()
	if _, err := w.Provider.Stop(ctx, &tfplugin5.Stop_Request{}); err != nil {
		w.T.Fatalf("Stop: %v", err)
	}
	select {
	case o := <-done:
		o.took = time.Since(started)
		if o.err != nil {
			w.T.Fatalf("the stopped call failed as an RPC: %v", o.err)
		}
		return o
	case <-time.After(20 * time.Second):
		w.T.Fatalf("the call was still running 20 s after Stop")
		return outcome{}
	}
}

// awaitCall waits until the platform has received a request of op.
func (w *world) awaitCall(op string) {
	w.T.Helper()
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	if _, ok := w.Platform.AwaitCalls(ctx, func(calls []fake.Call) bool {
		for _, c := range calls {
			if c.Op == op {
				return true
			}
		}
		return false
	}); !ok {
		w.T.Fatalf("no %s call arrived", op)
	}
}

// stopped is the error of a call or wait that Terraform's Stop ended.
func stopped(what string) string { return what + " stopped: Terraform asked the provider to stop" }

func errorSummary(t *testing.T, diags []*tfplugin5.Diagnostic) string {
	t.Helper()
	return harness.OneError(t, "stopped call", diags)
}

// Terraform's Stop (sent on Ctrl-C) ends a platform request in flight at once, whatever the
// callback, and the error says which call or wait it ended: a create keeps the object it
// already made, a refresh keeps the prior state, a data source read fails.
func TestStopEndsACallInFlight(t *testing.T) {
	w := start(t, harness.Options{})
	machine := w.Resource("machine")
	cfg := answerIdentified[0].config(w, machine)

	t.Run("create after the machine exists", func(t *testing.T) {
		w.Platform.ResetCalls()
		w.Platform.Inject(fake.Fault{Op: "getCloudspaceInfo", Delay: hung})
		pr, planned := machine.Plan(machine.Null(), cfg)
		harness.NoErrors(t, "plan", pr.Diagnostics)
		prior, plannedDV, config := harness.Msgpack(t, machine.Null(), machine.Type), harness.Msgpack(t, planned, machine.Type),
			harness.Msgpack(t, cfg, machine.Type)
		o := w.stopDuring("getCloudspaceInfo", func(ctx context.Context) outcome {
			r, err := w.Provider.ApplyResourceChange(ctx, &tfplugin5.ApplyResourceChange_Request{TypeName: machine.Name,
				PriorState: prior, PlannedState: plannedDV, Config: config})
			if err != nil {
				return outcome{err: err}
			}
			return outcome{diags: r.Diagnostics, state: r.NewState}
		})
		want := "failed to look up customer ID test-customer, cloudspace ID " + w.csID + ": " + stopped("getCloudspaceInfo")
		if got := errorSummary(t, o.diags); got != want {
			t.Errorf("error %q, want %q", got, want)
		}
		state := harness.Decode(t, o.state, machine.Type)
		if state.IsNull() || state.GetAttr("id").IsNull() {
			t.Fatalf("the machine made before the stop left the state: %s", state.GoString())
		}
		if id := state.GetAttr("id").AsString(); w.Platform.Calls("createVirtualMachine") == nil || id == "" || id == "0" {
			t.Errorf("id %q", id)
		}
	})

	t.Run("refresh", func(t *testing.T) {
		state := machine.Create(cfg)
		w.Platform.Inject(fake.Fault{Op: "getVirtualMachineInfo", Delay: hung})
		w.Platform.ResetCalls()
		current := harness.Msgpack(t, state, machine.Type)
		o := w.stopDuring("getVirtualMachineInfo", func(ctx context.Context) outcome {
			r, err := w.Provider.ReadResource(ctx, &tfplugin5.ReadResource_Request{TypeName: machine.Name, CurrentState: current})
			if err != nil {
				return outcome{err: err}
			}
			return outcome{diags: r.Diagnostics, state: r.NewState}
		})
		if got, want := errorSummary(t, o.diags), stopped("getVirtualMachineInfo"); got != want {
			t.Errorf("error %q, want %q", got, want)
		}
		if got := harness.Decode(t, o.state, machine.Type); !got.RawEquals(state) {
			t.Errorf("state after the stopped refresh:\n%s\nwant\n%s", got.GoString(), state.GoString())
		}
	})

	t.Run("data source", func(t *testing.T) {
		ds := w.Schema.DataSourceSchemas[harness.ResourcePrefix+"machine"].Block
		ty := harness.ImpliedType(ds)
		vals := map[string]cty.Value{}
		for name, at := range ty.AttributeTypes() {
			vals[name] = cty.NullVal(at)
		}
		vals["customer_id"], vals["cloudspace_id"], vals["vm_id"] = str(customer), str(w.csID), num(w.vmID)
		config := harness.Msgpack(t, cty.ObjectVal(vals), ty)
		w.Platform.Inject(fake.Fault{Op: "getVirtualMachineInfo", Delay: hung})
		w.Platform.ResetCalls()
		o := w.stopDuring("getVirtualMachineInfo", func(ctx context.Context) outcome {
			r, err := w.Provider.ReadDataSource(ctx, &tfplugin5.ReadDataSource_Request{TypeName: harness.ResourcePrefix + "machine",
				Config: config})
			if err != nil {
				return outcome{err: err}
			}
			return outcome{diags: r.Diagnostics, state: r.State}
		})
		if got, want := errorSummary(t, o.diags), stopped("getVirtualMachineInfo"); got != want {
			t.Errorf("error %q, want %q", got, want)
		}
	})

	t.Run("wait for a deployment", func(t *testing.T) {
		w.Platform.Set(func(s *fake.Settings) { s.DeployReads = 1000 })
		defer w.Platform.Set(func(s *fake.Settings) { s.DeployReads = 0 })
		cs := w.Resource("cloudspace")
		csCfg := answerIdentified[2].config(w, cs)
		pr, planned := cs.Plan(cs.Null(), csCfg)
		harness.NoErrors(t, "plan", pr.Diagnostics)
		prior, plannedDV, config := harness.Msgpack(t, cs.Null(), cs.Type), harness.Msgpack(t, planned, cs.Type),
			harness.Msgpack(t, csCfg, cs.Type)
		w.Platform.ResetCalls()
		o := w.stopDuring("getCloudspaceInfo", func(ctx context.Context) outcome {
			r, err := w.Provider.ApplyResourceChange(ctx, &tfplugin5.ApplyResourceChange_Request{TypeName: cs.Name,
				PriorState: prior, PlannedState: plannedDV, Config: config})
			if err != nil {
				return outcome{err: err}
			}
			return outcome{diags: r.Diagnostics, state: r.NewState}
		})
		state := harness.Decode(t, o.state, cs.Type)
		if state.IsNull() || state.GetAttr("id").IsNull() {
			t.Fatalf("the cloudspace made before the stop left the state: %s", state.GoString())
		}
		id := state.GetAttr("id").AsString()
		if got, want := errorSummary(t, o.diags), stopped("waiting for cloudspace "+id+" to be deployed"); got != want {
			t.Errorf("error %q, want %q", got, want)
		}
	})

	// Later calls are not stopped: each gets a context of its own again.
	state := machine.Create(cfg)
	machine.RefreshPlansNothing(state, cfg)
}

// client_api_timeout bounds every call, also now that each carries the callback's context.
func TestAPITimeoutBoundsACallWithAContext(t *testing.T) {
	w := start(t, harness.Options{ProviderConfig: map[string]cty.Value{"client_api_timeout": num(2)}})
	machine := w.Resource("machine")
	cfg := answerIdentified[0].config(w, machine)
	state := machine.Create(cfg)
	w.Platform.Inject(fake.Fault{Op: "getVirtualMachineInfo", Delay: hung})
	started := time.Now()
	rr, after := machine.Refresh(state)
	took := time.Since(started)
	if got := harness.OneError(t, "refresh", rr.Diagnostics); !strings.Contains(got, "deadline") {
		t.Errorf("error %q", got)
	}
	if took < 2*time.Second || took > 10*time.Second {
		t.Errorf("the refresh ended after %v, want about the 2 s timeout", took)
	}
	if !after.RawEquals(state) {
		t.Errorf("state after the timed-out refresh: %s", after.GoString())
	}
}

// A Stop never cuts a create request short: the create runs to its answer, its identifier is
// stored, and only then does the create stop, with the stop's error and the object kept (so
// Terraform records it tainted where the steps after the create did not run) instead of an
// object on the platform that no state names. For a create whose answer is then lost, the
// look for what it made is not stopped either: it names the object with its import command.
func TestStopDuringACreateKeepsWhatThePlatformMade(t *testing.T) {
	w := start(t, harness.Options{})
	for _, k := range answerIdentified[:3] {
		for _, lost := range []bool{false, true} {
			name := k.short
			if lost {
				name += ", its answer then lost"
			}
			t.Run(name, func(t *testing.T) {
				r := w.Resource(k.short)
				cfg := k.config(w, r)
				pr, planned := r.Plan(r.Null(), cfg)
				harness.NoErrors(t, "plan", pr.Diagnostics)
				hold := fake.NewHold()
				defer hold.Release()
				w.Platform.Inject(fake.Fault{Op: k.createOp, Hold: hold, TakeEffect: true, Drop: lost})
				w.Platform.ResetCalls()
				held := map[string]bool{}
				for _, in := range w.Platform.Inventory(customer) {
					held[in] = true
				}
				prior, plannedDV, config := harness.Msgpack(t, r.Null(), r.Type), harness.Msgpack(t, planned, r.Type),
					harness.Msgpack(t, cfg, r.Type)
				done := make(chan outcome, 1)
				go func() {
					ctx, cancel := context.WithTimeout(context.Background(), hung)
					defer cancel()
					resp, err := w.Provider.ApplyResourceChange(ctx, &tfplugin5.ApplyResourceChange_Request{TypeName: r.Name,
						PriorState: prior, PlannedState: plannedDV, Config: config})
					if err != nil {
						done <- outcome{err: err}
						return
					}
					done <- outcome{diags: resp.Diagnostics, state: resp.NewState}
				}()
				<-hold.Arrived() // the platform has carried the create out and holds its answer
				ctx, cancel := context.WithTimeout(context.Background(), 10*time.Second)
				defer cancel()
				if _, err := w.Provider.Stop(ctx, &tfplugin5.Stop_Request{}); err != nil {
					t.Fatalf("Stop: %v", err)
				}
				hold.Release()
				o := <-done
				if o.err != nil {
					t.Fatalf("the stopped create failed as an RPC: %v", o.err)
				}
				state := harness.Decode(t, o.state, r.Type)
				if lost {
					// Nothing proves the create made what the look finds: the error names it (beside
					// the namesake an earlier case made), and its import brings it under management.
					msg := errorSummary(t, o.diags)
					if !state.IsNull() {
						t.Fatalf("state %s: an object nothing proves the create made was kept", state.GoString())
					}
					var made string
					for _, in := range w.Platform.Inventory(customer) {
						if !held[in] && strings.HasPrefix(in, k.short+":") {
							made = in[strings.IndexByte(in, ':')+1:]
						}
					}
					for _, id := range r.ImportIDs(msg) {
						if strings.HasSuffix(id, "/"+made) {
							diags, imported := r.Import(id)
							harness.NoErrors(t, "import", diags)
							if imported.IsNull() {
								t.Errorf("the import of %s holds nothing", id)
							}
							return
						}
					}
					t.Fatalf("error %q does not name the %s %q the platform made", msg, k.short, made)
				}
				if state.IsNull() || state.GetAttr("id").IsNull() {
					t.Fatalf("the %s the platform made left no state (diagnostics %v)", k.short, o.diags)
				}
				id := state.GetAttr("id").AsString()
				if got, want := errorSummary(t, o.diags), stopped("creating "+strings.ReplaceAll(k.short, "_", " ")+" "+id); got != want {
					t.Errorf("error %q, want %q", got, want)
				}
				if n := len(w.Platform.Calls(k.createOp)); n != 1 {
					t.Errorf("%d create calls, want 1", n)
				}
				// Nothing after the create ran: no follow-up step acted on the object.
				for _, c := range w.Platform.Calls() {
					if c.Seq > w.Platform.Calls(k.createOp)[0].Seq && c.Method != "GET" {
						t.Errorf("after the stop: %s", c.String())
					}
				}
				// The state names what the platform holds, and the object is whole again for Terraform
				// to replace or keep.
				rr, refreshed := r.Refresh(state)
				harness.NoErrors(t, "refresh", rr.Diagnostics)
				if refreshed.IsNull() {
					t.Errorf("the platform does not hold the %s %s the state names", k.short, id)
				}
			})
		}
	}
}
