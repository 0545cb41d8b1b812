package fake

import (
	"net/http"
	"strconv"
	"time"
)

// Cloudspace statuses the platform reports along a cloudspace's life.
const (
	StatusDeploying = "DEPLOYING"
	StatusDeployed  = "DEPLOYED"
	StatusDeleting  = "DELETING"
	StatusDestroyed = "DESTROYED"
)

type cloudspace struct {
	id, name, location, mode, routerType, localDomain, host string
	privateNetwork, externalIP, parentID, defaultGateway    string
	externalNetworkID                                       int64
	private                                                 bool
	limits                                                  resourceLimits
	created, updated                                        int64
	status                                                  string
	phaseLeft                                               int  // reads left in the current status
	gone                                                    bool // answered 404 from now on
	netID                                                   int64
	nextHost                                                int
	vms                                                     []*machine
	groups                                                  []*antiAffinityGroup
	forwards                                                []*portforward
	connections                                             []*connection
}

type resourceLimits struct {
	ExternalNetworkQuota int64   `json:"external_network_quota,omitempty"`
	MemoryQuota          float64 `json:"memory_quota,omitempty"`
	PublicIPQuota        int64   `json:"public_ip_quota,omitempty"`
	VcpuQuota            int64   `json:"vcpu_quota,omitempty"`
	VdiskSpaceQuota      int64   `json:"vdisk_space_quota,omitempty"`
}

type cloudspaceInfo struct {
	CloudspaceID      string          `json:"cloudspace_id,omitempty"`
	CloudspaceMode    string          `json:"cloudspace_mode,omitempty"`
	CreationTime      int64           `json:"creation_time,omitempty"`
	ExternalNetworkID string          `json:"external_network_id,omitempty"`
	ExternalNetworkIP string          `json:"external_network_ip,omitempty"`
	LocalDomain       string          `json:"local_domain,omitempty"`
	Location          string          `json:"location,omitempty"`
	Name              string          `json:"name,omitempty"`
	PrivateNetwork    string          `json:"private_network,omitempty"`
	ResourceLimits    *resourceLimits `json:"resource_limits,omitempty"`
	RouterType        string          `json:"router_type,omitempty"`
	Status            string          `json:"status,omitempty"`
	UpdateTime        int64           `json:"update_time,omitempty"`
}

type csExternalNetwork struct {
	ID     int64  `json:"id,omitempty"`
	IP     string `json:"ip,omitempty"`
	Metric int64  `json:"metric,omitempty"`
	Type   string `json:"type,omitempty"`
}

type cloudspaceRow struct {
	CloudspaceID      string                `json:"cloudspace_id,omitempty"`
	CloudspaceMode    string                `json:"cloudspace_mode,omitempty"`
	CreationTime      int64                 `json:"creation_time,omitempty"`
	DeletionTime      string                `json:"deletion_time,omitempty"`
	ExternalNetworkIP string                `json:"external_network_ip,omitempty"`
	ExternalNetworks  [][]csExternalNetwork `json:"external_networks"`
	Location          string                `json:"location,omitempty"`
	Name              string                `json:"name,omitempty"`
	PrivateNetwork    string                `json:"private_network,omitempty"`
	RouterType        string                `json:"router_type,omitempty"`
	Status            string                `json:"status,omitempty"`
	UpdateTime        int64                 `json:"update_time,omitempty"`
}

type locationStatus struct {
	Location string `json:"location,omitempty"`
	Status   string `json:"status,omitempty"`
}

// createCloudspaceBody is the creation body; pointers tell absent from zero.
type createCloudspaceBody struct {
	Firewall struct {
		Custom struct {
			CdromID  int64  `json:"cdrom_id"`
			DiskSize int64  `json:"disk_size"`
			ImageID  int64  `json:"image_id"`
			Memory   int64  `json:"memory"`
			Type     string `json:"type"`
			Vcpus    int64  `json:"vcpus"`
		} `json:"custom"`
		ExternalNetworkID  int64  `json:"external_network_id"`
		ParentCloudspaceID string `json:"parent_cloudspace_id"`
		Private            *bool  `json:"private"`
	} `json:"firewall"`
	Host            string  `json:"host"`
	LocalDomain     string  `json:"local_domain"`
	Location        *string `json:"location"`
	MemoryQuota     *int64  `json:"memory_quota"`
	Name            *string `json:"name"`
	PrivateNetwork  *string `json:"private_network"`
	PublicIPQuota   *int64  `json:"public_ip_quota"`
	VcpuQuota       *int64  `json:"vcpu_quota"`
	VdiskSpaceQuota *int64  `json:"vdisk_space_quota"`
}

func deref[T any](v *T) T {
	var zero T
	if v == nil {
		return zero
	}
	return *v
}

