package machines

import (
	"fmt"
	"net/url"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

func (s *session) machineConfig(extra map[string]cty.Value) cty.Value {
	vals := map[string]cty.Value{
		"customer_id": str(customer), "cloudspace_id": str(s.csID), "name": str("web"),
		"description": str("web server"), "vcpus": num(2), "memory": num(2048), "image_id": num(s.imageID),
	}
	for k, v := range extra {
		vals[k] = v
	}
	return s.machine.Config(vals)
}

func with(base map[string]cty.Value, changes map[string]cty.Value) map[string]cty.Value {
	out := map[string]cty.Value{}
	for k, v := range base {
		out[k] = v
	}
	for k, v := range changes {
		out[k] = v
	}
	return out
}

func TestMachineLifecycle(t *testing.T) {
	s := start(t)
	base := map[string]cty.Value{"iops": num(500), "external_networks": nums(s.netID)}
	state := s.machine.Create(s.machineConfig(base))
	vmID := intAttr(t, state, "vm_id")
	if state.GetAttr("id").AsString() != fmt.Sprint(vmID) {
		t.Fatalf("id %s, vm_id %d", state.GetAttr("id").GoString(), vmID)
	}
	s.Platform.AssertOps(t, "createVirtualMachine", "getCloudspaceInfo", "getVirtualMachineInfo", "setDiskLimitIO",
		"attachExternalNetworksVirtualMachine", "getVirtualMachineInfo")
	calls := s.Platform.Calls()
	wantQuery(t, calls[0], url.Values{"name": {"web"}, "description": {"web server"}, "memory": {"2048"},
		"vcpus": {"2"}, "disk_size": {"0"}, "image_id": {fmt.Sprint(s.imageID)}})
	bootDisk := intAttr(t, state.GetAttr("disks").Index(num(0)), "disk_id")
	if calls[3].Params["disk_id"] != fmt.Sprint(bootDisk) || calls[3].Params["location"] != location {
		t.Errorf("IOPS call %s, boot disk %d", calls[3], bootDisk)
	}
	wantQuery(t, calls[3], url.Values{"iops": {"500"}})
	wantQuery(t, calls[4], url.Values{"external_network_id": {fmt.Sprint(s.netID)}})
	if n := state.GetAttr("interfaces").LengthInt(); n != 2 {
		t.Errorf("interfaces: %d, want the private one and the external one", n)
	}
	if got := intAttr(t, state, "disk_size"); got != 10 {
		t.Errorf("disk_size %d, want the boot disk's 10", got)
	}
	for _, line := range []string{fmt.Sprintf("[DEBUG] New machine ID: %d", vmID), fmt.Sprintf("[DEBUG] Resource machine ID: %d", vmID)} {
		if !s.HasLog(line) {
			t.Errorf("no log line %q", line)
		}
	}
	// The accounts hold passwords: sensitive in the schema, never in a log line.
	password := state.GetAttr("accounts").Index(num(0)).GetAttr("password").AsString()
	for _, a := range s.machine.Block.Attributes {
		if a.Name == "accounts" && !a.Sensitive {
			t.Errorf("accounts is not sensitive")
		}
	}
	for _, m := range s.LogMessages() {
		if strings.Contains(m, password) {
			t.Errorf("log line holds the password: %q", m)
		}
	}

	state = s.machine.RefreshPlansNothing(state, s.machineConfig(base))

	// Every updatable attribute at once, in the update's order.
	s.Platform.ResetCalls()
	updated := with(base, map[string]cty.Value{"name": str("web2"), "description": str("new"), "vcpus": num(4),
		"iops": num(800), "disk_size": num(20)})
	state = s.machine.MustChange(state, s.machineConfig(updated))
	s.Platform.AssertOps(t, "getCloudspaceInfo", "renameVirtualMachine", "updateVirtualMachineDescription",
		"resizeVirtualMachine", "getVirtualMachineInfo", "setDiskLimitIO", "resizeDisk", "getVirtualMachineInfo")
	calls = s.Platform.Calls()
	wantQuery(t, calls[1], url.Values{"name": {"web2"}})
	wantQuery(t, calls[2], url.Values{"description": {"new"}})
	wantQuery(t, calls[3], url.Values{"memory": {"2048"}, "vcpus": {"4"}})
	wantQuery(t, calls[5], url.Values{"iops": {"800"}})
	wantQuery(t, calls[6], url.Values{"disk_size": {"20"}})
	if !s.HasLog("[DEBUG] Updating machine boot disk") {
		t.Errorf("no boot-disk log line")
	}
	if intAttr(t, state, "vcpus") != 4 || state.GetAttr("name").AsString() != "web2" || intAttr(t, state, "disk_size") != 20 {
		t.Errorf("updated state: %s", state.GoString())
	}
	state = s.machine.RefreshPlansNothing(state, s.machineConfig(updated))

	// Import gives the same object; its config then plans no refused change.
	diags, imported := s.machine.Import(fmt.Sprintf("%s/%s/%d", customer, s.csID, vmID))
	harness.NoErrors(t, "import", diags)
	if imported.GetAttr("id").AsString() != fmt.Sprint(vmID) || imported.GetAttr("customer_id").AsString() != customer ||
		imported.GetAttr("cloudspace_id").AsString() != s.csID || intAttr(t, imported, "vm_id") != vmID {
		t.Fatalf("imported: %s", imported.GoString())
	}

	// Destroy: permanently, then the list is polled 2 s later until the machine is gone.
	s.Platform.ResetCalls()
	harness.NoErrors(t, "destroy", s.machine.Destroy(state))
	s.Platform.AssertOps(t, "deleteVirtualMachine", "listCloudspaceVirtualMachines")
	calls = s.Platform.Calls()
	wantQuery(t, calls[0], url.Values{"permanently": {"true"}})
	wantQuery(t, calls[1], url.Values{"exclude_internal": {"false"}, "exclude_vdi_vms": {"false"}, "include_connected": {"true"}})
	if gap := calls[1].Arrived.Sub(calls[0].Answered); gap < 2*time.Second {
		t.Errorf("first poll %v after the delete, want a 2 s pause", gap)
	}
	s.Platform.AssertAuthorized(t)
}

func TestMachineDeletionWaitPolls(t *testing.T) {
	s := start(t)
	state := s.machine.Create(s.machineConfig(nil))
	s.Platform.Set(func(st *fake.Settings) { st.VMRemovalLists = 2 })
	s.Platform.ResetCalls()
	harness.NoErrors(t, "destroy", s.machine.Destroy(state))
	s.Platform.AssertOps(t, "deleteVirtualMachine", "listCloudspaceVirtualMachines", "listCloudspaceVirtualMachines",
		"listCloudspaceVirtualMachines")
	lists := s.Platform.Calls("listCloudspaceVirtualMachines")
	for i := 1; i < len(lists); i++ {
		if gap := lists[i].Arrived.Sub(lists[i-1].Answered); gap < 2*time.Second {
			t.Errorf("poll %d came %v after the previous one", i+1, gap)
		}
	}
}

// A choice of boot image the create is sure to refuse is refused by the plan, with the create's
// text and pointing at the resource, and so is it by validation where no machine is made so;
// one that only a create cannot take (neither image nor CD-ROM: an existing machine keeps its
// image) passes validation. Values known only at the apply (taken from another object) pass
// both; the create refuses them then, before any call.
func TestMachineCreateRefusesImageChoices(t *testing.T) {
	cases := []struct {
		name         string
		extra        map[string]cty.Value
		want         string
		atValidation bool
	}{
		{"neither image nor cdrom", map[string]cty.Value{"image_id": cty.NullVal(cty.Number)}, "no cdrom ID or an image ID has been defined", false},
		{"image 0 and no cdrom", map[string]cty.Value{"image_id": num(0), "cdrom_id": num(0)}, "no cdrom ID or an image ID has been defined", false},
		{"cdrom without os_type", map[string]cty.Value{"image_id": cty.NullVal(cty.Number), "cdrom_id": num(3)},
			"os_type is required when using cdrom image or creating an empty VM", true},
		{"cdrom and image 0 without os_type", map[string]cty.Value{"image_id": num(0), "cdrom_id": num(3)},
			"os_type is required when using cdrom image or creating an empty VM", true},
		{"both", map[string]cty.Value{"cdrom_id": num(3)}, "only cdrom ID or image ID can be defined, not both", true},
	}
	s := start(t)
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			s.Platform.ResetCalls()
			cfg := s.machineConfig(c.extra)
			pr, _ := s.machine.Plan(cty.NullVal(s.machine.Type), cfg)
			if got := harness.OneError(t, "plan", pr.Diagnostics); got != c.want || pr.Diagnostics[0].Attribute != nil {
				t.Errorf("plan error %q at %v", got, pr.Diagnostics[0].Attribute)
			}
			if vd := s.machine.Validate(cfg); !c.atValidation {
				harness.NoErrors(t, "validate", vd)
			} else if got := harness.OneError(t, "validate", vd); got != c.want || vd[0].Attribute != nil || vd[0].Detail != "" {
				t.Errorf("validate error %q %q at %v", got, vd[0].Detail, vd[0].Attribute)
			}
			pending := map[string]cty.Value{}
			for k := range c.extra {
				pending[k] = cty.UnknownVal(cty.Number)
			}
			harness.NoErrors(t, "validate with the values unknown", s.machine.Validate(s.machineConfig(pending)))
			pr, planned := s.machine.Plan(cty.NullVal(s.machine.Type), s.machineConfig(pending))
			harness.NoErrors(t, "plan with the values unknown", pr.Diagnostics)
			known := planned.AsValueMap()
			for k, v := range c.extra {
				known[k] = v
			}
			planned = cty.ObjectVal(known)
			r, st := s.machine.Apply(cty.NullVal(s.machine.Type), planned, cfg)
			if got := harness.OneError(t, "apply", r.Diagnostics); got != c.want || !st.IsNull() {
				t.Fatalf("got %q, state %s", got, st.GoString())
			}
			s.Platform.AssertOps(t)
		})
	}
}

