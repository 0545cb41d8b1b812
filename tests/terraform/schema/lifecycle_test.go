package schema

import (
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"

	"e2e/harness"
	"e2eproto/tfplugin5"
)

// plan asks for a plan as Terraform does and applies Terraform's plan checks to the answer.
func (s *session) plan(prior, config cty.Value) (*tfplugin5.PlanResourceChange_Response, cty.Value) {
	s.t.Helper()
	b, ty := s.thingBlock(), s.thingType()
	proposed := cty.NullVal(ty)
	if !config.IsNull() {
		proposed = harness.ProposedNewState(b, prior, config)
	}
	r, err := s.p.PlanResourceChange(ctx(), &tfplugin5.PlanResourceChange_Request{
		TypeName:         thing,
		PriorState:       harness.Msgpack(s.t, prior, ty),
		ProposedNewState: harness.Msgpack(s.t, proposed, ty),
		Config:           harness.Msgpack(s.t, config, ty),
	})
	if err != nil {
		s.t.Fatalf("PlanResourceChange: %v", err)
	}
	planned := harness.Decode(s.t, r.PlannedState, ty)
	if !r.LegacyTypeSystem {
		s.t.Errorf("plan answer without legacy_type_system")
	}
	if f := harness.CheckPlan(b, config, planned); len(r.Diagnostics) == 0 && !f.Empty() {
		s.t.Errorf("Terraform would object to this plan: %s", f)
	}
	return r, planned
}

// apply applies a plan and applies Terraform's apply check to the new state.
func (s *session) apply(prior, planned, config cty.Value) (*tfplugin5.ApplyResourceChange_Response, cty.Value) {
	s.t.Helper()
	ty := s.thingType()
	r, err := s.p.ApplyResourceChange(ctx(), &tfplugin5.ApplyResourceChange_Request{
		TypeName:     thing,
		PriorState:   harness.Msgpack(s.t, prior, ty),
		PlannedState: harness.Msgpack(s.t, planned, ty),
		Config:       harness.Msgpack(s.t, config, ty),
	})
	if err != nil {
		s.t.Fatalf("ApplyResourceChange: %v", err)
	}
	newState := harness.Decode(s.t, r.NewState, ty)
	if f := harness.CheckApply(s.thingBlock(), config, planned, newState); len(r.Diagnostics) == 0 && !f.Empty() {
		s.t.Errorf("Terraform would report this apply: %s", f)
	}
	return r, newState
}

func (s *session) read(state cty.Value) (*tfplugin5.ReadResource_Response, cty.Value) {
	s.t.Helper()
	ty := s.thingType()
	r, err := s.p.ReadResource(ctx(), &tfplugin5.ReadResource_Request{TypeName: thing, CurrentState: harness.Msgpack(s.t, state, ty), Private: []byte("keep")})
	if err != nil {
		s.t.Fatalf("ReadResource: %v", err)
	}
	if string(r.Private) != "keep" {
		s.t.Errorf("private data changed to %q", r.Private)
	}
	return r, harness.Decode(s.t, r.NewState, ty)
}

// create plans and applies config from nothing.
func (s *session) create(config cty.Value) cty.Value {
	s.t.Helper()
	ty := s.thingType()
	r, planned := s.plan(cty.NullVal(ty), config)
	noErrors(s.t, "plan create", r.Diagnostics)
	a, state := s.apply(cty.NullVal(ty), planned, config)
	noErrors(s.t, "apply create", a.Diagnostics)
	return state
}

func (s *session) thingConfig(vals map[string]cty.Value) cty.Value {
	return object(s.thingBlock(), vals)
}

func disks(sizes ...int64) cty.Value {
	var out []cty.Value
	for _, n := range sizes {
		out = append(out, cty.ObjectVal(map[string]cty.Value{"size": cty.NumberIntVal(n), "kind": cty.NullVal(cty.String)}))
	}
	return cty.ListVal(out)
}

func baseConfig(s *session, name string) map[string]cty.Value {
	return map[string]cty.Value{
		"name": cty.StringVal(name),
		"size": cty.NumberIntVal(1),
		"zone": cty.StringVal("z1"),
		"tags": cty.MapVal(map[string]cty.Value{"env": cty.StringVal("prod")}),
		"disk": disks(10),
	}
}

