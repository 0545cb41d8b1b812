package common

import (
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
	"e2eproto/tfplugin5"
)

func flt(f float64) cty.Value { return cty.NumberFloatVal(f) }

// oneDiagnostic is the one error of diags as "summary | detail | path".
func oneDiagnostic(t *testing.T, what string, diags []*tfplugin5.Diagnostic) string {
	t.Helper()
	harness.OneError(t, what, diags)
	return diags[0].Summary + " | " + diags[0].Detail + " | " + harness.PathText(diags[0])
}

// A number an integer attribute cannot hold, or a value for an attribute only the platform sets,
// was taken as it stood: the create sent the whole part, the read stored the platform's value,
// and every later plan changed it back. Validation refuses both, pointing at the attribute; the
// plan refuses them too, for a value validation saw unknown, and nothing reaches the platform.
func TestConfigurationMistakesRefusedBeforeTheCreate(t *testing.T) {
	w := start(t, harness.Options{})
	machine := w.Resource("machine")
	cloudspace := w.Resource("cloudspace")
	const whole, computed = "Invalid integer value", "Value for a computed attribute"
	setByPlatform := func(key string) string {
		return computed + ` | The argument "` + key + `" is computed by the provider and cannot be set in the configuration: remove it. | .` + key
	}
	cases := []struct {
		name string
		r    *harness.Resource
		base kind
		vals map[string]cty.Value
		want string
	}{
		{"fractional vcpus", machine, answerIdentified[0], map[string]cty.Value{"vcpus": flt(1.5)},
			whole + ` | "vcpus" must be a whole number, got 1.5. | .vcpus`},
		{"fractional memory", machine, answerIdentified[0], map[string]cty.Value{"memory": flt(1024.7)},
			whole + ` | "memory" must be a whole number, got 1024.7. | .memory`},
		{"memory past 64 bits", machine, answerIdentified[0],
			map[string]cty.Value{"memory": cty.MustParseNumberVal("18446744073709551617")},
			whole + ` | "memory" must be a whole number from -9223372036854775808 to 9223372036854775807, got 18446744073709551617. | .memory`},
		{"fractional data disk", machine, answerIdentified[0],
			map[string]cty.Value{"data_disks": cty.ListVal([]cty.Value{num(7), flt(2.5)})},
			whole + ` | element 1 of "data_disks" must be a whole number, got 2.5. | .data_disks[1]`},
		{"host name", machine, answerIdentified[0], map[string]cty.Value{"hostname": str("my-host")}, setByPlatform("hostname")},
		{"machine identifier", machine, answerIdentified[0], map[string]cty.Value{"vm_id": num(5)}, setByPlatform("vm_id")},
		{"list of disks", machine, answerIdentified[0],
			map[string]cty.Value{"disks": cty.ListValEmpty(machine.Type.AttributeType("disks").ElementType())}, setByPlatform("disks")},
		{"cloudspace status", cloudspace, answerIdentified[2], map[string]cty.Value{"status": str("DEPLOYED")}, setByPlatform("status")},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.Platform.ResetCalls()
			cfg := with(c.r, c.base.config(w, c.r), c.vals)
			if got := oneDiagnostic(t, "validate", c.r.Validate(cfg)); got != c.want {
				t.Errorf("validate: %s\nwant       %s", got, c.want)
			}
			pr, _ := c.r.Plan(c.r.Null(), cfg)
			if got := oneDiagnostic(t, "plan", pr.Diagnostics); got != c.want {
				t.Errorf("plan: %s\nwant   %s", got, c.want)
			}
			if calls := w.Platform.AllCalls(); len(calls) != 0 {
				t.Errorf("platform calls: %v", calls)
			}
		})
	}

	// A data source's computed attribute, and an integer in a block of nested attributes.
	if got := oneDiagnostic(t, "validate", w.ValidateDataSource("machine", map[string]cty.Value{
		"customer_id": str(customer), "cloudspace_id": str(w.csID), "vm_id": num(w.vmID), "status": str("RUNNING")})); got != setByPlatform("status") {
		t.Errorf("machine data source: %s", got)
	}
	limits := cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{"memory_quota": flt(2), "vdisk_space_quota": flt(10.5),
		"public_ip_quota": cty.NullVal(cty.Number), "vcpu_quota": cty.NullVal(cty.Number), "external_network_quota": cty.NullVal(cty.Number)})})
	cfg := with(cloudspace, answerIdentified[2].config(w, cloudspace), map[string]cty.Value{"resource_limits": limits})
	if got, want := oneDiagnostic(t, "validate", cloudspace.Validate(cfg)),
		whole+` | "vdisk_space_quota" must be a whole number, got 10.5. | .resource_limits[0].vdisk_space_quota`; got != want {
		t.Errorf("cloudspace limits: %s\nwant %s", got, want)
	}

	// Whole numbers in any notation are what they say, and a value still unknown waits.
	ok := with(machine, answerIdentified[0].config(w, machine), map[string]cty.Value{"vcpus": flt(2), "memory": cty.MustParseNumberVal("2.048e3"),
		"data_disks": cty.ListVal([]cty.Value{cty.UnknownVal(cty.Number)})})
	harness.NoErrors(t, "validate", machine.Validate(ok))
}

// A change the platform cannot make in place keeps the guard's text as its summary, points at
// the attribute and says how to replace the object. Terraform plans a tainted object as a new
// one, without prior state: that plan takes the new value.
func TestGuardRefusalSaysHowToReplace(t *testing.T) {
	w := start(t, harness.Options{})
	cases := []struct {
		kind  kind
		key   string
		value cty.Value
	}{
		{answerIdentified[0], "image_id", num(w.imageID + 100)},
		{answerIdentified[1], "disk_name", str("renamed")},
		{answerIdentified[2], "location", str("loc2")},
		{answerIdentified[4], "objectspace_name", str("renamed")},
	}
	for _, c := range cases {
		t.Run(c.kind.short+" "+c.key, func(t *testing.T) {
			r := w.Resource(c.kind.short)
			cfg := c.kind.config(w, r)
			state := r.Create(cfg)
			changed := with(r, cfg, map[string]cty.Value{c.key: c.value})
			pr, _ := r.Plan(state, changed)
			harness.OneError(t, "plan", pr.Diagnostics)
			d := pr.Diagnostics[0]
			if d.Summary != refused(c.key) || harness.PathText(d) != "."+c.key ||
				!strings.Contains(d.Detail, `"terraform taint ADDRESS"`) || !strings.Contains(d.Detail, `"terraform apply"`) {
				t.Errorf("plan error %q at %q, detail %q", d.Summary, harness.PathText(d), d.Detail)
			}
			pr, planned := r.Plan(r.Null(), changed)
			harness.NoErrors(t, "plan of the tainted object", pr.Diagnostics)
			if got := planned.GetAttr(c.key); !got.RawEquals(c.value) {
				t.Errorf("planned %s %s, want %s", c.key, got.GoString(), c.value.GoString())
			}
		})
	}
}