// What is right for a machine that exists already passes validation and plans no replacement,
// though a create could not make it: a configuration that leaves the image out (the machine
// keeps the one it reports), or that writes the 0 a machine made from a CD-ROM reports, as the
// configuration Terraform generates after an import does.
func TestMachineConfigurationsOfExistingMachinesPass(t *testing.T) {
	s := start(t)
	fromImage := s.machine.Create(s.machineConfig(nil))
	rescue := map[string]cty.Value{"name": str("rescue"), "image_id": cty.NullVal(cty.Number)}
	made := s.machine.Create(s.machineConfig(with(rescue, map[string]cty.Value{"cdrom_id": num(3), "os_type": str("linux")})))
	diags, imported := s.machine.Import(fmt.Sprintf("%s/%s/%d", customer, s.csID, intAttr(t, made, "vm_id")))
	harness.NoErrors(t, "import", diags)
	if got := intAttr(t, imported, "image_id"); got != 0 {
		t.Fatalf("the machine made from a CD-ROM reports image %d", got)
	}
	cases := []struct {
		name  string
		state cty.Value
		extra map[string]cty.Value
	}{
		{"made from an image, the image left out", fromImage, map[string]cty.Value{"image_id": cty.NullVal(cty.Number)}},
		{"imported, made from a CD-ROM, the image left out", imported, rescue},
		{"imported, made from a CD-ROM, as Terraform writes it", imported, with(rescue, map[string]cty.Value{"image_id": num(0)})},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			cfg := s.machineConfig(c.extra)
			harness.NoErrors(t, "validate", s.machine.Validate(cfg))
			pr, _ := s.machine.Plan(c.state, cfg)
			harness.NoErrors(t, "plan", pr.Diagnostics)
			if len(pr.RequiresReplace) != 0 {
				t.Errorf("plan replaces the machine for %v", pr.RequiresReplace)
			}
		})
	}
}

