//go:build terraformcli

package cli

import (
	"fmt"
	"strings"
	"testing"
	"time"

	"e2e/fake"
)

// Ctrl-C while the platform is still making a machine: Terraform passes it on to the provider
// as a Stop, which lets the create run to its answer; Terraform exits with an error, and its
// state keeps the machine the platform made (tainted, as its later steps never ran), so that a
// destroy removes it instead of leaving it behind with no state naming it.
func TestInterruptDuringAMachineCreate(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "interrupt", vars, "")
	hold := fake.NewHold()
	defer hold.Release()
	p.Inject(fake.Fault{Op: "createVirtualMachine", Hold: hold, TakeEffect: true})
	run := w.Start("apply", "-auto-approve")
	select {
	case <-hold.Arrived():
	case <-time.After(cmdBudget):
		t.Fatal("the machine create never reached the platform")
	}
	run.Interrupt()
	// Terraform logs the Stop it sends to the provider just before sending it; the provider
	// takes it at once, so the answer is let go only once the create has been stopped.
	deadline := time.Now().Add(time.Minute)
	for !run.LogHas("GRPCProvider: Stop") {
		if time.Now().After(deadline) {
			t.Fatal("Terraform never asked the provider to stop")
		}
		time.Sleep(20 * time.Millisecond)
	}
	time.Sleep(200 * time.Millisecond)
	hold.Release()
	r := run.Wait()
	if r.Exit == 0 {
		t.Fatalf("the interrupted apply succeeded: %s", r)
	}
	creates := p.Calls("createVirtualMachine")
	if len(creates) != 1 {
		t.Fatalf("%d machine creates, want 1", len(creates))
	}
	vmID := keepsTheMachineTainted(t, w)
	if want := fmt.Sprintf("creating machine %s stopped: ", vmID); vmID == "" || !strings.Contains(r.Stdout+r.Stderr, want) {
		t.Errorf("want the error %q in %s", want, r)
	}
	w.Terraform(0, "destroy", "-auto-approve")
	NothingLeft(t, p)
}

// keepsTheMachineTainted checks that the state keeps machine.web as the machine the platform
// made, tainted, and returns that machine's identifier ("" when the platform made none).
func keepsTheMachineTainted(t *testing.T, w *Workdir) string {
	t.Helper()
	var vmID string
	for _, in := range w.P.Inventory(fake.DefaultCustomer) {
		if strings.HasPrefix(in, "machine:") {
			vmID = strings.TrimPrefix(in, "machine:")
		}
	}
	in, ok := w.Managed()[rpfx+"machine.web"]
	switch {
	case vmID == "":
		t.Errorf("the platform made no machine")
	case !ok:
		t.Errorf("the state lost the machine %s the platform made", vmID)
	case text(in.Attrs["id"]) != vmID || !in.Tainted:
		t.Errorf("the state keeps machine %q (tainted %v), want %s tainted", text(in.Attrs["id"]), in.Tainted, vmID)
	}
	return vmID
}
