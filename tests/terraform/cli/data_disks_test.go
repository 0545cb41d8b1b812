//go:build terraformcli

package cli

import (
	"strings"
	"testing"
)

// A free disk attached through a machine's data_disks, as the disk page has it: kept with
// ignore_changes on vm_id, the plans after the apply are empty and the disk stays the one the
// apply made. Without it every plan is refused at the vm_id line, saying to keep the disk with
// ignore_changes and never to taint it (which deletes it with its data), a destroy's plan too,
// and the disk is still not touched.
func TestADiskAttachedThroughDataDisksIsKept(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "data_disks", vars, "")
	w.Terraform(0, "apply", "-auto-approve")
	disk := w.Managed()[rpfx+"disk.logs"]
	machine := w.Managed()[rpfx+"machine.app"]
	if text(disk.Attrs["vm_id"]) != "0" {
		t.Errorf("the disk's vm_id in the state is %v after the apply, want the configured 0", disk.Attrs["vm_id"])
	}
	w.Terraform(0, "plan", "-detailed-exitcode")
	w.Terraform(0, "apply", "-auto-approve", "-refresh-only")
	if got := w.Managed()[rpfx+"disk.logs"].Attrs["vm_id"]; text(got) != text(machine.Attrs["vm_id"]) {
		t.Fatalf("the platform reports vm_id %v for the disk, want the machine's %v", got, machine.Attrs["vm_id"])
	}
	w.Terraform(0, "plan", "-detailed-exitcode")

	without := strings.Replace(w.ReadFile("main.tf"), "  lifecycle {\n    ignore_changes = [vm_id]\n  }\n", "", 1)
	if without == w.ReadFile("main.tf") {
		t.Fatal("testdata/data_disks/main.tf holds no ignore_changes block to take out")
	}
	kept := w.ReadFile("main.tf")
	w.WriteFile("main.tf", without)
	// The refusal points at the vm_id line and says how to keep the disk, never by tainting it.
	got := errorDiags(t, w.Terraform(1, "plan", "-json").Stdout)
	if len(got) != 1 || got[0].Summary != `cannot change "vm_id" value on existing resource` ||
		got[0].where() != lineOf(t, w, "vm_id") {
		t.Fatalf("plan without ignore_changes: %+v, want the vm_id refusal at its line", got)
	}
	for _, says := range []string{`"data_disks"`, "lifecycle { ignore_changes = [vm_id] }", "never by tainting it",
		"deletes the disk with its data"} {
		if !strings.Contains(got[0].Detail, says) {
			t.Errorf("the refusal's detail %q does not say %q", got[0].Detail, says)
		}
	}
	// The destroy's first step is such a plan, refused the same way.
	if r := w.Terraform(1, "destroy", "-auto-approve"); !strings.Contains(r.Stdout+r.Stderr, `cannot change "vm_id" value on existing resource`) {
		t.Errorf("without ignore_changes, destroy should be refused on vm_id: %s", r)
	}
	if got := w.Managed()[rpfx+"disk.logs"].Attrs["disk_id"]; text(got) != text(disk.Attrs["disk_id"]) {
		t.Errorf("the disk is %v after the plans, the apply made %v", got, disk.Attrs["disk_id"])
	}
	w.WriteFile("main.tf", kept)
	w.Terraform(0, "destroy", "-auto-approve")
	NothingLeft(t, p)
}