func createCloudspace(rq *request) response {
	var b createCloudspaceBody
	if !rq.decode(&b) {
		return errorf(http.StatusBadRequest, "malformed cloudspace body")
	}
	if deref(b.Location) == "" || deref(b.Name) == "" {
		return errorf(http.StatusBadRequest, "location and name are required")
	}
	st := rq.p.st
	if st.location(*b.Location) == nil {
		return errorf(http.StatusNotFound, "location %s not found", *b.Location)
	}
	if b.Firewall.Private == nil {
		return errorf(http.StatusBadRequest, "firewall.private is required")
	}
	n := st.next("cloudspace", 0)
	cs := &cloudspace{
		id: "cs" + strconv.FormatInt(1000+n, 10), name: *b.Name, location: *b.Location,
		mode: "public", routerType: "vgw", localDomain: b.LocalDomain, host: b.Host,
		private: *b.Firewall.Private, netID: 100000 + n, status: StatusDeploying,
		phaseLeft: rq.p.settings.DeployReads,
		limits: resourceLimits{MemoryQuota: float64(deref(b.MemoryQuota)), PublicIPQuota: deref(b.PublicIPQuota),
			VcpuQuota: deref(b.VcpuQuota), VdiskSpaceQuota: deref(b.VdiskSpaceQuota)},
	}
	cs.privateNetwork = deref(b.PrivateNetwork)
	if cs.privateNetwork == "" {
		cs.privateNetwork = "192.168." + strconv.FormatInt(n%250, 10) + ".0/24"
	}
	switch {
	case b.Firewall.ExternalNetworkID != 0:
		net := st.network(cs.location, b.Firewall.ExternalNetworkID)
		if net == nil {
			return errorf(http.StatusNotFound, "external network %d not found in %s", b.Firewall.ExternalNetworkID, cs.location)
		}
		cs.externalNetworkID = net.ID
		cs.externalIP, _ = st.allocNetworkIP(net)
	case b.Firewall.ParentCloudspaceID != "":
		parent := rq.cust.cloudspace(b.Firewall.ParentCloudspaceID)
		if parent == nil {
			return errorf(http.StatusNotFound, "parent cloudspace %s not found", b.Firewall.ParentCloudspaceID)
		}
		cs.parentID, cs.mode = parent.id, "nested"
		cs.externalIP = parent.allocPrivateIP()
	default:
		return errorf(http.StatusBadRequest, "firewall needs external_network_id or parent_cloudspace_id")
	}
	cs.defaultGateway = offsetIP(cs.privateNetwork, 1)
	cs.created = time.Now().Unix()
	cs.updated = cs.created
	rq.cust.cloudspaces = append(rq.cust.cloudspaces, cs)
	return ok(map[string]string{"cloudspace_id": cs.id})
}

// allocPrivateIP hands out the next address of the cloudspace's private network.
func (cs *cloudspace) allocPrivateIP() string {
	cs.nextHost++
	return offsetIP(cs.privateNetwork, 10+cs.nextHost)
}

// advance moves the cloudspace along its life by one read of its information.
func (cs *cloudspace) advance(s Settings) {
	switch cs.status {
	case StatusDeploying:
		if cs.phaseLeft > 0 {
			cs.phaseLeft--
			return
		}
		cs.status = StatusDeployed
	case StatusDeleting:
		if cs.phaseLeft > 0 {
			cs.phaseLeft--
			return
		}
		cs.status, cs.phaseLeft = StatusDestroyed, s.DestroyedReads
		fallthrough
	case StatusDestroyed:
		if cs.phaseLeft > 0 {
			cs.phaseLeft--
			return
		}
		cs.gone = true
	}
}

func (cs *cloudspace) info() cloudspaceInfo {
	limits := cs.limits
	out := cloudspaceInfo{
		CloudspaceID: cs.id, CloudspaceMode: cs.mode, CreationTime: cs.created,
		ExternalNetworkIP: cs.externalIP, LocalDomain: cs.localDomain, Location: cs.location, Name: cs.name,
		PrivateNetwork: cs.privateNetwork, ResourceLimits: &limits, RouterType: cs.routerType,
		Status: cs.status, UpdateTime: cs.updated,
	}
	if cs.externalNetworkID != 0 {
		out.ExternalNetworkID = strconv.FormatInt(cs.externalNetworkID, 10)
	}
	return out
}

func (cs *cloudspace) row() cloudspaceRow {
	r := cloudspaceRow{
		CloudspaceID: cs.id, CloudspaceMode: cs.mode, CreationTime: cs.created, ExternalNetworkIP: cs.externalIP,
		ExternalNetworks: [][]csExternalNetwork{}, Location: cs.location, Name: cs.name,
		PrivateNetwork: cs.privateNetwork, RouterType: cs.routerType, Status: cs.status, UpdateTime: cs.updated,
	}
	if cs.externalNetworkID != 0 {
		r.ExternalNetworks = [][]csExternalNetwork{{{ID: cs.externalNetworkID, IP: cs.externalIP, Metric: 1, Type: "external"}}}
	}
	return r
}

