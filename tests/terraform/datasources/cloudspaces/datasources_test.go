package cloudspaces

import (
	"fmt"
	"net/url"
	"sort"
	"strings"
	"sync"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

const cust = fake.DefaultCustomer

// world is the platform content most tests read: one location with an image and an external
// network, a cloudspace "main" holding machines whose names probe the exact-name rule, an
// empty cloudspace, disks, port forwards and DNS records.
type world struct {
	*session
	img, net      int64
	cs, emptyCS   string
	web, db1, db2 int64
	disk          int64
}

func newWorld(t *testing.T, env ...string) *world {
	s := start(t, env...)
	w := &world{session: s}
	p := s.p
	p.AddLocation(fake.Location{Name: "loc1"})
	w.img = p.AddImage("loc1", fake.Image{Name: "ubuntu", BootDiskSize: 10})
	w.net = p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "public"})
	w.cs = p.SeedCloudspace(t, "loc1", "main", w.net)
	w.emptyCS = p.SeedCloudspace(t, "loc1", "empty", w.net)
	p.SeedCloudspace(t, "loc1", "twin", w.net)
	p.SeedCloudspace(t, "loc1", "twin", w.net)
	w.web = p.SeedMachine(t, w.cs, "web", w.img)
	for _, near := range []string{"Web", "web-1", "web ", " web"} {
		p.SeedMachine(t, w.cs, near, w.img)
	}
	w.db1 = p.SeedMachine(t, w.cs, "db", w.img)
	w.db2 = p.SeedMachine(t, w.cs, "db", w.img)
	w.disk = p.SeedDisk(t, "loc1", "data", 20, w.web)
	for _, f := range []struct {
		vm        int64
		local, pp int
	}{{w.db1, 22, 2201}, {w.db2, 22, 2202}, {w.web, 80, 8080}} {
		p.DoJSON(t, "POST", fmt.Sprintf("/customers/%s/cloudspaces/%s/portforwards?vm_id=%d&local_port=%d&public_port=%d&protocol=tcp",
			cust, w.cs, f.vm, f.local, f.pp), nil, nil)
	}
	p.SeedDNSRecord(t, "www.example.test", "A", url.Values{"value": {"192.0.2.10"}})
	p.SeedDNSRecord(t, "example.test", "MX", url.Values{"value": {"mail.example.test"}, "priority": {"10"}})
	p.ResetCalls()
	return w
}

func (w *world) csPath(rest string) string {
	return fmt.Sprintf("/api/1/customers/%s/cloudspaces/%s%s?", cust, w.cs, rest)
}

// lookupCase is one read of a singular data source: the configuration, then the error or the
// state attributes, and the exact platform calls.
type lookupCase struct {
	name   string
	config map[string]cty.Value
	err    string         // the whole error summary; "" for success
	want   map[string]any // state attributes after success
	calls  []string
}

func (w *world) runLookups(t *testing.T, ds string, cases []lookupCase) {
	t.Helper()
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.p.ResetCalls()
			state, e := w.read(t, ds, c.config)
			if e != c.err {
				t.Fatalf("error %q, want %q", e, c.err)
			}
			w.assertCalls(t, c.name, c.calls)
			if c.err == "" {
				expect(t, c.name, state, c.want)
			}
		})
	}
}

