package common

import (
	"fmt"
	"net"
	"sort"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

// importCase is an object made from a configuration, then imported by its identifier as
// `terraform import` does, for that same configuration to be planned over what the import gave.
type importCase struct {
	name, kind string
	config     func(t *testing.T, w *world, r *harness.Resource) cty.Value
	// withOptional: the import identifier carries the optional last part of the type's format
	// (a DNS record's value); the other parts it always carries.
	withOptional bool
	// planned names the attributes the plan over the import may set, each to its configured value,
	// and why no answer of the platform reports them. The update that stores them makes no
	// changing call.
	planned map[string]string
}

// Why an attribute differs after an import.
const (
	neverAnswered     = "no answer of the platform reports it"
	nicAddressNotKept = "the platform keeps no NIC address with a record"
	rescueNotAnswered = "no answer says which disk a machine was last started from"
	listedAsZero      = "the platform lists a record's unset numbers as 0"
)

func limitsBlock(memory, vdisk, publicIP, vcpu int64) cty.Value {
	return cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{
		"memory_quota": cty.NumberIntVal(memory), "vdisk_space_quota": num(vdisk), "public_ip_quota": num(publicIP),
		"vcpu_quota": num(vcpu), "external_network_quota": num(0)})})
}

// privateAddress is host number host of the cloudspace's private network.
func (w *world) privateAddress(t *testing.T, csID string, host byte) string {
	t.Helper()
	var info struct {
		PrivateNetwork string `json:"private_network"`
	}
	w.Platform.DoJSON(t, "GET", "/customers/"+customer+"/cloudspaces/"+csID, nil, &info)
	_, network, err := net.ParseCIDR(info.PrivateNetwork)
	if err != nil {
		t.Fatalf("private network of %s: %q", csID, info.PrivateNetwork)
	}
	ip := network.IP.To4()
	ip[3] = host
	return ip.String()
}

// nestedCloudspace makes a cloudspace inside parent on the platform, behind the provider's back.
func (w *world) nestedCloudspace(t *testing.T, parent, name string) string {
	t.Helper()
	var out struct {
		ID string `json:"cloudspace_id"`
	}
	w.Platform.DoJSON(t, "POST", "/customers/"+customer+"/cloudspaces", map[string]any{"location": loc, "name": name,
		"firewall": map[string]any{"parent_cloudspace_id": parent, "private": false, "custom": map[string]any{}}}, &out)
	return out.ID
}

func (w *world) machineConfig(r *harness.Resource, vals map[string]cty.Value) cty.Value {
	all := map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID), "name": str("imported"),
		"description": str("made, then imported"), "vcpus": num(2), "memory": num(2048), "image_id": num(w.imageID)}
	for k, v := range vals {
		all[k] = v
	}
	return r.Config(all)
}