func TestMachineCreateWithCdrom(t *testing.T) {
	s := start(t)
	s.machine.Create(s.machineConfig(map[string]cty.Value{"image_id": cty.NullVal(cty.Number), "cdrom_id": num(3),
		"os_type": str("linux"), "disk_size": num(15), "private_ip": str("192.168.1.50"), "userdata": str("#cloud-config")}))
	wantQuery(t, s.Platform.Calls("createVirtualMachine")[0], url.Values{"name": {"web"}, "description": {"web server"},
		"memory": {"2048"}, "vcpus": {"2"}, "disk_size": {"15"}, "cdrom_id": {"3"}, "os_type": {"linux"},
		"private_ip": {"192.168.1.50"}, "user_data": {"#cloud-config"}})
}

// A failure after the machine exists keeps it in the state (tainted by Terraform), and the later
// steps do not run.
func TestMachineFollowUpFailureKeepsMachine(t *testing.T) {
	s := start(t)
	s.Platform.FailNth("attachExternalNetworksVirtualMachine", 1, 500, `{"message":"boom"}`)
	cfg := s.machineConfig(map[string]cty.Value{"external_networks": nums(s.netID, s.net2ID), "act_as_default_gateway": cty.True})
	pr, planned := s.machine.Plan(cty.NullVal(s.machine.Type), cfg)
	harness.NoErrors(t, "plan", pr.Diagnostics)
	r, state := s.machine.Apply(cty.NullVal(s.machine.Type), planned, cfg)
	// The network is named by the text, since the request carries it in its query.
	want := fmt.Sprintf("cannot attach external network %d", s.netID)
	if got := harness.OneError(t, "apply", r.Diagnostics); !strings.Contains(got, "500") || !strings.Contains(got, want) {
		t.Fatalf("error %q, want it to hold %q", got, want)
	}
	if state.IsNull() || state.GetAttr("id").IsNull() {
		t.Fatalf("the created machine left the state: %s", state.GoString())
	}
	s.Platform.AssertOps(t, "createVirtualMachine", "getCloudspaceInfo", "attachExternalNetworksVirtualMachine")
}

