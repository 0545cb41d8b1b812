package examples

import (
	"fmt"
	"path/filepath"
	"strings"
	"testing"
	"time"

	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hcldec"
	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

// Every resource example is planned, applied, refreshed and destroyed against the fake
// platform, as a user who copied it would run it: the identifiers it names (customer, cloudspaces,
// machine, image, networks, objectspace) become those of objects made on the platform first,
// and references between its blocks resolve to what the earlier blocks' applies returned.
func TestResourceExamplesApply(t *testing.T) {
	srcs, err := Sources(repoRoot(t))
	if err != nil {
		t.Fatal(err)
	}
	applied := 0
	for _, src := range srcs {
		dir, file := filepath.Split(src.Name)
		if file != "resource.tf" || !strings.HasPrefix(dir, filepath.Join("examples", "resources")+string(filepath.Separator)) {
			continue
		}
		applied++
		src := src
		t.Run(filepath.Base(dir), func(t *testing.T) {
			t.Parallel()
			applyExample(t, src)
		})
	}
	if applied == 0 {
		t.Fatal("no resource example found")
	}
}

const exampleLoc = "loc1"

// literals maps, per attribute, the identifiers the examples write to the platform's.
func literals(w fake.Surroundings) map[string]map[string]cty.Value {
	s, n := cty.StringVal, func(v int64) cty.Value { return cty.NumberIntVal(v) }
	return map[string]map[string]cty.Value{
		"customer_id":             {"my-customer": s(fake.DefaultCustomer)},
		"cloudspace_id":           {"cs1001": s(w.Cloudspace)},
		"connected_cloudspace_id": {"cs1002": s(w.Other)},
		"cloudspace_connections":  {"cs-web": s(w.Cloudspace), "cs-db": s(w.Other)},
		"external_network_id":     {"13": n(w.Network)},
		"external_networks":       {"5": n(w.Network)},
		"image_id":                {"11": n(w.Image)},
		"vm_id":                   {"42": n(w.Machine)},
		"objectspace_id":          {"os7001": s(w.Objectspace)},
	}
}

// resolve puts the platform's identifiers in place of the example's, in top-level attributes
// and the elements of their lists; a literal the table does not know fails the test, so an
// example that names a new object is noticed.
func resolve(t *testing.T, cfg cty.Value, table map[string]map[string]cty.Value) cty.Value {
	t.Helper()
	one := func(attr string, v cty.Value) cty.Value {
		if v.IsNull() || !v.IsKnown() || !v.Type().IsPrimitiveType() {
			return v
		}
		text := ""
		switch v.Type() {
		case cty.String:
			text = v.AsString()
		case cty.Number:
			text = v.AsBigFloat().Text('f', -1)
		default:
			return v
		}
		to, ok := table[attr][text]
		if !ok {
			t.Fatalf("attribute %s = %s: no platform object stands for it", attr, text)
		}
		return to
	}
	out := cfg.AsValueMap()
	for attr := range table {
		v, ok := out[attr]
		if !ok || v.IsNull() || !v.IsKnown() {
			continue
		}
		if v.Type().IsListType() {
			var elems []cty.Value
			for _, e := range v.AsValueSlice() {
				elems = append(elems, one(attr, e))
			}
			if len(elems) > 0 {
				out[attr] = cty.ListVal(elems)
			}
			continue
		}
		out[attr] = one(attr, v)
	}
	return cty.ObjectVal(out)
}

// wholeDecoder reads a block into its whole type, attributes the provider alone sets left null,
// so that the result is a configuration as Terraform sends it.
func wholeDecoder(b *tfplugin5.Schema_Block) (hcldec.ObjectSpec, error) {
	fields := hcldec.ObjectSpec{}
	for _, a := range b.Attributes {
		ty, err := ctyjson.UnmarshalType(a.Type)
		if err != nil {
			return nil, err
		}
		fields[a.Name] = &hcldec.AttrSpec{Name: a.Name, Type: ty, Required: a.Required}
	}
	for _, nb := range b.BlockTypes {
		nested, err := wholeDecoder(nb.Block)
		if err != nil {
			return nil, err
		}
		if nb.Nesting != tfplugin5.Schema_NestedBlock_LIST {
			return nil, fmt.Errorf("block %s: nesting %v not used by any example", nb.TypeName, nb.Nesting)
		}
		fields[nb.TypeName] = &hcldec.BlockListSpec{TypeName: nb.TypeName, Nested: nested,
			MinItems: int(nb.MinItems), MaxItems: int(nb.MaxItems)}
	}
	return fields, nil
}

func applyExample(t *testing.T, src Source) {
	parsed, diags := Parse(src)
	if diags.HasErrors() {
		t.Fatalf("%s: %s", src.Name, diags.Error())
	}
	declares := map[string]bool{}
	for _, b := range parsed.Content.Blocks {
		if b.Type == "resource" {
			declares[b.Labels[0]] = true
		}
	}
	p := fake.Start(t)
	group := "web-servers" // the group a membership example joins, unless the example makes it
	if declares[harness.ResourcePrefix+"antiaffinity"] {
		group = ""
	}
	table := literals(p.SeedSurroundings(t, exampleLoc, group))
	d := harness.Drive(t, p, harness.Options{CallTimeout: 2 * time.Minute})

	// What the blocks applied so far returned, as references to them see it.
	done := map[string]map[string]cty.Value{}
	ctx := func() *hcl.EvalContext {
		vars := map[string]cty.Value{}
		for ty, names := range done {
			vars[ty] = cty.ObjectVal(names)
		}
		return &hcl.EvalContext{Variables: vars}
	}
	type made struct {
		r     *harness.Resource
		state cty.Value
	}
	var all []made
	for _, b := range parsed.Content.Blocks {
		if b.Type != "resource" {
			continue
		}
		r := d.Resource(strings.TrimPrefix(b.Labels[0], harness.ResourcePrefix))
		dec, err := wholeDecoder(r.Block)
		if err != nil {
			t.Fatalf("%s: %v", b.Labels[0], err)
		}
		_, rest, _ := b.Body.PartialContent(metaSchema)
		raw, diags := hcldec.Decode(rest, dec, ctx())
		if diags.HasErrors() {
			t.Fatalf("%s.%s: %s", b.Labels[0], b.Labels[1], diags.Error())
		}
		cfg := resolve(t, raw, table)
		state := r.Create(cfg)
		if t.Failed() {
			t.FailNow()
		}
		state = r.RefreshPlansNothing(state, cfg)
		all = append(all, made{r, state})
		if done[b.Labels[0]] == nil {
			done[b.Labels[0]] = map[string]cty.Value{}
		}
		done[b.Labels[0]][b.Labels[1]] = state
	}
	for i := len(all) - 1; i >= 0; i-- {
		harness.NoErrors(t, "destroy", all[i].r.Destroy(all[i].state))
	}
}