func TestMachineLookup(t *testing.T) {
	w := newWorld(t)
	base := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
	with := func(kv ...any) map[string]cty.Value {
		m := map[string]cty.Value{}
		for k, v := range base {
			m[k] = v
		}
		for i := 0; i < len(kv); i += 2 {
			m[kv[i].(string)] = ctyOf(kv[i+1])
		}
		return m
	}
	list := w.csPath("/vms")
	get := func(id int64) string { return w.csPath(fmt.Sprintf("/vms/%d", id)) }
	neither := `either "name" or "vm_id" should be given to define machine datasource`
	found := map[string]any{"id": fmt.Sprint(w.web), "vm_id": w.web, "name": "web", "cloudspace_id": w.cs, "userdata": nil}
	w.runLookups(t, "machine", []lookupCase{
		{"by id", with("vm_id", w.web), "", found, []string{"getVirtualMachineInfo " + get(w.web)}},
		{"by exact name among near names", with("name", "web"), "", found,
			[]string{"listCloudspaceVirtualMachines " + list, "getVirtualMachineInfo " + get(w.web)}},
		{"userdata has no effect", with("vm_id", w.web, "userdata", "#cloud-config"), "",
			map[string]any{"userdata": "#cloud-config", "name": "web"}, []string{"getVirtualMachineInfo " + get(w.web)}},
		{"id 0 is given, and its API error comes back unchanged", with("vm_id", 0),
			`unexpected response: 404 Not Found: {"message":"virtual machine 0 not found","status":404} (status 404): {}`, nil,
			[]string{"getVirtualMachineInfo " + get(0)}},
		{"no match", with("name", "WEB"),
			fmt.Sprintf(`no machine with name "WEB" was found for customer %q and cloudspace %q`, cust, w.cs), nil,
			[]string{"listCloudspaceVirtualMachines " + list}},
		{"two matches", with("name", "db"), `more than one machine was found with name "db"`, nil,
			[]string{"listCloudspaceVirtualMachines " + list}},
		{"neither", with(), neither, nil, nil},
		{"empty name is absent", with("name", ""), neither, nil, nil},
		{"both", with("name", "web", "vm_id", w.web), "Conflicting configuration arguments | Conflicting configuration arguments", nil, nil},
	})
	w.runLookups(t, "machine", []lookupCase{
		{"no machines in the cloudspace", map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.emptyCS), "name": str("web")},
			fmt.Sprintf(`no machine with name "web" was found for customer %q and cloudspace %q`, cust, w.emptyCS), nil,
			[]string{fmt.Sprintf("listCloudspaceVirtualMachines /api/1/customers/%s/cloudspaces/%s/vms?", cust, w.emptyCS)}},
	})

	// A failing list ends the name lookup with the list's API error as it stands.
	w.p.ResetCalls()
	w.p.FailNth("listCloudspaceVirtualMachines", 1, 503, `{"message":"busy"}`)
	if _, e := w.read(t, "machine", with("name", "web")); e != `unexpected response: 503 Service Unavailable: {"message":"busy"} (status 503): {}` {
		t.Errorf("failing list: %q", e)
	}
	w.assertCalls(t, "failing list", []string{"listCloudspaceVirtualMachines " + list})
	w.p.AssertAuthorized(t)
}

// The machine's state mirrors the platform's answer field by field, the nested lists included.
func TestMachineState(t *testing.T) {
	w := newWorld(t)
	state := w.mustRead(t, "machine", map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs), "vm_id": num(w.web)})
	answer := w.answer(fmt.Sprintf("/customers/%s/cloudspaces/%s/vms/%d", cust, w.cs, w.web))
	sameAsAnswer(t, "machine", state, answer, []string{"cloudspace_id", "name", "appliance", "description", "image_id",
		"status", "memory", "vcpus", "update_time~", "hostname", "impact_alert_hook", "creation_time", "os_image_name",
		"locked", "stack_id", "storage", "disks", "interfaces", "accounts"},
		map[string]string{"interfaces": "network_interfaces", "accounts": "os_accounts"})
	if n := attr(state, "disks").LengthInt(); n != 2 {
		t.Errorf("disks: %d records, want the boot disk and the data disk", n)
	}
	if pw := attr(state, "accounts.0.password"); pw.IsNull() || pw.AsString() == "" {
		t.Errorf("account password not in state: %s", pw.GoString())
	}

	// The password makes the account list secret as a whole; nothing else is.
	for _, a := range w.block("machine").Attributes {
		if a.Sensitive != (a.Name == "accounts") {
			t.Errorf("attribute %s sensitive = %v", a.Name, a.Sensitive)
		}
	}
	for _, line := range w.prov.StderrLines() {
		if strings.Contains(line, attr(state, "accounts.0.password").AsString()) {
			t.Errorf("password in provider output: %q", line)
		}
	}
}