func TestMachineReadAndExistsDropOnlyWhenGone(t *testing.T) {
	s := start(t)
	state := s.machine.Create(s.machineConfig(nil))
	vmID := intAttr(t, state, "vm_id")

	// A server error says nothing about the machine: reported, state kept.
	s.Platform.FailNth("getVirtualMachineInfo", 1, 503, `{"message":"busy"}`)
	r, kept := s.machine.Refresh(state)
	if got := harness.OneError(t, "refresh", r.Diagnostics); !strings.Contains(got, "503") || !kept.RawEquals(state) {
		t.Fatalf("got %q, state %s", got, kept.GoString())
	}

	// Gone behind Terraform's back: dropped without an error, so the next plan creates it again.
	if code, body := s.Platform.Do("DELETE", s.vmPath(vmID)+"?permanently=true", nil); code != 200 {
		t.Fatalf("delete behind the back: %d %s", code, body)
	}
	r, gone := s.machine.Refresh(state)
	harness.NoErrors(t, "refresh", r.Diagnostics)
	if !gone.IsNull() {
		t.Fatalf("state after the machine went: %s", gone.GoString())
	}

	// Deleting a machine that is already gone is done.
	s.Platform.ResetCalls()
	harness.NoErrors(t, "destroy", s.machine.Destroy(state))
	s.Platform.AssertOps(t, "deleteVirtualMachine")
}

