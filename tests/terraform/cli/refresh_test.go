//go:build terraformcli

package cli

import (
	"os"
	"path/filepath"
	"regexp"
	"sort"
	"strings"
	"testing"

	"e2e/fake"
	"e2e/harness"
)

// A plan of applied objects asks the platform once per object, its read (which is also its
// existence check), as a provider on the Go SDK does: the platform sees as many requests as the
// state holds objects, each the read of its type, besides what its data sources read. Those are
// read at every plan, so a plan that refreshes nothing shows what they ask, and what the
// refresh asks is the rest.
func TestPlanReadsEachObjectOnce(t *testing.T) {
	t.Parallel()
	for _, config := range []string{"drift", "data_disks", "every_type"} {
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
			w.Terraform(0, "plan", "-refresh=false", "-detailed-exitcode")
			for _, c := range p.Calls() {
				want[c.Op]++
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
// each resource type, whose read is its existence check; a lookup that fails otherwise fails
// the import with the platform's answer instead, and the state stays empty either way.
func TestImportOfAMissingObjectFails(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	cs := p.SeedCloudspace(t, location, "cs", vars["network_id"].(int64))
	store := p.SeedObjectspace(t, location, "store")
	customer := fake.DefaultCustomer
	// The identifier of the missing object, its other parts those of what the platform holds or,
	// naming nothing the platform holds, what the missing object would be named by.
	around := map[string]string{"customer_id": customer, "cloudspace_id": cs, "objectspace_id": store,
		"location": location, "domain_name": "missing.example.com", "type": "A",
		"local_cloudspace_ip": "10.1.0.1", "remote_cloudspace_ip": "10.2.0.1"}
	w := newWorkdir(t, p, "every_type", vars, "")
	// Each type's first object in the configuration.
	addrs := map[string]string{}
	for _, m := range regexp.MustCompile(`(?m)^resource "`+regexp.QuoteMeta(rpfx)+`(\w+)" "(\w+)"`).
		FindAllStringSubmatch(w.ReadFile("main.tf"), -1) {
		if addrs[m[1]] == "" {
			addrs[m[1]] = m[1] + "." + m[2]
		}
	}
	var types []string
	for ty := range harness.ProviderTypes(t).Resources {
		types = append(types, ty)
	}
	sort.Strings(types)
	for _, ty := range types {
		addr, op := addrs[ty], harness.RefreshOp(t, ty)
		if addr == "" {
			t.Errorf("no %s%s in tests/terraform/cli/testdata/every_type/main.tf to import into", rpfx, ty)
			continue
		}
		id := harness.ImportID(harness.ImportFormat(t, ty), func(part harness.ImportPart) string {
			if v, ok := around[part.Key]; ok && (part.Kind != "id" || part.Key == "customer_id") {
				return v
			}
			if part.Type == "int" {
				return "9999"
			}
			return "none"
		})
		r := w.Terraform(1, "import", "-input=false", rpfx+addr, id)
		if !strings.Contains(r.Stderr, "Cannot import non-existent remote object") {
			t.Errorf("import %s %s: %s", addr, id, r)
		}
		p.FailNth(op, 1, 503, `{"message":"platform busy"}`)
		r = w.Terraform(1, "import", "-input=false", rpfx+addr, id)
		if !strings.Contains(r.Stderr, "platform busy") || strings.Contains(r.Stderr, "non-existent") {
			t.Errorf("import %s %s with the lookup failing: %s", addr, id, r)
		}
	}
	if _, err := os.Stat(filepath.Join(w.Dir, "terraform.tfstate")); err == nil && len(w.Managed()) != 0 {
		t.Errorf("the failed imports left %v in the state", w.Managed())
	}
}