func (cs *cloudspace) touch() { cs.updated = time.Now().Unix() }

// withCloudspace resolves the "cloudspace_id" path parameter and hands the cloudspace on.
func withCloudspace(h func(*request, *cloudspace) response) func(*request) response {
	return func(rq *request) response {
		cs := rq.cust.cloudspace(rq.path("cloudspace_id"))
		if cs == nil {
			return errorf(http.StatusNotFound, "cloudspace %s not found", rq.path("cloudspace_id"))
		}
		return h(rq, cs)
	}
}

func getCloudspaceInfo(rq *request) response {
	cs := rq.cust.cloudspace(rq.path("cloudspace_id"))
	if cs == nil {
		return errorf(http.StatusNotFound, "cloudspace %s not found", rq.path("cloudspace_id"))
	}
	cs.advance(rq.p.settings)
	if cs.gone {
		rq.cust.removeCloudspace(cs)
		return errorf(http.StatusNotFound, "cloudspace %s not found", cs.id)
	}
	return ok(cs.info())
}

func listCloudspaces(rq *request) response {
	wanted := rq.texts("locations")
	includeDeleted, onlyDeleted := rq.flag("include_deleted", false), rq.flag("only_deleted", false)
	rows := []cloudspaceRow{}
	for _, cs := range rq.cust.cloudspaces {
		deleted := cs.status == StatusDestroyed || cs.status == StatusDeleting
		if cs.gone || (len(wanted) > 0 && !contains(wanted, cs.location)) ||
			(onlyDeleted && !deleted) || (deleted && !includeDeleted && !onlyDeleted) {
			continue
		}
		rows = append(rows, cs.row())
	}
	locs := []locationStatus{}
	for _, l := range rq.p.st.locations {
		if len(wanted) == 0 || contains(wanted, l.Name) {
			locs = append(locs, locationStatus{Location: l.Name, Status: "OK"})
		}
	}
	return ok(map[string]any{"locations": locs, "result": rows})
}

func deleteCloudspace(rq *request, cs *cloudspace) response {
	if cs.status == StatusDeleting || cs.status == StatusDestroyed {
		return success()
	}
	if len(cs.vms) > 0 {
		return errorf(http.StatusConflict, "cloudspace %s still has %d virtual machines", cs.id, len(cs.vms))
	}
	cs.status, cs.phaseLeft = StatusDeleting, rq.p.settings.DeleteReads
	cs.touch()
	return success()
}

func renameCloudspace(rq *request, cs *cloudspace) response {
	cs.name = rq.text("name")
	cs.touch()
	return success()
}

func updateCloudspaceQuota(rq *request, cs *cloudspace) response {
	l := &cs.limits
	if rq.has("external_network_quota") {
		l.ExternalNetworkQuota = rq.int("external_network_quota")
	}
	if rq.has("memory_quota") {
		l.MemoryQuota = rq.float("memory_quota")
	}
	if rq.has("public_ip_quota") {
		l.PublicIPQuota = rq.int("public_ip_quota")
	}
	if rq.has("vcpu_quota") {
		l.VcpuQuota = rq.int("vcpu_quota")
	}
	if rq.has("vdisk_space_quota") {
		l.VdiskSpaceQuota = rq.int("vdisk_space_quota")
	}
	cs.touch()
	return success()
}

func getCloudspaceDefaultGateway(rq *request, cs *cloudspace) response {
	return ok(map[string]string{"default_gateway": cs.defaultGateway})
}

func setCloudspaceDefaultGateway(rq *request, cs *cloudspace) response {
	cs.defaultGateway = rq.text("gateway")
	cs.touch()
	return response{status: http.StatusNoContent}
}

type cloudspaceChild struct {
	CloudspaceID      string `json:"cloudspace_id,omitempty"`
	IPInParentNetwork string `json:"ip_in_parent_network,omitempty"`
	Name              string `json:"name,omitempty"`
	PrivateNetwork    string `json:"private_network,omitempty"`
}

// getCloudspaceNestedCloudspaces lists the cloudspaces made inside this one, each with the
// address it holds on this one's private network; those being deleted are left out, as the
// cloudspace listing leaves them out.
func getCloudspaceNestedCloudspaces(rq *request, cs *cloudspace) response {
	out := []cloudspaceChild{}
	for _, c := range rq.cust.cloudspaces {
		if c.parentID != cs.id || c.gone || c.status == StatusDeleting || c.status == StatusDestroyed {
			continue
		}
		out = append(out, cloudspaceChild{CloudspaceID: c.id, IPInParentNetwork: c.externalIP, Name: c.name,
			PrivateNetwork: c.privateNetwork})
	}
	return ok(map[string]any{"result": out})
}