// Answers a naive reader would stumble over: fractions in integer attributes, null rows,
// absent lists, and floats beyond the integer range.
func TestMachineAnswerShapes(t *testing.T) {
	w := newWorld(t)
	machine := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs), "vm_id": num(7)}
	machines := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
	cases := []struct {
		name, ds, op, body string
		config             map[string]cty.Value
		err                string
		want               map[string]any
	}{
		{"update_time loses its fraction, creation_time keeps it", "machine", "getVirtualMachineInfo",
			`{"vm_id": 99, "name": "n", "update_time": 12.9, "creation_time": 12.9}`, machine, "",
			map[string]any{"update_time": 12, "creation_time": 12.9, "vm_id": 7, "id": "7", "name": "n"}},
		{"absent lists read as empty", "machine", "getVirtualMachineInfo", `{"name": "n"}`, machine, "",
			map[string]any{"disks": cty.ListValEmpty(diskType(w)), "accounts.0": nil, "interfaces.0": nil}},
		{"null rows are skipped", "machine", "getVirtualMachineInfo",
			`{"disks": [null, {"disk_id": 5}], "os_accounts": [null], "network_interfaces": [{"device_name": "eth0"}, null]}`,
			machine, "", map[string]any{"disks.0.disk_id": 5, "disks.1": nil, "accounts.0": nil, "interfaces.0.device_name": "eth0", "interfaces.1": nil}},
		{"update_time beyond the integer range", "machine", "getVirtualMachineInfo", `{"update_time": 1e300}`, machine,
			".update_time: value 1e+300 is out of range for an integer", nil},
		{"machines: null row skipped, fraction dropped, disk ids kept", "machines", "listCloudspaceVirtualMachines",
			`{"result": [null, {"name": "a", "vm_id": 3, "update_time": 3.7, "creation_time": 1.5, "disks": [11, 12]}]}`, machines, "",
			map[string]any{"entities.0.name": "a", "entities.0.update_time": 3, "entities.0.creation_time": 1.5,
				"entities.0.disks.0": 11, "entities.0.disks.1": 12, "entities.1": nil, "id": w.cs}},
		{"machines: update_time beyond the integer range", "machines", "listCloudspaceVirtualMachines",
			`{"result": [{"update_time": -1e300}]}`, machines, ".entities[0].update_time: value -1e+300 is out of range for an integer", nil},
		{"machines: empty answer body", "machines", "listCloudspaceVirtualMachines", ``, machines, "",
			map[string]any{"entities.0": nil, "id": w.cs}},
		// One U+FFFD for each byte that starts no valid UTF-8 sequence and for each lone surrogate,
		// wherever the text stands.
		{"machines: text not valid UTF-8 reads as U+FFFD", "machines", "listCloudspaceVirtualMachines",
			"{\"result\": [{\"name\": \"a\xe9\", \"vm_id\": 3, \"status\": \"\\ud800\xe2\x82\", \"not_read\": \"\\udc00\xff\"}, {\"name\": \"b\"}]}",
			machines, "", map[string]any{"entities.0.name": "a\ufffd", "entities.0.status": "\ufffd\ufffd\ufffd",
				"entities.0.vm_id": 3, "entities.1.name": "b"}},
		{"machine: a lone surrogate beside a pair", "machine", "getVirtualMachineInfo",
			`{"name": "\ud83d\ude00\ud800", "status": "\udc00\ud83d"}`, machine, "",
			map[string]any{"name": "\U0001F600\ufffd", "status": "\ufffd\ufffd"}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.inject(c.op, c.body)
			state, e := w.read(t, c.ds, c.config)
			if e != c.err {
				t.Fatalf("error %q, want %q", e, c.err)
			}
			expect(t, c.name, state, c.want)
		})
	}
}

func diskType(w *world) cty.Type {
	for _, a := range w.block("machine").Attributes {
		if a.Name == "disks" {
			var ty cty.Type
			if err := ty.UnmarshalJSON(a.Type); err != nil {
				panic(err)
			}
			return ty.ElementType()
		}
	}
	panic("no disks")
}

func TestMachines(t *testing.T) {
	w := newWorld(t)
	state := w.mustRead(t, "machines", map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)})
	w.assertCalls(t, "machines", []string{"listCloudspaceVirtualMachines " + w.csPath("/vms")})
	answer := w.answer(fmt.Sprintf("/customers/%s/cloudspaces/%s/vms", cust, w.cs))
	rows := answer["result"].([]any)
	ents := state.GetAttr("entities")
	if ents.LengthInt() != len(rows) || len(rows) != 7 {
		t.Fatalf("%d entities for %d rows", ents.LengthInt(), len(rows))
	}
	for i, row := range rows {
		r := row.(map[string]any)
		e := ents.Index(cty.NumberIntVal(int64(i)))
		sameAsAnswer(t, fmt.Sprintf("entity %d", i), e, r, []string{"appliance", "creation_time", "image_id", "memory", "name",
			"reference_id", "status", "storage", "update_time~", "vcpus", "vm_id", "disks", "interfaces"},
			map[string]string{"interfaces": "network_interfaces"})
	}
	expect(t, "machines", state, map[string]any{"id": w.cs, "entities.0.name": "web", "entities.1.name": "Web"})

	empty := w.mustRead(t, "machines", map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.emptyCS)})
	expect(t, "empty cloudspace", empty, map[string]any{"id": w.emptyCS, "entities": cty.ListValEmpty(ents.Type().ElementType())})
}