func hasAttrPath(paths []*tfplugin5.AttributePath, name string) bool {
	for _, p := range paths {
		if len(p.Steps) == 1 && p.Steps[0].GetAttributeName() == name {
			return true
		}
	}
	return false
}

func TestResourceLifecycle(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	noErrors(t, "configure", s.configure(nil))
	ty := s.thingType()

	// Create: computed values unknown in the plan, known after apply.
	cfg := s.thingConfig(baseConfig(s, "a"))
	_, planned := s.plan(cty.NullVal(ty), cfg)
	for _, attr := range []string{"id", "serial", "label"} {
		if planned.GetAttr(attr).IsKnown() {
			t.Errorf("planned %s should be unknown on create: %s", attr, planned.GetAttr(attr).GoString())
		}
	}
	_, state := s.apply(cty.NullVal(ty), planned, cfg)
	if state.GetAttr("id").AsString() == "" || !state.GetAttr("label").RawEquals(cty.StringVal("label-a")) ||
		!state.GetAttr("disk").Index(cty.NumberIntVal(0)).GetAttr("kind").RawEquals(cty.StringVal("standard")) {
		t.Fatalf("created state: %s", state.GoString())
	}

	// Refresh, then a plan with no change.
	rr, refreshed := s.read(state)
	noErrors(t, "refresh", rr.Diagnostics)
	if !refreshed.RawEquals(state) {
		t.Fatalf("refresh changed the state:\n%s\n%s", state.GoString(), refreshed.GoString())
	}
	pr, same := s.plan(refreshed, cfg)
	if !same.RawEquals(refreshed) || len(pr.RequiresReplace) != 0 {
		t.Fatalf("no-change plan differs: %s (replace %v)", same.GoString(), pr.RequiresReplace)
	}

	// Update in place: computed values keep their prior values.
	upd := baseConfig(s, "b")
	upd["size"] = cty.NumberIntVal(2)
	upd["disk"] = disks(10, 20)
	updCfg := s.thingConfig(upd)
	pr, planned = s.plan(refreshed, updCfg)
	if len(pr.RequiresReplace) != 0 || !planned.GetAttr("serial").RawEquals(state.GetAttr("serial")) ||
		!planned.GetAttr("id").RawEquals(state.GetAttr("id")) {
		t.Fatalf("update plan: %s (replace %v)", planned.GoString(), pr.RequiresReplace)
	}
	ar, updated := s.apply(refreshed, planned, updCfg)
	noErrors(t, "apply update", ar.Diagnostics)
	if !updated.GetAttr("name").RawEquals(cty.StringVal("b")) || updated.GetAttr("disk").LengthInt() != 2 {
		t.Fatalf("updated state: %s", updated.GoString())
	}

	// A ForceNew change is a replacement: every computed value is unknown again.
	moved := baseConfig(s, "b")
	moved["zone"] = cty.StringVal("z2")
	pr, planned = s.plan(updated, s.thingConfig(moved))
	noErrors(t, "replace plan", pr.Diagnostics)
	if !hasAttrPath(pr.RequiresReplace, "zone") || planned.GetAttr("serial").IsKnown() || planned.GetAttr("id").IsKnown() {
		t.Fatalf("replacement plan: %s (replace %v)", planned.GoString(), pr.RequiresReplace)
	}

	// CustomizeDiff stops the plan.
	pr, _ = s.plan(updated, s.thingConfig(baseConfig(s, "forbidden")))
	if d := oneError(t, "customize diff", pr.Diagnostics); d.Summary != `name "forbidden" is not allowed` || pr.PlannedState != nil && len(pr.PlannedState.Msgpack) > 0 {
		t.Fatalf("customize diff: %q, planned %v", d.Summary, pr.PlannedState)
	}

	// Destroy: plan null, apply to null.
	pr, planned = s.plan(updated, cty.NullVal(ty))
	noErrors(t, "destroy plan", pr.Diagnostics)
	if !planned.IsNull() {
		t.Fatalf("destroy plan: %s", planned.GoString())
	}
	ar, gone := s.apply(updated, cty.NullVal(ty), cty.NullVal(ty))
	noErrors(t, "destroy", ar.Diagnostics)
	if !gone.IsNull() {
		t.Fatalf("state after delete: %s", gone.GoString())
	}
}

