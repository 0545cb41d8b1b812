//go:build terraformcli

package cli

import (
	"fmt"
	"net/http"
	"net/url"
	"strings"
	"testing"

	"e2e/fake"
)

// An object deleted behind Terraform's back: the next apply makes it again (and what depends on
// it, such as the membership of a deleted machine), a plan after that is empty, and a destroy
// succeeds and leaves nothing on the platform.
func TestDeletedBehindTerraformsBack(t *testing.T) {
	t.Parallel()
	cs := func(s map[string]Instance) string {
		return "/customers/" + fake.DefaultCustomer + "/cloudspaces/" + text(s[rpfx+"cloudspace.main"].Attrs["id"])
	}
	cases := []struct {
		name string
		path func(s map[string]Instance) string // of the DELETE, under /api/1
	}{
		{"machine with an anti-affinity membership and a port forward", func(s map[string]Instance) string {
			return fmt.Sprintf("%s/vms/%s?permanently=true", cs(s), text(s[rpfx+"machine.web"].Attrs["vm_id"]))
		}},
		{"anti-affinity group with a member", func(s map[string]Instance) string {
			return cs(s) + "/anti-affinity-groups/web-servers"
		}},
		{"objectspace with a bucket", func(s map[string]Instance) string {
			return fmt.Sprintf("/customers/%s/objectspaces/%s?permanently=true", fake.DefaultCustomer, text(s[rpfx+"objectspace.store"].Attrs["id"]))
		}},
		{"DNS record", func(s map[string]Instance) string {
			return "/alpha/customers/" + fake.DefaultCustomer + "/dns-records?" + url.Values{"domain_name": {"www.example.com"}, "record_type": {"A"}}.Encode()
		}},
	}
	for _, c := range cases {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			p, vars := platform(t)
			w := newWorkdir(t, p, "drift", vars, "")
			w.Terraform(0, "apply", "-auto-approve")
			before := len(p.Inventory(fake.DefaultCustomer))
			path := c.path(w.Managed())
			if status, body := p.Do(http.MethodDelete, path, nil); status >= 300 {
				t.Fatalf("DELETE %s: %d %s", path, status, body)
			}
			if len(p.Inventory(fake.DefaultCustomer)) >= before {
				t.Fatalf("DELETE %s took nothing away: %v", path, p.Inventory(fake.DefaultCustomer))
			}
			w.Terraform(0, "apply", "-auto-approve")
			if got := len(p.Inventory(fake.DefaultCustomer)); got != before {
				t.Errorf("%d objects on the platform after the apply, %d before the deletion: %v", got, before,
					p.Inventory(fake.DefaultCustomer))
			}
			w.Terraform(0, "plan", "-detailed-exitcode")
			w.Terraform(0, "destroy", "-auto-approve")
			NothingLeft(t, p)
		})
	}
}

// A disk made free and attached through a machine's data_disks reports that machine: every plan
// of the configuration that made it is refused at the vm_id line, and the refusal says to keep
// the disk with ignore_changes, never by tainting it (which deletes it with its data). With
// that, the plan is empty: the disk and its data stay.
func TestAttachedDiskKeptWithIgnoreChanges(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "attached_disk", vars, "")
	w.Terraform(0, "apply", "-auto-approve")

	got := errorDiags(t, w.Terraform(1, "plan", "-json").Stdout)
	if len(got) != 1 || got[0].Summary != `cannot change "vm_id" value on existing resource` ||
		got[0].where() != lineOf(t, w, "vm_id") {
		t.Fatalf("plan: %+v, want the vm_id refusal at its line", got)
	}
	for _, says := range []string{`"data_disks"`, "lifecycle { ignore_changes = [vm_id] }", "never by tainting it",
		"deletes the disk with its data"} {
		if !strings.Contains(got[0].Detail, says) {
			t.Errorf("the refusal's detail %q does not say %q", got[0].Detail, says)
		}
	}

	cfg := w.ReadFile("main.tf")
	kept := strings.Replace(cfg, "  vm_id       = 0\n", "  vm_id       = 0\n  lifecycle {\n    ignore_changes = [vm_id]\n  }\n", 1)
	if kept == cfg {
		t.Fatal("no vm_id line in main.tf")
	}
	w.WriteFile("main.tf", kept)
	w.Terraform(0, "plan", "-detailed-exitcode")
	w.Terraform(0, "destroy", "-auto-approve")
	NothingLeft(t, p)
}