func TestCloudspaceLookup(t *testing.T) {
	w := newWorld(t)
	list := fmt.Sprintf("listCloudspaces /api/1/customers/%s/cloudspaces?", cust)
	get := "getCloudspaceInfo " + w.csPath("")
	neither := `either "name" or "cloudspace_id" should be given to define cloudspace datasource`
	found := map[string]any{"id": w.cs, "cloudspace_id": w.cs, "name": "main", "location": "loc1",
		"resource_limits.1": nil}
	cfg := func(kv ...string) map[string]cty.Value {
		m := map[string]cty.Value{"customer_id": str(cust)}
		for i := 0; i < len(kv); i += 2 {
			m[kv[i]] = str(kv[i+1])
		}
		return m
	}
	w.runLookups(t, "cloudspace", []lookupCase{
		{"by id", cfg("cloudspace_id", w.cs), "", found, []string{get}},
		{"by name", cfg("name", "main"), "", found, []string{list, get}},
		{"no match", cfg("name", "Main"), fmt.Sprintf(`no cloudspace with name "Main" was found for customer %q`, cust), nil, []string{list}},
		{"two matches", cfg("name", "twin"), `more than one cloudspace was found with name "twin"`, nil, []string{list}},
		{"neither", cfg(), neither, nil, nil},
		{"empty name is absent", cfg("name", ""), neither, nil, nil},
		{"both", cfg("name", "main", "cloudspace_id", w.cs), "Conflicting configuration arguments | Conflicting configuration arguments", nil, nil},
		{"unknown id: the API error unchanged", cfg("cloudspace_id", "nope"),
			`unexpected response: 404 Not Found: {"message":"cloudspace nope not found","status":404} (status 404): {}`, nil,
			[]string{fmt.Sprintf("getCloudspaceInfo /api/1/customers/%s/cloudspaces/nope?", cust)}},
	})

	w.p.ResetCalls()
	state := w.mustRead(t, "cloudspace", cfg("cloudspace_id", w.cs))
	answer := w.answer(fmt.Sprintf("/customers/%s/cloudspaces/%s", cust, w.cs))
	sameAsAnswer(t, "cloudspace", state, answer, []string{"cloudspace_mode", "creation_time", "external_network_ip", "name",
		"location", "private_network", "router_type", "status", "update_time"}, nil)
	sameAsAnswer(t, "resource_limits", attr(state, "resource_limits.0"), answer["resource_limits"].(map[string]any),
		[]string{"memory_quota", "vdisk_space_quota", "public_ip_quota", "vcpu_quota", "external_network_quota"}, nil)
}

func TestCloudspaceAnswerShapes(t *testing.T) {
	w := newWorld(t)
	byID := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str("cs-x")}
	byName := map[string]cty.Value{"customer_id": str(cust), "name": str("x")}
	cases := []struct {
		name, op, body string
		config         map[string]cty.Value
		err            string
		want           map[string]any
	}{
		{"absent quotas give one record of zeros", "getCloudspaceInfo", `{"name": "x", "creation_time": 1700000000}`, byID, "",
			map[string]any{"resource_limits.0.memory_quota": 0, "resource_limits.0.vcpu_quota": 0, "resource_limits.1": nil,
				"creation_time": 1700000000, "cloudspace_id": "cs-x", "name": "x"}},
		{"a fractional memory quota stays a float", "getCloudspaceInfo", `{"resource_limits": {"memory_quota": 1.5, "vcpu_quota": 4}}`, byID, "",
			map[string]any{"resource_limits.0.memory_quota": 1.5, "resource_limits.0.vcpu_quota": 4}},
		{"a null row in the list does not count", "listCloudspaces", `{"result": [null, {"name": "x", "cloudspace_id": "` + w.cs + `"}]}`,
			byName, "", map[string]any{"cloudspace_id": w.cs, "id": w.cs, "name": "main"}},
		{"a name not valid UTF-8 is no other name", "listCloudspaces",
			"{\"result\": [{\"name\": \"x\xe9\", \"cloudspace_id\": \"cs-y\"}, {\"name\": \"x\", \"cloudspace_id\": \"" + w.cs + "\"}]}",
			byName, "", map[string]any{"cloudspace_id": w.cs, "id": w.cs, "name": "main"}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.inject(c.op, c.body)
			state, e := w.read(t, "cloudspace", c.config)
			if e != c.err {
				t.Fatalf("error %q, want %q", e, c.err)
			}
			expect(t, c.name, state, c.want)
		})
	}
	w.inject("listCloudspaces", `{"result": [null]}`)
	state := w.mustRead(t, "cloudspaces", map[string]cty.Value{"customer_id": str(cust)})
	expect(t, "cloudspaces with a null row", state, map[string]any{"entities.0": nil, "id": cust})
}

