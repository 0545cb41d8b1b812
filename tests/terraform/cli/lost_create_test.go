//go:build terraformcli

package cli

import (
	"strings"
	"testing"

	"e2e/fake"
)

// The platform makes a machine and its answer is lost: cut off, or replaced by a gateway's 502
// with a long page. The apply fails naming the machine with the command that imports it, ahead
// of whatever the page holds, and keeps nothing of it in the state. Running that command brings
// it under management, and the next plan is empty.
func TestLostMachineCreateAnswerThenImport(t *testing.T) {
	page := "<html><head><style>" + strings.Repeat("body{margin:0;font-family:sans-serif} ", 540) +
		"</style></head><body>502 Bad Gateway</body></html>"
	for _, c := range []struct {
		name  string
		fault fake.Fault
	}{
		{"cut off", fake.Fault{Op: "createVirtualMachine", Cut: true}},
		{"a gateway's long 502", fake.Fault{Op: "createVirtualMachine", Status: 502, ContentType: "text/html",
			Body: page, TakeEffect: true}},
	} {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			lostMachineCreateThenImport(t, c.fault)
		})
	}
}

func lostMachineCreateThenImport(t *testing.T, fault fake.Fault) {
	p, vars := platform(t)
	vars["cloudspace_id"] = p.SeedCloudspace(t, location, "main", vars["network_id"].(int64))
	w := newWorkdir(t, p, "lost_create", vars, "")
	p.Inject(fault)
	r := w.Terraform(1, "apply", "-auto-approve")
	if n := len(p.Calls("createVirtualMachine")); n != 1 {
		t.Fatalf("%d machine creates, want 1", n)
	}
	// The diagnostic as one line of words, however Terraform wrapped and framed it.
	words := strings.Fields(strings.ReplaceAll(r.Stdout+r.Stderr, "│", " "))
	var cmd []string
	for i := 0; i+3 < len(words); i++ {
		if words[i] == "terraform" && words[i+1] == "import" && words[i+2] == "'"+rpfx+"machine.<name>'" {
			cmd = []string{"import", rpfx + "machine.web", strings.TrimRight(words[i+3], ";")}
			break
		}
	}
	if cmd == nil {
		t.Fatalf("the failed apply gives no import command for the machine: %s", r)
	}
	if _, kept := w.Managed()[rpfx+"machine.web"]; kept {
		t.Fatalf("the state keeps a machine nothing proves the create made")
	}
	var held string
	for _, in := range p.Inventory(fake.DefaultCustomer) {
		if strings.HasPrefix(in, "machine:") {
			held = strings.TrimPrefix(in, "machine:")
		}
	}
	if !strings.HasSuffix(cmd[2], "/"+held) {
		t.Errorf("the import command names %s, the platform made machine %s", cmd[2], held)
	}
	w.Terraform(0, cmd...)
	if changes := w.Plan(0); len(changes) > 0 {
		for _, c := range changes {
			if c.Action() != "no-op" {
				t.Errorf("after the import: %s %s (%v)", c.Action(), c.Address, c.Changed())
			}
		}
	}
	w.Terraform(0, "destroy", "-auto-approve")
	for _, in := range p.Inventory(fake.DefaultCustomer) {
		if strings.HasPrefix(in, "machine:") {
			t.Errorf("left on the platform: %s", in)
		}
	}
}
