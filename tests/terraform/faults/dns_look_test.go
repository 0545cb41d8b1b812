package faults

import (
	"context"
	"fmt"
	"net/url"
	"strings"
	"testing"
	"time"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

// A lost DNS create's look is a search and then a walk of up to 400 pages of the customer's
// records, on the create's context, which Terraform's Stop does not end. Stop ends it between its
// pages all the same: a look only reads, so cutting it short loses no object, only the naming of
// one. With each page served in 500 ms, the apply ends within seconds of the Stop, a page after
// it at most, saying the look was stopped, and keeps nothing.
func TestStopEndsALostDNSCreatesLook(t *testing.T) {
	d, w := newCreateWorld(t)
	p, r := d.Platform, d.Resource("dns_record")
	// A search on the value lists nothing of the name, and pages of one record make the walk of
	// the whole list as long as its bound allows.
	p.Set(func(s *fake.Settings) { s.DNSSearch, s.DNSMaxPageSize = fake.SearchValue, 1 })
	for i := 0; i < 450; i++ {
		p.SeedDNSRecord(t, fmt.Sprintf("h%d.example.test", i), "A", url.Values{"value": {"192.0.2.1"}})
	}
	var tg createTarget
	for _, c := range createTargets() {
		if c.kind == "dns_record" {
			tg = c
		}
	}
	cfg := r.Config(tg.config(w))
	pr, planned := r.Plan(r.Null(), cfg)
	harness.NoErrors(t, "plan", pr.Diagnostics)
	p.Inject(fake.Fault{Op: tg.createOp, Drop: true})
	p.Inject(fake.Fault{Op: tg.lookupOp, Times: -1, Delay: 500 * time.Millisecond})

	type outcome struct {
		resp *tfplugin5.ApplyResourceChange_Response
		err  error
	}
	req := &tfplugin5.ApplyResourceChange_Request{TypeName: r.Name, PriorState: harness.Msgpack(t, r.Null(), r.Type),
		PlannedState: harness.Msgpack(t, planned, r.Type), Config: harness.Msgpack(t, cfg, r.Type)}
	done := make(chan outcome, 1)
	go func() {
		ctx, cancel := context.WithTimeout(context.Background(), 5*time.Minute)
		defer cancel()
		resp, err := d.Provider.ApplyResourceChange(ctx, req)
		done <- outcome{resp, err}
	}()
	// The search and two pages of the walk: the look is under way.
	ctx, cancel := context.WithTimeout(context.Background(), time.Minute)
	defer cancel()
	if _, ok := p.AwaitCalls(ctx, func(calls []fake.Call) bool {
		n := 0
		for _, c := range calls {
			if c.Op == tg.lookupOp {
				n++
			}
		}
		return n >= 3
	}); !ok {
		t.Fatal("the look for the lost create did not start")
	}
	before := p.CallCount(tg.lookupOp)
	stopped := time.Now()
	if _, err := d.Provider.Stop(ctx, &tfplugin5.Stop_Request{}); err != nil {
		t.Fatalf("Stop: %v", err)
	}
	var o outcome
	select {
	case o = <-done:
	case <-time.After(30 * time.Second):
		t.Fatalf("the apply was still running 30 s after Stop, %d list requests after it",
			p.CallCount(tg.lookupOp)-before)
	}
	if took := time.Since(stopped); took > 5*time.Second {
		t.Errorf("the apply ended %v after Stop, want within a few seconds", took)
	}
	if o.err != nil {
		t.Fatalf("the stopped apply failed as an RPC: %v", o.err)
	}
	if n := p.CallCount(tg.lookupOp) - before; n > 1 {
		t.Errorf("%d list requests after Stop, want at most the one under way", n)
	}
	msg := harness.OneError(t, "apply", o.resp.Diagnostics)
	for _, want := range []string{"cannot tell whether DNS record A made.example.test was created",
		"looking for DNS record A made.example.test stopped: Terraform asked the provider to stop"} {
		if !strings.Contains(msg, want) {
			t.Errorf("error %q\ndoes not say %q", msg, want)
		}
	}
	if state := harness.Decode(t, o.resp.NewState, r.Type); !state.IsNull() {
		t.Errorf("state %s after a look that found nothing", state.GoString())
	}
}