func TestCloudspaces(t *testing.T) {
	w := newWorld(t)
	state := w.mustRead(t, "cloudspaces", map[string]cty.Value{"customer_id": str(cust)})
	w.assertCalls(t, "cloudspaces", []string{fmt.Sprintf("listCloudspaces /api/1/customers/%s/cloudspaces?", cust)})
	rows := w.answer(fmt.Sprintf("/customers/%s/cloudspaces", cust))["result"].([]any)
	ents := state.GetAttr("entities")
	if ents.LengthInt() != len(rows) || len(rows) != 4 {
		t.Fatalf("%d entities for %d rows", ents.LengthInt(), len(rows))
	}
	for i, row := range rows {
		sameAsAnswer(t, fmt.Sprintf("entity %d", i), ents.Index(cty.NumberIntVal(int64(i))), row.(map[string]any),
			[]string{"cloudspace_id", "cloudspace_mode", "creation_time", "external_network_ip", "location", "name",
				"router_type", "status", "update_time"}, nil)
	}
	expect(t, "cloudspaces", state, map[string]any{"id": cust, "entities.0.name": "main", "entities.1.name": "empty"})

	w.p.AddCustomer("nobody")
	empty := w.mustRead(t, "cloudspaces", map[string]cty.Value{"customer_id": str("nobody")})
	expect(t, "no cloudspaces", empty, map[string]any{"id": "nobody", "entities": cty.ListValEmpty(ents.Type().ElementType())})
}

func TestDisk(t *testing.T) {
	w := newWorld(t)
	cfg := func(id int64, extra ...string) map[string]cty.Value {
		m := map[string]cty.Value{"customer_id": str(cust), "location": str("loc1"), "disk_id": num(id)}
		if len(extra) > 0 {
			m["order"] = str(extra[0])
		}
		return m
	}
	path := fmt.Sprintf("/customers/%s/locations/loc1/disks/%d", cust, w.disk)
	state := w.mustRead(t, "disk", cfg(w.disk, "configured order"))
	w.assertCalls(t, "disk", []string{"getDiskInfo /api/1" + path + "?"})
	answer := w.answer(path)
	sameAsAnswer(t, "disk", state, answer, []string{"status", "disk_size", "disk_name", "description", "exposed", "disk_id",
		"disk_type", "order", "port"}, nil)
	expect(t, "disk", state, map[string]any{"id": fmt.Sprint(w.disk), "iotune.0.iops": 2000, "iotune.1": nil, "disk_name": "data"})

	cases := []struct {
		name, body string
		err        string
		want       map[string]any
	}{
		{"iops loses its fraction", `{"disk_id": 9, "iotune": {"iops": 500.7}}`, "", map[string]any{"iotune.0.iops": 500, "id": "9", "disk_id": 9}},
		{"absent iotune reads as iops 0", `{"disk_id": 9}`, "", map[string]any{"iotune.0.iops": 0, "iotune.1": nil}},
		{"the answer's order replaces the configured one", `{"disk_id": 9}`, "", map[string]any{"order": ""}},
		{"iops beyond the integer range", `{"disk_id": 9, "iotune": {"iops": 1e19}}`,
			".iotune[0].iops: value 1e+19 is out of range for an integer", nil},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.inject("getDiskInfo", c.body)
			state, e := w.read(t, "disk", cfg(w.disk, "x"))
			if e != c.err {
				t.Fatalf("error %q, want %q", e, c.err)
			}
			expect(t, c.name, state, c.want)
		})
	}
	_, e := w.read(t, "disk", cfg(424242))
	if want := `unexpected response: 404 Not Found: {"message":"disk 424242 not found","status":404} (status 404): {}`; e != want {
		t.Errorf("unknown disk: %q, want %q", e, want)
	}
}

