//go:build terraformcli

package cli

import (
	"fmt"
	"net/http"
	"net/url"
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
