package fake

import (
	"fmt"
	"net/http"
	"strings"
	"time"
)

type machine struct {
	id                                      int64
	name, description, status, hostname     string
	osType, osImageName, bootType, userData string
	memory, vcpus, imageID, cdromID         int64
	created, updated                        float64
	nics                                    []*nic
	accounts                                []osAccount
	groups                                  []string
	deleted                                 bool // deleted, still listed while listsLeft > 0
	listsLeft                               int
	rescueDiskID                            int64
}

type nic struct {
	DeviceName           string `json:"device_name"`
	ExternalCloudspaceID string `json:"external_cloudspace_id"`
	IPAddress            string `json:"ip_address"` // with prefix length for an external NIC
	MacAddress           string `json:"mac_address"`
	Model                string `json:"model"`
	NetworkID            int64  `json:"network_id"`
	NicType              string `json:"nic_type"`
}

type osAccount struct {
	Login    string `json:"login,omitempty"`
	Password string `json:"password,omitempty"`
}

type vmInterface struct {
	DeviceName           string `json:"device_name,omitempty"`
	ExternalCloudspaceID string `json:"external_cloudspace_id,omitempty"`
	IPAddress            string `json:"ip_address,omitempty"`
	MacAddress           string `json:"mac_address,omitempty"`
	Model                string `json:"model,omitempty"`
	NetworkID            int64  `json:"network_id,omitempty"`
	NicType              string `json:"nic_type,omitempty"`
}

type vmDisk struct {
	Description string `json:"description,omitempty"`
	DiskID      int64  `json:"disk_id,omitempty"`
	DiskName    string `json:"disk_name,omitempty"`
	DiskSize    int64  `json:"disk_size,omitempty"`
	DiskType    string `json:"disk_type,omitempty"`
	Exposed     bool   `json:"exposed,omitempty"`
	Order       string `json:"order,omitempty"`
	PciBus      int64  `json:"pci_bus,omitempty"`
	PciSlot     int64  `json:"pci_slot,omitempty"`
	Status      string `json:"status,omitempty"`
}

type vmInfo struct {
	AgentStatus          string        `json:"agent_status,omitempty"`
	AntiAffinityGroupIds []string      `json:"anti_affinity_group_ids"`
	Appliance            bool          `json:"appliance,omitempty"`
	BackupPolicies       []any         `json:"backup_policies"`
	BootDiskID           int64         `json:"boot_disk_id,omitempty"`
	BootType             string        `json:"boot_type,omitempty"`
	CloudspaceID         string        `json:"cloudspace_id,omitempty"`
	CpusPinStatus        bool          `json:"cpus_pin_status,omitempty"`
	CreationTime         float64       `json:"creation_time,omitempty"`
	Description          string        `json:"description,omitempty"`
	Devices              []any         `json:"devices"`
	Disks                []vmDisk      `json:"disks"`
	Hostname             string        `json:"hostname,omitempty"`
	ImageID              int64         `json:"image_id,omitempty"`
	ImpactAlertHook      string        `json:"impact_alert_hook,omitempty"`
	Locked               bool          `json:"locked,omitempty"`
	Memory               int64         `json:"memory,omitempty"`
	Name                 string        `json:"name,omitempty"`
	NetworkInterfaces    []vmInterface `json:"network_interfaces"`
	OsAccounts           []osAccount   `json:"os_accounts"`
	OsImageName          string        `json:"os_image_name,omitempty"`
	Status               string        `json:"status,omitempty"`
	Storage              int64         `json:"storage,omitempty"`
	UpdateTime           float64       `json:"update_time,omitempty"`
	Vcpus                int64         `json:"vcpus,omitempty"`
	VMID                 int64         `json:"vm_id,omitempty"`
}

type vmRowInterface struct {
	DeviceName           string `json:"device_name,omitempty"`
	ExternalCloudspaceID string `json:"external_cloudspace_id,omitempty"`
	ExternalNetworkType  string `json:"external_network_type,omitempty"`
	IPAddress            string `json:"ip_address,omitempty"`
	MacAddress           string `json:"mac_address,omitempty"`
	Model                string `json:"model,omitempty"`
	NetworkID            int64  `json:"network_id,omitempty"`
}