func TestPortForwarding(t *testing.T) {
	w := newWorld(t)
	cfg := func(vm int64, port int64) map[string]cty.Value {
		return map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs), "vm_id": num(vm), "local_port": num(port)}
	}
	rows := w.answer(fmt.Sprintf("/customers/%s/cloudspaces/%s/portforwards", cust, w.cs))["result"].([]any)
	second := rows[1].(map[string]any)
	state := w.mustRead(t, "port_forwarding", cfg(w.db2, 22))
	w.assertCalls(t, "port_forwarding", []string{"listPortforwards " + w.csPath("/portforwards")})
	expect(t, "second of two forwards of port 22", state, map[string]any{"id": second["portforward_id"],
		"portforward_id": second["portforward_id"], "public_port": 2202, "protocol": "tcp", "public_ip": second["public_ip"]})

	_, e := w.read(t, "port_forwarding", cfg(w.web, 22))
	if want := fmt.Sprintf("cannot find port forward for VM %d with local port 22", w.web); e != want {
		t.Errorf("no match: %q, want %q", e, want)
	}

	cases := []struct {
		name, body string
		vm, port   int64
		err        string
		want       map[string]any
	}{
		{"the last match wins, whole: no public port of an earlier row beside its id",
			`{"result": [{"portforward_id": "a", "local_port": 22, "vm_id": 7, "protocol": "tcp", "public_ip": "1.1.1.1", "public_port": 2200},
			            {"portforward_id": "b", "local_port": 22, "vm_id": 7, "protocol": "udp", "public_ip": "2.2.2.2", "public_port": null}]}`,
			7, 22, "", map[string]any{"id": "b", "portforward_id": "b", "protocol": "udp", "public_ip": "2.2.2.2", "public_port": nil}},
		{"rows without local port or id never match; null rows skipped",
			`{"result": [null, {"portforward_id": "x", "local_port": null, "vm_id": 7}, {"portforward_id": null, "local_port": 22, "vm_id": 7},
			            {"portforward_id": "y", "local_port": 22, "vm_id": 7, "public_port": 9}]}`,
			7, 22, "", map[string]any{"id": "y", "public_port": 9, "protocol": "", "public_ip": ""}},
		{"a row without vm_id is machine 0", `{"result": [{"portforward_id": "z", "local_port": 80}]}`, 0, 80, "",
			map[string]any{"id": "z"}},
		{"only rows that cannot match", `{"result": [{"portforward_id": null, "local_port": 22, "vm_id": 7}]}`, 7, 22,
			"cannot find port forward for VM 7 with local port 22", nil},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.inject("listPortforwards", c.body)
			state, e := w.read(t, "port_forwarding", cfg(c.vm, c.port))
			if e != c.err {
				t.Fatalf("error %q, want %q", e, c.err)
			}
			expect(t, c.name, state, c.want)
		})
	}
}