func TestMachineImportAndGuard(t *testing.T) {
	s := start(t)
	vmID := s.Platform.SeedMachine(t, s.csID, "seeded", s.imageID)
	for _, bad := range []string{"a/b", fmt.Sprintf("%s/%s/x", customer, s.csID)} {
		diags, _ := s.machine.Import(bad)
		if len(diags) == 0 {
			t.Errorf("import %q accepted", bad)
		}
	}
	diags, state := s.machine.Import(fmt.Sprintf("%s/%s/%d", customer, s.csID, vmID))
	harness.NoErrors(t, "import", diags)
	ip := state.GetAttr("interfaces").Index(num(0)).GetAttr("ip_address").AsString()
	if state.GetAttr("name").AsString() != "seeded" || !state.GetAttr("private_ip").RawEquals(str(ip)) {
		t.Fatalf("imported: %s", state.GoString())
	}
	cfg := map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(s.csID), "name": str("seeded"),
		"description": str("seeded"), "vcpus": num(2), "memory": num(2048), "image_id": num(s.imageID),
		"private_ip": str(ip)}
	pr, _ := s.machine.Plan(state, s.machine.Config(cfg))
	harness.NoErrors(t, "plan over import", pr.Diagnostics)

	// An identifying attribute that held a value cannot change.
	pr, _ = s.machine.Plan(state, s.machine.Config(with(cfg, map[string]cty.Value{"cloudspace_id": str("other")})))
	if got := harness.OneError(t, "plan", pr.Diagnostics); got != `cannot change "cloudspace_id" value on existing resource` {
		t.Fatalf("got %q", got)
	}
	pr, _ = s.machine.Plan(state, s.machine.Config(with(cfg, map[string]cty.Value{"image_id": num(s.imageID + 1)})))
	if got := harness.OneError(t, "plan", pr.Diagnostics); got != `cannot change "image_id" value on existing resource` {
		t.Fatalf("got %q", got)
	}
}

func TestMachineExternalNetworks(t *testing.T) {
	s := start(t)
	state := s.machine.Create(s.machineConfig(map[string]cty.Value{"external_networks": nums(s.netID)}))
	addressOn := func(state cty.Value, net int64) string {
		it := state.GetAttr("interfaces").ElementIterator()
		for it.Next() {
			_, iface := it.Element()
			if intAttr(t, iface, "network_id") == net {
				return strings.SplitN(iface.GetAttr("ip_address").AsString(), "/", 2)[0]
			}
		}
		return ""
	}

	s.Platform.ResetCalls()
	state = s.machine.MustChange(state, s.machineConfig(map[string]cty.Value{"external_networks": nums(s.netID, s.net2ID)}))
	s.Platform.AssertOps(t, "getCloudspaceInfo", "attachExternalNetworksVirtualMachine", "getVirtualMachineInfo")
	wantQuery(t, s.Platform.Calls("attachExternalNetworksVirtualMachine")[0], url.Values{"external_network_id": {fmt.Sprint(s.net2ID)}})

	first := addressOn(state, s.netID)
	s.Platform.ResetCalls()
	state = s.machine.MustChange(state, s.machineConfig(map[string]cty.Value{"external_networks": nums(s.net2ID)}))
	s.Platform.AssertOps(t, "getCloudspaceInfo", "detachExternalNetworksVirtualMachine", "getVirtualMachineInfo")
	detach := s.Platform.Calls("detachExternalNetworksVirtualMachine")[0]
	if detach.Params["external_ip_address"] != first || first == "" {
		t.Errorf("detached %q, want %q", detach.Params["external_ip_address"], first)
	}
	wantQuery(t, detach, url.Values{"external_network_id": {"0"}})

	// The same network twice, then once: exactly the surplus address goes.
	state = s.machine.MustChange(state, s.machineConfig(map[string]cty.Value{"external_networks": nums(s.net2ID, s.net2ID)}))
	second := addressOn(state, s.net2ID)
	s.Platform.ResetCalls()
	state = s.machine.MustChange(state, s.machineConfig(map[string]cty.Value{"external_networks": nums(s.net2ID)}))
	detaches := s.Platform.Calls("detachExternalNetworksVirtualMachine")
	if len(detaches) != 1 || detaches[0].Params["external_ip_address"] == second || detaches[0].Params["external_ip_address"] == "" {
		t.Fatalf("detaches %v, the kept address is %s", detaches, second)
	}

	// Leaving the attribute out detaches every external NIC the platform lists.
	s.Platform.ResetCalls()
	state = s.machine.MustChange(state, s.machineConfig(nil))
	s.Platform.AssertOps(t, "getCloudspaceInfo", "listExternalNetworksVirtualMachine", "detachExternalNetworksVirtualMachine",
		"getVirtualMachineInfo")
	if !s.HasLog("[DEBUG] Detaching from all external networks") {
		t.Errorf("no detach-all log line")
	}
	if n := state.GetAttr("interfaces").LengthInt(); n != 1 {
		t.Errorf("interfaces left: %d", n)
	}
}