func TestResourceValidation(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	noErrors(t, "configure", s.configure(nil))
	vals := baseConfig(s, "a")
	vals["disk"] = disks(1, 2, 3)
	r, err := s.p.ValidateResourceTypeConfig(ctx(), &tfplugin5.ValidateResourceTypeConfig_Request{TypeName: thing,
		Config: harness.Msgpack(t, s.thingConfig(vals), s.thingType())})
	if err != nil {
		t.Fatal(err)
	}
	if d := oneError(t, "max items", r.Diagnostics); d.Summary != "Too many list items" ||
		d.Detail != "Attribute supports 2 item maximum, but config has 3 declared." {
		t.Fatalf("got %q / %q", d.Summary, d.Detail)
	}
}

func TestExistsReportsTheObjectGone(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	noErrors(t, "configure", s.configure(nil))
	state := s.create(s.thingConfig(baseConfig(s, "a")))
	forget := s.schema.DataSourceSchemas["schematest_forget"].Block
	ft := harness.ImpliedType(forget)
	fr, err := s.p.ReadDataSource(ctx(), &tfplugin5.ReadDataSource_Request{TypeName: "schematest_forget",
		Config: harness.Msgpack(t, object(forget, map[string]cty.Value{"key": state.GetAttr("id")}), ft)})
	if err != nil {
		t.Fatal(err)
	}
	noErrors(t, "forget", fr.Diagnostics)
	r, after := s.read(state)
	noErrors(t, "refresh", r.Diagnostics)
	if !after.IsNull() {
		t.Fatalf("refresh kept a vanished object: %s", after.GoString())
	}
}

func TestImport(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	noErrors(t, "configure", s.configure(nil))
	state := s.create(s.thingConfig(baseConfig(s, "a")))
	id := state.GetAttr("id").AsString()
	r, err := s.p.ImportResourceState(ctx(), &tfplugin5.ImportResourceState_Request{TypeName: thing, Id: "z9/" + id})
	if err != nil {
		t.Fatal(err)
	}
	noErrors(t, "import", r.Diagnostics)
	if len(r.ImportedResources) != 1 || r.ImportedResources[0].TypeName != thing {
		t.Fatalf("imported: %v", r.ImportedResources)
	}
	imported := harness.Decode(t, r.ImportedResources[0].State, s.thingType())
	if !imported.GetAttr("id").RawEquals(cty.StringVal(id)) || !imported.GetAttr("zone").RawEquals(cty.StringVal("z9")) {
		t.Fatalf("imported state: %s", imported.GoString())
	}
	rr, read := s.read(imported)
	noErrors(t, "read after import", rr.Diagnostics)
	if !read.RawEquals(state) {
		t.Fatalf("read after import:\n%s\nwant\n%s", read.GoString(), state.GoString())
	}

	r, _ = s.p.ImportResourceState(ctx(), &tfplugin5.ImportResourceState_Request{TypeName: thing, Id: "no-slash"})
	oneError(t, "bad import id", r.Diagnostics)
}

func TestCreateThatFailsAfterSettingTheIdKeepsTheState(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	noErrors(t, "configure", s.configure(nil))
	ty := s.thingType()
	vals := baseConfig(s, "a")
	vals["fail_after_create"] = cty.True
	cfg := s.thingConfig(vals)
	_, planned := s.plan(cty.NullVal(ty), cfg)
	r, err := s.p.ApplyResourceChange(ctx(), &tfplugin5.ApplyResourceChange_Request{TypeName: thing,
		PriorState: harness.Msgpack(t, cty.NullVal(ty), ty), PlannedState: harness.Msgpack(t, planned, ty), Config: harness.Msgpack(t, cfg, ty)})
	if err != nil {
		t.Fatal(err)
	}
	if d := oneError(t, "create", r.Diagnostics); d.Summary != "create failed after the object was made" {
		t.Fatalf("got %q", d.Summary)
	}
	state := harness.Decode(t, r.NewState, ty)
	if state.IsNull() || state.GetAttr("id").IsNull() || state.GetAttr("id").AsString() == "" {
		t.Fatalf("the created object must stay in the state: %s", state.GoString())
	}
	if !state.GetAttr("serial").IsNull() {
		t.Fatalf("unknowns left in the state must be null: %s", state.GoString())
	}
}