func TestDNSRecords(t *testing.T) {
	w := newWorld(t)
	cfg := map[string]cty.Value{"customer_id": str(cust)}
	path := fmt.Sprintf("/alpha/customers/%s/dns-records", cust)
	state := w.mustRead(t, "dns_record", cfg)
	w.assertCalls(t, "dns_record", []string{"getCustomerDnsRecords /api/1" + path + "?"})
	data := w.answer(path)["data"].([]any)
	ents := state.GetAttr("entities")
	if !ents.Type().IsListType() || ents.LengthInt() != 2 {
		t.Fatalf("entities: %s", ents.GoString())
	}
	keys := []string{"caa_domain", "domain_name", "flag", "nic_ip", "port", "priority", "protocol", "service", "tag", "type", "vm_id", "value", "weight"}
	for i, r := range data {
		sameAsAnswer(t, fmt.Sprintf("record %d", i), ents.Index(cty.NumberIntVal(int64(i))), r.(map[string]any), keys, nil)
	}
	expect(t, "dns", state, map[string]any{"id": cust, "entities.1.priority": "10", "entities.1.type": "MX"})

	w.inject("getCustomerDnsRecords", `{"data": [null, {"domain_name": "a.test", "port": null, "type": "A"}]}`)
	state = w.mustRead(t, "dns_record", cfg)
	expect(t, "null and missing members", state, map[string]any{"entities.0.domain_name": "a.test", "entities.0.port": "",
		"entities.0.caa_domain": "", "entities.1": nil})

	w.inject("getCustomerDnsRecords", "{\"data\": [{\"domain_name\": \"\xe9.test\", \"type\": \"A\", \"value\": \"\\ud800\"}]}")
	state = w.mustRead(t, "dns_record", cfg)
	expect(t, "text not valid UTF-8", state, map[string]any{"entities.0.domain_name": "\ufffd.test", "entities.0.value": "\ufffd"})

	// Every page, in the platform's order: the first as asked for without paging values, each
	// following one after the records read so far, with the page size the platform answered.
	w.p.SeedDNSRecord(t, "ftp.example.test", "CNAME", url.Values{"value": {"www.example.test"}})
	w.p.Set(func(s *fake.Settings) { s.DNSPageSize = 2 })
	w.p.ResetCalls()
	state = w.mustRead(t, "dns_record", cfg)
	expect(t, "every page", state, map[string]any{"entities.0.domain_name": "www.example.test",
		"entities.1.domain_name": "example.test", "entities.2.domain_name": "ftp.example.test", "entities.3": nil})
	w.assertCalls(t, "every page", []string{"getCustomerDnsRecords /api/1" + path + "?",
		"getCustomerDnsRecords /api/1" + path + "?limit=2&start_after=2"})

	// Pages that do not add up to the list (the first again, or the last first) are no list.
	for _, order := range []fake.DNSPageOrder{fake.PagesFromTheStart, fake.PagesReversed} {
		w.p.Set(func(s *fake.Settings) { s.DNSPageOrder = order })
		want := "DNS records of customer " + cust + ": the platform's pages did not add up to its list (a page " +
			"answered again or out of order, or fewer records than it counts), so the list cannot be told"
		if _, e := w.read(t, "dns_record", cfg); e != want {
			t.Errorf("pages in order %d: %q, want %q", order, e, want)
		}
	}
}

// Every data source of this package read at once, many times over: each read gives what it
// gives alone.
func TestParallelReads(t *testing.T) {
	w := newWorld(t)
	reads := []struct {
		ds     string
		config map[string]cty.Value
	}{
		{"machine", map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs), "name": str("web")}},
		{"machines", map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}},
		{"cloudspace", map[string]cty.Value{"customer_id": str(cust), "name": str("main")}},
		{"cloudspaces", map[string]cty.Value{"customer_id": str(cust)}},
		{"disk", map[string]cty.Value{"customer_id": str(cust), "location": str("loc1"), "disk_id": num(w.disk)}},
		{"port_forwarding", map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs), "vm_id": num(w.db1), "local_port": num(22)}},
		{"dns_record", map[string]cty.Value{"customer_id": str(cust)}},
	}
	alone := make([]cty.Value, len(reads))
	for i, r := range reads {
		alone[i] = w.mustRead(t, r.ds, r.config)
	}
	const rounds = 8
	var wg sync.WaitGroup
	errs := make(chan string, rounds*len(reads))
	for n := 0; n < rounds; n++ {
		for i, r := range reads {
			wg.Add(1)
			go func(i int, ds string, config map[string]cty.Value) {
				defer wg.Done()
				state, e := w.read(t, ds, config)
				if e != "" {
					errs <- ds + ": " + e
				} else if !state.RawEquals(alone[i]) {
					errs <- ds + ": " + state.GoString()
				}
			}(i, r.ds, r.config)
		}
	}
	wg.Wait()
	close(errs)
	for e := range errs {
		t.Error(e)
	}
	w.p.AssertAuthorized(t)
}