// A DNS record whose value is interfaces[0].ip_address is replaced whenever that address is
// unknown in a plan. Attaching or detaching an external network leaves every other interface as
// it is, so the plan keeps those known, in their places; only what the apply adds is unknown.
func TestMachineNetworkChangePlansTheInterfacesThatStay(t *testing.T) {
	s := start(t)
	state := s.machine.Create(s.machineConfig(map[string]cty.Value{"external_networks": nums(s.netID)}))
	// Attached behind Terraform's back: no update detaches it unless every network goes.
	outside := func() {
		s.Platform.DoJSON(t, "POST", fmt.Sprintf("%s/external-nics?external_network_id=%d", s.vmPath(intAttr(t, state, "vm_id")), s.net2ID), nil, nil)
		_, state = s.machine.Refresh(state)
	}
	steps := []struct {
		name     string
		before   func()
		networks cty.Value
		keep     []int // prior interface per planned one, -1 for an attached one; nil: all unknown
		after    int
	}{
		{"attach", nil, nums(s.netID, s.net2ID), []int{0, 1, -1}, 3},
		{"detach", nil, nums(s.net2ID), []int{0, 2}, 2},
		{"detach and attach", nil, nums(s.netID), []int{0, -1}, 2},
		{"detach, a NIC attached outside stays", outside, nums(), []int{0, 2}, 2},
		{"attach beside it", nil, nums(s.netID), []int{0, 1, -1}, 3},
		{"networks left out: every external NIC goes, which the state cannot tell", nil, cty.NullVal(cty.List(cty.Number)), nil, 1},
	}
	for _, step := range steps {
		t.Logf("step: %s", step.name) // the steps share one machine, so no subtests
		if step.before != nil {
			step.before()
		}
		cfg := s.machineConfig(map[string]cty.Value{"external_networks": step.networks})
		pr, planned := s.machine.Plan(state, cfg)
		harness.NoErrors(t, "plan", pr.Diagnostics)
		harness.WantPlannedList(t, "interfaces", state, planned, step.keep)
		if planned.GetAttr("update_time").IsKnown() {
			t.Errorf("update_time planned %s", planned.GetAttr("update_time").GoString())
		}
		ar, applied := s.machine.Apply(state, planned, cfg) // Terraform's apply check included
		harness.NoErrors(t, "apply", ar.Diagnostics)
		if n := applied.GetAttr("interfaces").LengthInt(); n != step.after {
			t.Errorf("%d interfaces after the apply, want %d", n, step.after)
		}
		state = applied
	}
}