func TestUpgradeResourceState(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	ty := s.thingType()
	cases := map[string]*tfplugin5.RawState{
		"json":    {Json: []byte(`{"id":"thing-7","name":"a","zone":"z1","size":3,"gone_attr":{"x":1},"disk":[{"size":10,"kind":"ssd"}]}`)},
		"flatmap": {Flatmap: map[string]string{"id": "thing-7", "name": "a", "zone": "z1", "size": "3", "gone_attr": "x", "disk.#": "1", "disk.0.size": "10", "disk.0.kind": "ssd"}},
	}
	for name, raw := range cases {
		r, err := s.p.UpgradeResourceState(ctx(), &tfplugin5.UpgradeResourceState_Request{TypeName: thing, Version: 0, RawState: raw})
		if err != nil {
			t.Fatal(err)
		}
		noErrors(t, name, r.Diagnostics)
		v := harness.Decode(t, r.UpgradedState, ty)
		if !v.GetAttr("size").RawEquals(cty.NumberIntVal(3)) || !v.GetAttr("tags").IsNull() ||
			!v.GetAttr("disk").Index(cty.NumberIntVal(0)).GetAttr("kind").RawEquals(cty.StringVal("ssd")) {
			t.Fatalf("%s: upgraded %s", name, v.GoString())
		}
	}
}

// A prior state whose values are typed otherwise than the schema types them (hand-edited, or
// written by another tool or an older schema) upgrades to what Terraform's own JSON decoding of
// state makes of it, converted to the schema's types; what that decoding refuses is refused,
// with the attribute named.
func TestUpgradeResourceStateConvertsAsTerraformDecodes(t *testing.T) {
	s := start(t, "SCHEMATEST_TOKEN=tok")
	ty := s.thingType()
	cases := []struct {
		name, attrs string
		refused     string // the attribute the error names; empty: upgraded
	}{
		{"bool from its text", `"fail_after_create":"false"`, ""},
		{"bool from true's text", `"fail_after_create":"true"`, ""},
		{"bool from 1", `"fail_after_create":"1"`, ""},
		{"bool from 0", `"fail_after_create":"0"`, ""},
		{"bool as a bool", `"fail_after_create":true`, ""},
		{"string from a number", `"name":5`, ""},
		{"string from a fraction", `"name":5.50`, ""},
		{"string from a bool", `"label":false`, ""},
		{"number from its text", `"size":"3"`, ""},
		{"nested", `"disk":[{"size":"10","kind":7}]`, ""},
		{"map element from a bool", `"tags":{"on":true,"n":2}`, ""},
		{"bool from another spelling", `"fail_after_create":"True"`, "fail_after_create"},
		{"bool from yes", `"fail_after_create":"yes"`, "fail_after_create"},
		{"bool from a number", `"fail_after_create":1`, "fail_after_create"},
		{"number from a word", `"size":"three"`, "size"},
		{"number from a bool", `"size":true`, "size"},
		{"string from a list", `"name":["a"]`, "name"},
		{"nested refusal", `"disk":[{"size":false,"kind":"ssd"}]`, "disk"},
	}
	for _, c := range cases {
		raw := `{"id":"thing-7","zone":"z1","disk":[],` + c.attrs + `}`
		if strings.Contains(c.attrs, `"disk"`) {
			raw = `{"id":"thing-7","zone":"z1",` + c.attrs + `}`
		}
		want, terraformErr := ctyjson.Unmarshal([]byte(raw), ty)
		if (terraformErr != nil) != (c.refused != "") {
			t.Fatalf("%s: the table is wrong: Terraform's decoding gives %v", c.name, terraformErr)
		}
		r, err := s.p.UpgradeResourceState(ctx(), &tfplugin5.UpgradeResourceState_Request{
			TypeName: thing, Version: 0, RawState: &tfplugin5.RawState{Json: []byte(raw)}})
		if err != nil {
			t.Fatal(err)
		}
		if c.refused != "" {
			d := oneError(t, c.name, r.Diagnostics)
			if d.Summary != "Invalid prior state" || !strings.Contains(d.Detail, "."+c.refused) {
				t.Errorf("%s: %q %q, want the attribute %s named", c.name, d.Summary, d.Detail, c.refused)
			}
			continue
		}
		noErrors(t, c.name, r.Diagnostics)
		if got := harness.Decode(t, r.UpgradedState, ty); !got.RawEquals(want) {
			t.Errorf("%s: upgraded to %s\nTerraform decodes %s", c.name, got.GoString(), want.GoString())
		}
	}
}