type vmRow struct {
	CloudspaceID      int64            `json:"cloudspace_id,omitempty"`
	CreationTime      float64          `json:"creation_time,omitempty"`
	Devices           []any            `json:"devices"`
	Disks             []int64          `json:"disks"`
	ImageID           int64            `json:"image_id,omitempty"`
	Memory            int64            `json:"memory,omitempty"`
	Name              string           `json:"name,omitempty"`
	NetworkInterfaces []vmRowInterface `json:"network_interfaces"`
	ReferenceID       string           `json:"reference_id,omitempty"`
	Status            string           `json:"status,omitempty"`
	Storage           int64            `json:"storage,omitempty"`
	UpdateTime        float64          `json:"update_time,omitempty"`
	Vcpus             int64            `json:"vcpus,omitempty"`
	VMID              int64            `json:"vm_id,omitempty"`
}

func unixNow() float64 { return float64(time.Now().UnixMilli()) / 1000 }

func (cs *cloudspace) machine(id int64) *machine {
	m, _ := find(cs.vms, func(m *machine) bool { return m.id == id })
	return m
}

// withMachine resolves the cloudspace and the "vm_id" path parameter; a deleted machine is
// not found.
func withMachine(h func(*request, *cloudspace, *machine) response) func(*request) response {
	return withCloudspace(func(rq *request, cs *cloudspace) response {
		m := cs.machine(rq.pathInt("vm_id"))
		if m == nil || m.deleted {
			return errorf(http.StatusNotFound, "virtual machine %s not found", rq.path("vm_id"))
		}
		return h(rq, cs, m)
	})
}

func createVirtualMachine(rq *request, cs *cloudspace) response {
	st, cust := rq.p.st, rq.cust
	imageID, cdromID := rq.int("image_id"), rq.int("cdrom_id")
	var im *Image
	switch {
	case imageID != 0:
		if im = st.image(cs.location, imageID); im == nil {
			return errorf(http.StatusNotFound, "image %d not found in %s", imageID, cs.location)
		}
	case cdromID == 0:
		return errorf(http.StatusBadRequest, "an image_id or a cdrom_id is required")
	}
	var dataDisks []*disk
	for _, id := range rq.ints("data_disks") {
		d := cust.disk(cs.location, id)
		if d == nil {
			return errorf(http.StatusNotFound, "disk %d not found", id)
		}
		if d.vmID != 0 {
			return errorf(http.StatusConflict, "disk %d is attached to machine %d", id, d.vmID)
		}
		dataDisks = append(dataDisks, d)
	}
	m := &machine{
		id: st.next("vm", 1000), name: rq.text("name"), description: rq.text("description"),
		memory: rq.int("memory"), vcpus: rq.int("vcpus"), imageID: imageID, cdromID: cdromID,
		osType: rq.text("os_type"), userData: rq.text("user_data"), bootType: "bios",
		created: unixNow(), status: "RUNNING",
	}
	if rq.has("boot_type") {
		m.bootType = rq.text("boot_type")
	}
	if !rq.flag("start_vm", true) {
		m.status = "HALTED"
	}
	m.updated, m.hostname = m.created, strings.ToLower(strings.ReplaceAll(m.name, " ", "-"))
	size := rq.int("disk_size")
	if im != nil {
		m.osImageName = im.Name
		if m.osType == "" {
			m.osType = im.OsType
		}
		if size == 0 {
			size = im.BootDiskSize
		}
	}
	ip := rq.text("private_ip")
	if ip == "" {
		ip = cs.allocPrivateIP()
	}
	m.nics = []*nic{{DeviceName: "eth0", IPAddress: ip, MacAddress: macFor(m.id << 4), Model: "virtio",
		NetworkID: cs.netID, NicType: "INTERNAL"}}
	m.accounts = []osAccount{{Login: "user", Password: fmt.Sprintf("pw-%d-%x", m.id, time.Now().UnixNano()&0xffffff)}}
	boot := &disk{id: st.next("disk", 2000), name: "boot-" + fmt.Sprint(m.id), diskType: "BOOT", location: cs.location,
		size: size, iops: 2000, vmID: m.id, cloudspaceID: cs.id, status: "ASSIGNED", order: "0"}
	cust.disks = append(cust.disks, boot)
	for i, d := range dataDisks {
		d.vmID, d.cloudspaceID, d.status, d.order = m.id, cs.id, "ASSIGNED", fmt.Sprint(i+1)
	}
	cs.vms = append(cs.vms, m)
	return ok(map[string]int64{"vm_id": m.id})
}

