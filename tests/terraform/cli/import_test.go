//go:build terraformcli

package cli

import (
	"fmt"
	"os"
	"path/filepath"
	"reflect"
	"sort"
	"strings"
	"testing"

	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hclwrite"
	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

// importID is the import identifier of an object of resource type short, made from its state
// by the format the type declares. The DNS records other than the A record are imported without
// their value, so the importer must find the value and the type's data by domain and type alone.
func importID(t *testing.T, short string, a map[string]any) string {
	t.Helper()
	return harness.ImportID(harness.ImportFormat(t, short), func(p harness.ImportPart) string {
		if short == "dns_record" && p.Kind == "optional" && a["type"] != "A" {
			return ""
		}
		return text(a[p.Key])
	})
}

// unreported are the attributes an import cannot fill, each where it applies (a resource type,
// or one object by address) and why: the first plan after the import takes the configuration's
// value for them, as an update that makes no call.
var unreported = []struct{ where, attr, reason string }{
	{"cloudspace", "private", "no answer of the platform reports the firewall setting the create was given"},
}

func isUnreported(c Change, attr string) bool {
	for i, u := range unreported {
		if u.attr == attr && (u.where == strings.TrimPrefix(c.Type, rpfx) || rpfx+u.where == c.Address) {
			unreportedSeen[i] = true
			return true
		}
	}
	return false
}

// unreportedSeen marks the entries of unreported a plan needed; one that no plan needs is to be
// taken off the list. Only TestImportEveryType reads the list, so no lock is needed.
var unreportedSeen = map[int]bool{}

// fixups are what the configuration Terraform generates for import blocks cannot be left as:
// the generated value is null, and the attribute is required.
var fixups = []struct{ typ, attr, reason string }{
	{"cloudspace", "private", "required, and no answer reports it, so Terraform writes null"},
}

// onlyUnreported fails for every planned change that is more than taking the configuration's
// value of attributes an import cannot fill.
func onlyUnreported(t *testing.T, changes []Change, wantImporting bool) {
	t.Helper()
	for _, c := range changes {
		if c.Mode != "managed" {
			continue
		}
		if c.Importing != wantImporting {
			t.Errorf("%s: importing %v, want %v", c.Address, c.Importing, wantImporting)
		}
		switch c.Action() {
		case "no-op":
		case "update":
			for _, a := range c.Changed() {
				if !isUnreported(c, a) {
					t.Errorf("%s: %s planned %s -> %s after the import", c.Address, a, show(c.Before[a]), show(c.After[a]))
				}
			}
		default:
			t.Errorf("%s: planned %s after the import (changes %v)", c.Address, c.Action(), c.Changed())
		}
	}
}

func show(v any) string {
	if v == nil {
		return "null"
	}
	return fmt.Sprintf("%v", v)
}

// Every resource type made by a configuration, forgotten and imported again by its identifier,
// plans no change with that configuration beyond the values no answer reports; then the same
// objects through import blocks, whose generated configuration is valid and plans the imports
// alone.
func TestImportEveryType(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "every_type", vars, "")
	w.Terraform(0, "apply", "-auto-approve")
	// What each object is now, with what later objects changed on it (a machine's disks) read in.
	w.Terraform(0, "apply", "-refresh-only", "-auto-approve")
	made := w.Managed()
	var addrs []string
	for a := range made {
		addrs = append(addrs, a)
	}
	sort.Strings(addrs)
	covered := map[string]bool{}
	for _, a := range addrs {
		covered[strings.TrimPrefix(made[a].Type, rpfx)] = true
	}
	for ty := range harness.ProviderTypes(t).Resources {
		if !covered[ty] {
			t.Errorf("the configuration makes no %s", ty)
		}
	}

	t.Run("terraform import", func(t *testing.T) {
		defer func(outer *testing.T) { w.T = outer }(w.T)
		w.T = t
		w.Terraform(0, append([]string{"state", "rm"}, addrs...)...)
		for _, a := range addrs {
			id := importID(t, strings.TrimPrefix(made[a].Type, rpfx), made[a].Attrs)
			r := w.Run("import", a, id)
			if r.Exit != 0 {
				t.Errorf("import %s %s: %s", a, id, r)
			}
		}
		if t.Failed() {
			t.FailNow()
		}
		onlyUnreported(t, w.Plan(2), false)
		for i, u := range unreported {
			if !unreportedSeen[i] {
				t.Errorf("no plan after an import needed %s %s (%s): take it off the list", u.where, u.attr, u.reason)
			}
		}
		if t.Failed() {
			return // an apply of that plan would change what the import blocks below import
		}
		applyMakesNoChange(t, w)
		w.Terraform(0, "plan", "-detailed-exitcode")
	})

	t.Run("import blocks with generated configuration", func(t *testing.T) {
		g := newWorkdir(t, p, "generated", vars, "")
		var blocks strings.Builder
		for _, a := range addrs {
			fmt.Fprintf(&blocks, "import {\n  to = %s\n  id = %q\n}\n\n", a, importID(t, strings.TrimPrefix(made[a].Type, rpfx), made[a].Attrs))
		}
		g.WriteFile("imports.tf", blocks.String())
		r := g.Run("plan", "-generate-config-out=generated.tf")
		if _, err := os.Stat(filepath.Join(g.Dir, "generated.tf")); err != nil {
			t.Fatalf("no generated configuration: %s", r)
		}
		fixUp(t, g, made)
		g.Terraform(0, "validate")
		changes := g.Plan(2)
		n := 0
		for _, c := range changes {
			if c.Mode == "managed" {
				n++
			}
		}
		if n != len(addrs) {
			t.Errorf("%d resource changes planned, want the %d imports", n, len(addrs))
		}
		onlyUnreported(t, changes, true)
		// What the generated configuration plans is the object as the configuration that made it
		// left it, but for what no answer reports.
		for _, c := range changes {
			if c.Mode != "managed" {
				continue
			}
			for attr, v := range made[c.Address].Attrs {
				if v != nil && !isUnreported(c, attr) && attr != "update_time" && !reflect.DeepEqual(c.After[attr], v) {
					t.Errorf("%s: %s = %s through the generated configuration, made as %s", c.Address, attr, show(c.After[attr]), show(v))
				}
			}
		}
		if t.Failed() {
			return
		}
		applyMakesNoChange(t, g)
		g.Terraform(0, "plan", "-detailed-exitcode")
	})
}