func TestMachineDefaultGateway(t *testing.T) {
	s := start(t)
	var out struct {
		ID string `json:"cloudspace_id"`
	}
	s.Platform.DoJSON(t, "POST", "/customers/"+customer+"/cloudspaces", map[string]any{"location": location, "name": "wide",
		"private_network": "10.5.0.0/16", "firewall": map[string]any{"external_network_id": s.netID, "private": false, "custom": map[string]any{}}}, &out)
	s.csID = out.ID

	state := s.machine.Create(s.machineConfig(map[string]cty.Value{"act_as_default_gateway": cty.True}))
	private := state.GetAttr("interfaces").Index(num(0)).GetAttr("ip_address").AsString()
	set := s.Platform.Calls("setCloudspaceDefaultGateway")
	if len(set) != 1 || set[0].Query.Get("gateway") != private || strings.Contains(private, "/") {
		t.Fatalf("gateway calls %v, private address %q", set, private)
	}
	s.Platform.AssertOpsInOrder(t, "getVirtualMachineInfo", "listExternalNetworksVirtualMachine", "setCloudspaceDefaultGateway")

	// Off again: the first address of the cloudspace's own network, by its prefix length.
	s.Platform.ResetCalls()
	state = s.machine.MustChange(state, s.machineConfig(nil))
	s.Platform.AssertOps(t, "getCloudspaceInfo", "getCloudspaceInfo", "setCloudspaceDefaultGateway", "getVirtualMachineInfo")
	wantQuery(t, s.Platform.Calls("setCloudspaceDefaultGateway")[0], url.Values{"gateway": {"10.5.0.1"}})

	// On again through an update.
	s.Platform.ResetCalls()
	s.machine.MustChange(state, s.machineConfig(map[string]cty.Value{"act_as_default_gateway": cty.True}))
	wantQuery(t, s.Platform.Calls("setCloudspaceDefaultGateway")[0], url.Values{"gateway": {private}})
	if !s.HasLog(fmt.Sprintf("[DEBUG] Make VM(%d) a default gateway of its cloudspace(%s)", intAttr(t, state, "vm_id"), s.csID)) {
		t.Errorf("no gateway log line")
	}
}

func TestMachineRescueDisk(t *testing.T) {
	s := start(t)
	rescue := s.Platform.SeedDisk(t, location, "rescue", 5, 0)
	state := s.machine.Create(s.machineConfig(map[string]cty.Value{"disk_id": num(rescue)}))
	s.Platform.AssertOpsInOrder(t, "createVirtualMachine", "stopVirtualMachine", "startVirtualMachine", "getVirtualMachineInfo")
	wantQuery(t, s.Platform.Calls("stopVirtualMachine")[0], url.Values{"force": {"true"}})
	wantQuery(t, s.Platform.Calls("startVirtualMachine")[0], url.Values{"rescue_disk_id": {fmt.Sprint(rescue)}})

	s.Platform.ResetCalls()
	s.machine.MustChange(state, s.machineConfig(nil))
	s.Platform.AssertOps(t, "getCloudspaceInfo", "stopVirtualMachine", "startVirtualMachine", "getVirtualMachineInfo")
	wantQuery(t, s.Platform.Calls("startVirtualMachine")[0], url.Values{"rescue_disk_id": {"0"}})
}

// An IOPS limit taken back to 0 looks the boot disk up but leaves the platform's limit alone.
func TestMachineIOPSBackToZero(t *testing.T) {
	s := start(t)
	state := s.machine.Create(s.machineConfig(map[string]cty.Value{"iops": num(500)}))
	s.Platform.ResetCalls()
	s.machine.MustChange(state, s.machineConfig(map[string]cty.Value{"iops": num(0)}))
	s.Platform.AssertOps(t, "getCloudspaceInfo", "getVirtualMachineInfo", "getVirtualMachineInfo")
	if !s.HasLog("[DEBUG] Updating machine boot disk") {
		t.Errorf("no boot-disk log line")
	}
}