// The schemas as Terraform sees them: each attribute's type and flags. Nested records show
// their attribute names and types.
func TestSchemas(t *testing.T) {
	s := start(t)
	machineDisk := "list{description:string,disk_id:number,disk_name:string,disk_size:number,disk_type:string,exposed:bool,order:string,pci_bus:number,pci_slot:number,status:string}"
	want := map[string][]string{
		"machine": {"accounts list{login:string,password:string} computed sensitive", "appliance bool computed",
			"cloudspace_id string required", "creation_time number computed", "customer_id string required",
			"description string computed", "disks " + machineDisk + " computed", "hostname string computed", "id string computed",
			"image_id number computed", "impact_alert_hook string computed",
			"interfaces list{device_name:string,ip_address:string,mac_address:string,network_id:number,nic_type:string} computed",
			"locked bool computed", "memory number computed", "name string optional", "os_image_name string computed",
			"stack_id number computed", "status string computed", "storage number computed", "update_time number computed",
			"userdata string optional", "vcpus number computed", "vm_id number optional"},
		"machines": {"cloudspace_id string required", "customer_id string required", "id string computed",
			"entities list{appliance:bool,creation_time:number,disks:list(number),image_id:number," +
				"interfaces:list{device_name:string,ip_address:string,mac_address:string,network_id:number},memory:number,name:string," +
				"reference_id:string,status:string,storage:number,update_time:number,vcpus:number,vm_id:number} computed"},
		"cloudspace": {"cloudspace_id string optional computed", "cloudspace_mode string computed", "creation_time number computed",
			"customer_id string required", "external_network_ip string computed", "id string computed", "location string computed",
			"name string optional computed", "private_network string computed",
			"resource_limits list{external_network_quota:number,memory_quota:number,public_ip_quota:number,vcpu_quota:number,vdisk_space_quota:number} computed",
			"router_type string computed", "status string computed", "update_time number computed"},
		"cloudspaces": {"customer_id string required", "id string computed",
			"entities list{cloudspace_id:string,cloudspace_mode:string,creation_time:number,external_network_ip:string,location:string,name:string,router_type:string,status:string,update_time:number} computed"},
		"disk": {"customer_id string required", "description string computed", "disk_id number required", "disk_name string computed",
			"disk_size number computed", "disk_type string computed", "exposed bool computed", "id string computed",
			"iotune list{iops:number} computed", "location string required", "order string optional", "port number computed",
			"status string computed"},
		"port_forwarding": {"cloudspace_id string required", "customer_id string required", "id string computed",
			"local_port number required", "portforward_id string computed", "protocol string computed", "public_ip string computed",
			"public_port number computed", "vm_id number required"},
		"dns_record": {"customer_id string required", "id string computed",
			"entities list{caa_domain:string,domain_name:string,flag:string,nic_ip:string,port:string,priority:string,protocol:string,service:string,tag:string,type:string,value:string,vm_id:string,weight:string} computed"},
	}
	for ds, attrs := range want {
		b := s.block(ds)
		if len(b.BlockTypes) != 0 {
			t.Errorf("%s: nested blocks %v; every list is a computed attribute", ds, b.BlockTypes)
		}
		var got []string
		for _, a := range b.Attributes {
			var ty cty.Type
			if err := ty.UnmarshalJSON(a.Type); err != nil {
				t.Fatal(err)
			}
			line := a.Name + " " + typeName(ty)
			for _, f := range []struct {
				on   bool
				name string
			}{{a.Required, "required"}, {a.Optional, "optional"}, {a.Computed, "computed"}, {a.Sensitive, "sensitive"}} {
				if f.on {
					line += " " + f.name
				}
			}
			if a.Description != "" {
				line += " described"
			}
			got = append(got, line)
		}
		sort.Strings(got)
		sort.Strings(attrs)
		if strings.Join(got, "\n") != strings.Join(attrs, "\n") {
			t.Errorf("%s schema:\n  %s\nwant\n  %s", ds, strings.Join(got, "\n  "), strings.Join(attrs, "\n  "))
		}
	}
}

func typeName(ty cty.Type) string {
	switch {
	case ty == cty.String:
		return "string"
	case ty == cty.Number:
		return "number"
	case ty == cty.Bool:
		return "bool"
	case ty.IsListType() && ty.ElementType().IsObjectType():
		var parts []string
		for name, at := range ty.ElementType().AttributeTypes() {
			parts = append(parts, name+":"+typeName(at))
		}
		sort.Strings(parts)
		return "list{" + strings.Join(parts, ",") + "}"
	case ty.IsListType():
		return "list(" + typeName(ty.ElementType()) + ")"
	}
	return ty.FriendlyName()
}