// applyMakesNoChange applies the saved plan tfplan, which must change nothing on the platform.
func applyMakesNoChange(t *testing.T, w *Workdir) {
	t.Helper()
	w.P.ResetCalls()
	w.Terraform(0, "apply", "tfplan")
	for _, c := range w.P.Calls() {
		if c.Method != "GET" {
			t.Errorf("the apply after the import called the platform: %s", c.String())
		}
	}
}

// fixUp sets each attribute fixups names, where Terraform generated null for it, to the value
// the object was made with.
func fixUp(t *testing.T, g *Workdir, made map[string]Instance) {
	t.Helper()
	src := g.ReadFile("generated.tf")
	f, diags := hclwrite.ParseConfig([]byte(src), "generated.tf", hcl.InitialPos)
	if diags.HasErrors() {
		t.Fatalf("generated.tf: %s", diags.Error())
	}
	for _, b := range f.Body().Blocks() {
		if b.Type() != "resource" || len(b.Labels()) != 2 {
			continue
		}
		addr := b.Labels()[0] + "." + b.Labels()[1]
		for _, fx := range fixups {
			if b.Labels()[0] != rpfx+fx.typ {
				continue
			}
			at := b.Body().GetAttribute(fx.attr)
			if at == nil || strings.TrimSpace(string(at.Expr().BuildTokens(nil).Bytes())) != "null" {
				continue
			}
			var v cty.Value
			switch x := made[addr].Attrs[fx.attr].(type) {
			case bool:
				v = cty.BoolVal(x)
			case string:
				v = cty.StringVal(x)
			default:
				t.Fatalf("%s.%s: no fix-up for the made value %v", addr, fx.attr, x)
			}
			t.Logf("generated %s.%s = null set to %s: %s", addr, fx.attr, v.GoString(), fx.reason)
			b.Body().SetAttributeValue(fx.attr, v)
		}
	}
	g.WriteFile("generated.tf", string(f.Bytes()))
}