var importCases = []importCase{
	{"machine with networks, a limit, an address and the gateway", "machine",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			// Networks out of their numeric order: the platform's order is the attach order.
			return w.machineConfig(r, map[string]cty.Value{"iops": num(500),
				"external_networks": cty.ListVal([]cty.Value{num(w.net2ID), num(w.netID)}),
				"private_ip":        str(w.privateAddress(t, w.csID, 77)), "act_as_default_gateway": cty.True})
		},
		false, nil},
	{"machine from a CD-ROM with user data and a data disk", "machine",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			data := w.Platform.SeedDisk(t, loc, "imported-data", 5, 0)
			return w.machineConfig(r, map[string]cty.Value{"image_id": cty.NullVal(cty.Number), "cdrom_id": num(3),
				"os_type": str("linux"), "userdata": str("#cloud-config"), "data_disks": cty.ListVal([]cty.Value{num(data)}),
				"iops": num(600), "private_ip": str(w.privateAddress(t, w.csID, 79))})
		},
		false,
		map[string]string{"cdrom_id": neverAnswered, "os_type": neverAnswered, "userdata": neverAnswered,
			"data_disks": neverAnswered}},
	// The import reads the boot disk's default limit and the address the platform chose; a
	// configuration that leaves both to the platform keeps them.
	{"machine whose address and disk limit the platform chose", "machine",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value { return w.machineConfig(r, nil) },
		false, nil},
	{"machine started from a rescue disk", "machine",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			rescue := w.Platform.SeedDisk(t, loc, "imported-rescue", 5, 0)
			return w.machineConfig(r, map[string]cty.Value{"iops": num(500), "disk_id": num(rescue),
				"private_ip": str(w.privateAddress(t, w.csID, 78))})
		},
		false, map[string]string{"disk_id": rescueNotAnswered}},

	{"cloudspace with a custom firewall", "cloudspace",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "name": str("imported"),
				"private": cty.False, "external_network_id": num(w.netID), "resource_limits": limitsBlock(4, 100, 2, 8),
				"custom_fw_type": str("Linux"), "custom_fw_vcpus": num(1), "custom_fw_memory": num(512)})
		},
		false,
		map[string]string{"private": neverAnswered, "custom_fw_type": neverAnswered, "custom_fw_vcpus": neverAnswered,
			"custom_fw_memory": neverAnswered}},
	{"nested cloudspace", "cloudspace",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "name": str("inner"),
				"private": cty.True, "parent_cloudspace_id": str(w.cs2ID), "resource_limits": limitsBlock(2, 50, 0, 4)})
		},
		false, map[string]string{"private": neverAnswered}},

	{"data disk", "disk",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "vm_id": num(w.vmID),
				"disk_name": str("imported"), "description": str("data disk"), "size": num(20), "type": str("DATA"),
				"iops": num(700)})
		},
		false, nil},

	{"port forward to a machine", "port_forwarding",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
				"protocol": str("tcp"), "local_port": num(22), "public_port": num(2222), "vm_id": num(w.vmID)})
		},
		false, nil},
	{"port forward to a nested cloudspace", "port_forwarding",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			nested := w.nestedCloudspace(t, w.csID, "forwarded-to")
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
				"protocol": str("tcp"), "local_port": num(443), "public_port": num(8443), "nested_cs_id": str(nested)})
		},
		false, nil},

	{"anti-affinity group", "antiaffinity",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
				"group_id": str("imported"), "spread": num(2)})
		},
		false, nil},
	{"anti-affinity membership", "machine_antiaffinity",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			w.Platform.DoJSON(t, "POST", "/customers/"+customer+"/cloudspaces/"+w.csID+"/anti-affinity-groups?group_id=members&spread=2", nil, nil)
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
				"group_id": str("members"), "vm_id": num(w.vmID)})
		},
		false, nil},
	{"cloudspace connection", "connected_cloudspaces",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
				"connected_cloudspace_id": str(w.cs2ID), "local_cloudspace_ip": str("10.10.0.1"),
				"remote_cloudspace_ip": str("10.10.0.2")})
		},
		false, nil},

	{"objectspace connected to two cloudspaces", "objectspace",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			// Not in the order of their identifiers: the platform answers them in the order made.
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc),
				"objectspace_name": str("imported"), "cloudspace_connections": strs(w.cs2ID, w.csID)})
		},
		false, nil},
	{"bucket", "objectspace_bucket",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer),
				"objectspace_id": str(w.Platform.SeedObjectspace(t, loc, "bucket-holder")), "name": str("photos"), "limit": num(500)})
		},
		false, nil},

	{"MX record, imported without its value", "dns_record",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "domain_name": str("mail.example.test"),
				"type": str("MX"), "value": str("mx1.example.test"), "priority": num(10)})
		},
		false, nil},
	{"MX record made without a priority", "dns_record",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "domain_name": str("backup.example.test"),
				"type": str("MX"), "value": str("mx9.example.test")})
		},
		false, map[string]string{"priority": listedAsZero}},
	{"SRV record, imported with its value", "dns_record",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "domain_name": str("_sip._tcp.example.test"),
				"type": str("SRV"), "value": str("sip.example.test"), "priority": num(10), "weight": num(5),
				"port": num(5060), "service": str("_sip"), "protocol": str("_tcp")})
		},
		true, nil},
	{"CAA record without a value", "dns_record",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "domain_name": str("example.test"),
				"type": str("CAA"), "flag": num(128), "tag": str("issue"), "caa_domain": str("ca.example.test")})
		},
		false, nil},
	{"A record for a NIC", "dns_record",
		func(t *testing.T, w *world, r *harness.Resource) cty.Value {
			return r.Config(map[string]cty.Value{"customer_id": str(customer), "domain_name": str("www.example.test"),
				"type": str("A"), "value": str("192.0.2.10"), "nic_ip": str("192.0.2.10")})
		},
		true, map[string]string{"nic_ip": nicAddressNotKept}},
}

// importID is the identifier the type's import format makes of the state's values.
func importID(t *testing.T, kind string, state cty.Value, withOptional bool) string {
	t.Helper()
	return harness.ImportID(harness.ImportFormat(t, kind), func(p harness.ImportPart) string {
		if p.Kind == "optional" && !withOptional {
			return ""
		}
		v := state.GetAttr(p.Key)
		if v.IsNull() || !v.IsKnown() {
			t.Fatalf("identifier part %s is %s", p.Key, v.GoString())
		}
		switch v.Type() {
		case cty.String:
			return v.AsString()
		case cty.Number:
			return v.AsBigFloat().Text('f', -1)
		}
		t.Fatalf("identifier part %s of type %s", p.Key, v.Type().FriendlyName())
		return ""
	})
}