func (m *machine) info(cs *cloudspace, cust *customer) vmInfo {
	out := vmInfo{
		AntiAffinityGroupIds: orEmpty(m.groups), BackupPolicies: []any{}, BootType: m.bootType,
		CloudspaceID: cs.id, CreationTime: m.created, Description: m.description, Devices: []any{},
		Disks: []vmDisk{}, Hostname: m.hostname, ImageID: m.imageID, Memory: m.memory, Name: m.name,
		NetworkInterfaces: []vmInterface{}, OsAccounts: orEmpty(m.accounts), OsImageName: m.osImageName,
		Status: m.status, UpdateTime: m.updated, Vcpus: m.vcpus, VMID: m.id, AgentStatus: "RUNNING",
	}
	for _, d := range cust.machineDisks(m.id) {
		if d.diskType == "BOOT" {
			out.BootDiskID = d.id
		}
		out.Storage += d.size
		out.Disks = append(out.Disks, vmDisk{Description: d.description, DiskID: d.id, DiskName: d.name,
			DiskSize: d.size, DiskType: d.diskType, Order: d.order, PciBus: 0, PciSlot: 4 + d.id%16, Status: d.status})
	}
	for _, n := range m.nics {
		addr, _, _ := strings.Cut(n.IPAddress, "/")
		out.NetworkInterfaces = append(out.NetworkInterfaces, vmInterface{DeviceName: n.DeviceName,
			ExternalCloudspaceID: n.ExternalCloudspaceID, IPAddress: addr, MacAddress: n.MacAddress,
			Model: n.Model, NetworkID: n.NetworkID, NicType: n.NicType})
	}
	return out
}

func (m *machine) row(cs *cloudspace, cust *customer) vmRow {
	r := vmRow{Devices: []any{}, Disks: []int64{}, ImageID: m.imageID, Memory: m.memory, Name: m.name,
		NetworkInterfaces: []vmRowInterface{}, Status: m.status, UpdateTime: m.updated, Vcpus: m.vcpus,
		VMID: m.id, CreationTime: m.created, ReferenceID: fmt.Sprintf("ref-%d", m.id)}
	r.CloudspaceID = cs.netID
	for _, d := range cust.machineDisks(m.id) {
		r.Disks = append(r.Disks, d.id)
		r.Storage += d.size
	}
	for _, n := range m.nics {
		t := "internal"
		if n.NicType == "EXTERNAL" {
			t = "external"
		}
		addr, _, _ := strings.Cut(n.IPAddress, "/")
		r.NetworkInterfaces = append(r.NetworkInterfaces, vmRowInterface{DeviceName: n.DeviceName,
			ExternalCloudspaceID: n.ExternalCloudspaceID, ExternalNetworkType: t, IPAddress: addr,
			MacAddress: n.MacAddress, Model: n.Model, NetworkID: n.NetworkID})
	}
	return r
}

func getVirtualMachineInfo(rq *request, cs *cloudspace, m *machine) response {
	return ok(m.info(cs, rq.cust))
}

func listCloudspaceVirtualMachines(rq *request, cs *cloudspace) response {
	rows := []vmRow{}
	for _, m := range cs.vms {
		if m.deleted {
			if m.listsLeft <= 0 {
				cs.vms = without(cs.vms, m)
				continue
			}
			m.listsLeft--
		}
		rows = append(rows, m.row(cs, rq.cust))
	}
	return ok(map[string]any{"result": rows})
}

func deleteVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	cust := rq.cust
	for _, d := range cust.machineDisks(m.id) {
		if d.diskType == "BOOT" {
			cust.disks = without(cust.disks, d)
			continue
		}
		d.vmID, d.cloudspaceID, d.status, d.order = 0, "", "CREATED", ""
	}
	for _, g := range cs.groups {
		g.vms = without(g.vms, m.id)
	}
	m.deleted, m.listsLeft, m.status = true, rq.p.settings.VMRemovalLists, "DELETING"
	if m.listsLeft == 0 {
		cs.vms = without(cs.vms, m)
	}
	return success()
}

func (m *machine) touch() { m.updated = unixNow() }

func renameVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	if rq.has("name") {
		m.name = rq.text("name")
	}
	m.touch()
	return ok(map[string]int64{"vm_id": m.id})
}

func updateVirtualMachineDescription(rq *request, cs *cloudspace, m *machine) response {
	if rq.has("description") {
		m.description = rq.text("description")
	}
	m.touch()
	return ok(map[string]int64{"vm_id": m.id})
}

func resizeVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	if rq.has("memory") {
		m.memory = rq.int("memory")
	}
	if rq.has("vcpus") {
		m.vcpus = rq.int("vcpus")
	}
	m.touch()
	return success()
}

func startVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	if m.status == "RUNNING" {
		return errorf(http.StatusConflict, "virtual machine %d is already running", m.id)
	}
	m.rescueDiskID = rq.int("rescue_disk_id")
	if m.rescueDiskID != 0 && rq.cust.disk(cs.location, m.rescueDiskID) == nil {
		return errorf(http.StatusNotFound, "rescue disk %d not found", m.rescueDiskID)
	}
	m.status = "RUNNING"
	m.touch()
	return success()
}

func stopVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	m.status = "HALTED"
	m.touch()
	return success()
}

func attachExternalNetworksVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	net := rq.p.st.network(cs.location, rq.int("external_network_id"))
	if net == nil {
		return errorf(http.StatusNotFound, "external network %d not found in %s", rq.int("external_network_id"), cs.location)
	}
	ip := rq.text("external_network_ip")
	prefix := 24
	if ip == "" {
		ip, prefix = rq.p.st.allocNetworkIP(net)
	}
	model := rq.text("model")
	if model == "" {
		model = "virtio"
	}
	m.nics = append(m.nics, &nic{DeviceName: fmt.Sprintf("eth%d", len(m.nics)), ExternalCloudspaceID: rq.text("external_cloudspace_id"),
		IPAddress: fmt.Sprintf("%s/%d", ip, prefix), MacAddress: macFor(m.id<<4 + int64(len(m.nics))), Model: model,
		NetworkID: net.ID, NicType: "EXTERNAL"})
	m.touch()
	return success()
}

func (m *machine) externalNIC(address string) *nic {
	want, _, _ := strings.Cut(address, "/")
	n, _ := find(m.nics, func(n *nic) bool {
		addr, _, _ := strings.Cut(n.IPAddress, "/")
		return n.NicType == "EXTERNAL" && addr == want
	})
	return n
}

func detachExternalNetworksVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	n := m.externalNIC(rq.path("external_ip_address"))
	if n == nil {
		return errorf(http.StatusNotFound, "no external NIC with address %s", rq.path("external_ip_address"))
	}
	m.nics = without(m.nics, n)
	m.touch()
	return success()
}

func getExternalNetworksVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	n := m.externalNIC(rq.path("external_ip_address"))
	if n == nil {
		return errorf(http.StatusNotFound, "no external NIC with address %s", rq.path("external_ip_address"))
	}
	return ok(n)
}

func listExternalNetworksVirtualMachine(rq *request, cs *cloudspace, m *machine) response {
	out := []*nic{}
	for _, n := range m.nics {
		if n.NicType == "EXTERNAL" {
			out = append(out, n)
		}
	}
	return ok(map[string]any{"result": out})
}
