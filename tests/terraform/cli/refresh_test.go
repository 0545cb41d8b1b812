//go:build terraformcli

package cli

import (
	"os"
	"path/filepath"
	"strings"
	"testing"

	"e2e/fake"
	"e2e/harness"
)

// A plan of applied objects asks the platform once per object, its read (which is also its
// existence check), as a provider on the Go SDK does: the platform sees as many requests as the
// state holds objects, each the read of its type.
func TestPlanReadsEachObjectOnce(t *testing.T) {
	t.Parallel()
	for _, config := range []string{"drift", "data_disks"} {
		config := config
		t.Run(config, func(t *testing.T) {
			t.Parallel()
			p, vars := platform(t)
			w := newWorkdir(t, p, config, vars, "")
			w.Terraform(0, "apply", "-auto-approve")
			want := map[string]int{}
			for _, in := range w.Managed() {
				want[harness.RefreshOp(t, strings.TrimPrefix(in.Type, rpfx))]++
			}
			p.ResetCalls()
			w.Terraform(0, "plan", "-detailed-exitcode")
			got := map[string]int{}
			for _, c := range p.Calls() {
				got[c.Op]++
			}
			if diff := fake.CountDiff(want, got); len(diff) != 0 {
				t.Errorf("the plan's requests per operation, want -> got:\n  %s", strings.Join(diff, "\n  "))
			}
		})
	}
}

// An import of an identifier the platform holds no object for fails as Terraform words it, for
// each type whose read is its existence check; a lookup that fails otherwise fails the import
// with the platform's answer instead, and the state stays empty either way.
func TestImportOfAMissingObjectFails(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	cs := p.SeedCloudspace(t, location, "cs", vars["network_id"].(int64))
	store := p.SeedObjectspace(t, location, "store")
	customer := fake.DefaultCustomer
	// The identifier of the missing object, its other parts those of what the platform holds.
	around := map[string]string{"customer_id": customer, "cloudspace_id": cs, "objectspace_id": store, "location": location}
	cases := []struct{ config, addr, missing, op string }{
		{"drift", "machine.web", "9999", "getVirtualMachineInfo"},
		{"drift", "cloudspace.main", "cs-none", "getCloudspaceInfo"},
		{"drift", "port_forwarding.ssh", "pf-none", "getPortforward"},
		{"drift", "objectspace.store", "os-none", "getObjectspace"},
		{"drift", "objectspace_bucket.photos", "none", "getBucket"},
		{"data_disks", "disk.logs", "9999", "getDiskInfo"},
	}
	dirs := map[string]*Workdir{}
	for _, c := range cases {
		format := harness.ImportFormat(t, c.addr[:strings.IndexByte(c.addr, '.')])
		id := harness.ImportID(format, func(part harness.ImportPart) string {
			if part.Kind == "id" {
				return c.missing
			}
			return around[part.Key]
		})
		w := dirs[c.config]
		if w == nil {
			w = newWorkdir(t, p, c.config, vars, "")
			dirs[c.config] = w
		}
		r := w.Terraform(1, "import", "-input=false", rpfx+c.addr, id)
		if !strings.Contains(r.Stderr, "Cannot import non-existent remote object") {
			t.Errorf("import %s %s: %s", c.addr, id, r)
		}
		p.FailNth(c.op, 1, 503, `{"message":"platform busy"}`)
		r = w.Terraform(1, "import", "-input=false", rpfx+c.addr, id)
		if !strings.Contains(r.Stderr, "platform busy") || strings.Contains(r.Stderr, "non-existent") {
			t.Errorf("import %s %s with the lookup failing: %s", c.addr, id, r)
		}
	}
	for config, w := range dirs {
		if _, err := os.Stat(filepath.Join(w.Dir, "terraform.tfstate")); err == nil && len(w.Managed()) != 0 {
			t.Errorf("%s: the failed imports left %v in the state", config, w.Managed())
		}
	}
}
