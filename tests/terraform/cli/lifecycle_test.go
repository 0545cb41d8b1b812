//go:build terraformcli

package cli

import (
	"encoding/json"
	"sort"
	"strings"
	"testing"

	"e2e/harness"
)

// The acceptance test of the field, with the real CLI: one configuration of every resource type
// and every data source is validated, planned, applied, planned again with nothing to do,
// changed in place, planned again with nothing to do, and destroyed, leaving nothing on the
// platform.
func TestEveryTypeLifecycle(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "every_type", vars, "")
	// What the in-place update (round 2) changes, and nothing else.
	updated := []string{rpfx + "antiaffinity.web", rpfx + "cloudspace.main", rpfx + "disk.data",
		rpfx + "machine.web", rpfx + "objectspace_bucket.photos"}
	var managed int
	w.Steps([]Step{
		{Name: "every type of the schema is in the configuration", Args: []string{"providers", "schema", "-json"},
			Check: func(t *testing.T, w *Workdir, r Result) { everyTypeConfigured(t, w, r.Stdout) }},
		{Name: "validate", Args: []string{"validate"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				if !strings.Contains(r.Stdout, "Success! The configuration is valid") {
					t.Errorf("validate says: %s", r.Stdout)
				}
			}},
		{Name: "plan creates every resource", Args: []string{"plan", "-out=tfplan", "-detailed-exitcode"}, Exit: 2,
			Check: func(t *testing.T, w *Workdir, r Result) {
				planned := map[string]bool{}
				for _, c := range w.showPlan() {
					if c.Mode == "managed" {
						managed++
						planned[c.Type] = true
						if c.Action() != "create" {
							t.Errorf("%s: planned %s, want create", c.Address, c.Action())
						}
					}
				}
				// What Terraform plans, not what the text holds: a block commented out makes nothing.
				for ty := range harness.ProviderTypes(t).Resources {
					if !planned[rpfx+ty] {
						t.Errorf("the plan creates no %s%s: add one to tests/terraform/cli/testdata/every_type/main.tf", rpfx, ty)
					}
				}
			}},
		{Name: "apply the saved plan", Args: []string{"apply", "tfplan"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				state := w.Managed()
				if len(state) != managed {
					t.Errorf("%d managed objects in the state, %d planned", len(state), managed)
				}
				// Read at plan time or during the apply, a data source is in the state once read.
				read := map[string]bool{}
				for _, in := range w.State() {
					if in.Mode == "data" {
						read[in.Type] = true
					}
				}
				for _, ty := range harness.ProviderTypes(t).DataSources {
					if !read[rpfx+ty] {
						t.Errorf("the apply read no data source %s%s: add one to tests/terraform/cli/testdata/every_type/main.tf", rpfx, ty)
					}
				}
				// The secrets check after every command is not vacuous: the state holds each kind.
				kinds := map[string]bool{}
				for name := range w.secrets() {
					kinds[name[strings.LastIndexAny(name, ". ")+1:]] = true
				}
				for _, k := range []string{"password", "secret", "0"} {
					if !kinds[k] {
						t.Errorf("no %s among the secrets the log checks look for (%v)", k, kinds)
					}
				}
			}},
		{Name: "a second plan is empty", Args: []string{"plan", "-detailed-exitcode"}},
		{Name: "the update plans only in-place changes", Before: func(w *Workdir) { w.SetVar("round", 2) },
			Args: []string{"plan", "-out=tfplan", "-detailed-exitcode"}, Exit: 2,
			Check: func(t *testing.T, w *Workdir, r Result) {
				var got []string
				for _, c := range w.showPlan() {
					switch {
					case c.Mode == "data":
					case c.Action() == "update":
						got = append(got, c.Address)
					case c.Action() != "no-op":
						t.Errorf("%s: planned %s in an in-place update", c.Address, c.Action())
					}
				}
				sort.Strings(got)
				if strings.Join(got, " ") != strings.Join(updated, " ") {
					t.Errorf("updates planned for %v, want %v", got, updated)
				}
			}},
		{Name: "apply the update", Args: []string{"apply", "tfplan"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				s := w.Managed()
				for addr, want := range map[string][2]string{
					rpfx + "cloudspace.main":           {"name", "main-2"},
					rpfx + "machine.web":               {"description", "web server, round 2"},
					rpfx + "disk.data":                 {"size", "20"},
					rpfx + "antiaffinity.web":          {"spread", "3"},
					rpfx + "objectspace_bucket.photos": {"limit", "3000"},
				} {
					if got := text(s[addr].Attrs[want[0]]); got != want[1] {
						t.Errorf("%s.%s = %q after the update, want %q", addr, want[0], got, want[1])
					}
				}
			}},
		{Name: "a plan after the update is empty", Args: []string{"plan", "-detailed-exitcode"}},
		{Name: "destroy", Args: []string{"destroy", "-auto-approve"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				if s := w.Managed(); len(s) > 0 {
					t.Errorf("left in the state: %v", s)
				}
				NothingLeft(t, w.P)
			}},
	})
}

// showPlan reads the saved plan tfplan.
func (w *Workdir) showPlan() []Change {
	w.T.Helper()
	return w.readPlan(w.Terraform(0, "show", "-json", "tfplan").Stdout)
}

// everyTypeConfigured fails for each resource type or data source of the provider's schema
// that the configuration leaves out.
func everyTypeConfigured(t *testing.T, w *Workdir, schemaJSON string) {
	var s struct {
		Schemas map[string]struct {
			Resources   map[string]any `json:"resource_schemas"`
			DataSources map[string]any `json:"data_source_schemas"`
		} `json:"provider_schemas"`
	}
	if err := json.Unmarshal([]byte(schemaJSON), &s); err != nil {
		t.Fatalf("schema JSON: %v", err)
	}
	cfg := w.ReadFile("main.tf")
	n := 0
	for _, ps := range s.Schemas {
		for ty := range ps.Resources {
			n++
			if !strings.Contains(cfg, `resource "`+ty+`"`) {
				t.Errorf("resource type %s is not in the configuration", ty)
			}
		}
		for ty := range ps.DataSources {
			n++
			if !strings.Contains(cfg, `data "`+ty+`"`) {
				t.Errorf("data source %s is not in the configuration", ty)
			}
		}
	}
	// Guards against checking nothing: what Terraform read is all the provider defines.
	defined := harness.ProviderTypes(t)
	if want := len(defined.Resources) + len(defined.DataSources); n != want {
		t.Errorf("the schema holds %d types, want the %d resource types and %d data sources", n,
			len(defined.Resources), len(defined.DataSources))
	}
}