// Every resource type, imported by the identifier its page documents, plans no change for the
// configuration that made the object, and the apply of that plan only reads. An attribute that no
// answer reports is the one exception: the plan stores its configured value, and only that, with
// an update that sends nothing to the platform.
func TestImportThenPlanChangesNothing(t *testing.T) {
	w := start(t, harness.Options{})
	covered := map[string]bool{}
	for _, c := range importCases {
		covered[harness.ResourcePrefix+c.kind] = true
		t.Run(c.name, func(t *testing.T) {
			r := w.Resource(c.kind)
			for name := range c.planned {
				if !r.Type.HasAttribute(name) {
					t.Fatalf("%s has no attribute %s", r.Name, name)
				}
			}
			cfg := c.config(t, w, r)
			made := r.Create(cfg)
			id := importID(t, c.kind, made, c.withOptional)
			diags, imported := r.Import(id)
			harness.NoErrors(t, "import "+id, diags)
			if imported.IsNull() || !imported.GetAttr("id").RawEquals(made.GetAttr("id")) {
				t.Fatalf("import %s gave %s, want the object %s", id, imported.GoString(), made.GetAttr("id").GoString())
			}

			pr, planned := r.Plan(imported, cfg)
			harness.NoErrors(t, "plan over the import", pr.Diagnostics)
			if len(pr.RequiresReplace) != 0 {
				t.Fatalf("plan over the import replaces the object for %v", pr.RequiresReplace)
			}
			for name := range r.Type.AttributeTypes() {
				was, now := imported.GetAttr(name), planned.GetAttr(name)
				why, expected := c.planned[name]
				switch {
				case expected && !now.RawEquals(cfg.GetAttr(name)):
					t.Errorf("%s (%s) planned as %s, want the configured %s", name, why, now.GoString(), cfg.GetAttr(name).GoString())
				case expected && was.RawEquals(now):
					t.Errorf("%s is imported as configured (%s), though the case says %s", name, was.GoString(), why)
				case !expected && !was.RawEquals(now):
					t.Errorf("plan over the import changes %s from %s to %s", name, was.GoString(), now.GoString())
				}
			}

			w.Platform.ResetCalls()
			ar, applied := r.Apply(imported, planned, cfg)
			harness.NoErrors(t, "apply over the import", ar.Diagnostics)
			for _, call := range w.Platform.Calls() {
				if call.Method != "GET" {
					t.Errorf("the apply over the import changed the platform: %s", call.String())
				}
			}
			r.RefreshPlansNothing(applied, cfg)
		})
	}
	for name := range w.Schema.ResourceSchemas {
		if !covered[name] {
			t.Errorf("no import case for %s: add one to importCases in tests/terraform/resources/common/import_test.go", name)
		}
	}
}

// An identifier with any one part empty, as an unset shell variable makes one (c1//42, /cs1/42,
// c1/), is refused for every resource type before any request, naming the part and the format,
// as a wrong number of parts is: sent, it would name another path (a list, another object).
func TestImportWithAnEmptyPartIsRefused(t *testing.T) {
	w := start(t, harness.Options{})
	var kinds []string
	for short, d := range harness.ProviderTypes(t).Resources {
		if d.Import != nil {
			kinds = append(kinds, short)
		}
	}
	sort.Strings(kinds)
	if len(kinds) != len(w.Schema.ResourceSchemas) {
		t.Errorf("%d types declare an import format, the schema has %d resource types: %v", len(kinds),
			len(w.Schema.ResourceSchemas), kinds)
	}
	form := func(p harness.ImportPart) string {
		if p.Kind == "optional" {
			return "[" + p.Key + "]"
		}
		return "<" + p.Key + ">"
	}
	for _, kind := range kinds {
		format := harness.ImportFormat(t, kind)
		var whole []string
		for _, p := range format {
			whole = append(whole, form(p))
		}
		r := w.Resource(kind)
		for empty := range format {
			parts := make([]string, len(format))
			for i, p := range format {
				switch {
				case i == empty:
				case p.Type == "int":
					parts[i] = "42"
				default:
					parts[i] = p.Key + "-1"
				}
			}
			id := strings.Join(parts, "/")
			t.Run(kind+" "+id, func(t *testing.T) {
				w.Platform.ResetCalls()
				diags, state := r.Import(id)
				want := fmt.Sprintf("unexpected import ID %q: %s is empty, expected format: %s", id, form(format[empty]),
					strings.Join(whole, "/"))
				if got := harness.OneError(t, "import "+id, diags); got != want {
					t.Errorf("import %q: %q, want %q", id, got, want)
				}
				if !state.IsNull() {
					t.Errorf("import %q gave %s", id, state.GoString())
				}
				if calls := w.Platform.Calls(); len(calls) != 0 {
					t.Errorf("import %q made calls: %v", id, calls)
				}
			})
		}
	}
}
