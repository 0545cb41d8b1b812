package fake

import (
	"fmt"
	"net/http"
)

type antiAffinityGroup struct {
	id     string
	spread int64
	vms    []int64
}

type groupModel struct {
	GroupID string `json:"group_id,omitempty"`
	Spread  int64  `json:"spread,omitempty"`
	Status  string `json:"status,omitempty"`
}

type groupVM struct {
	Status string `json:"status,omitempty"`
	VMID   int64  `json:"vm_id,omitempty"`
}

func (g *antiAffinityGroup) model() groupModel {
	return groupModel{GroupID: g.id, Spread: g.spread, Status: "ACTIVE"}
}

func (cs *cloudspace) group(id string) *antiAffinityGroup {
	g, _ := find(cs.groups, func(g *antiAffinityGroup) bool { return g.id == id })
	return g
}

func withGroup(h func(*request, *cloudspace, *antiAffinityGroup) response) func(*request) response {
	return withCloudspace(func(rq *request, cs *cloudspace) response {
		g := cs.group(rq.path("group_id"))
		if g == nil {
			return errorf(http.StatusNotFound, "anti-affinity group %s not found", rq.path("group_id"))
		}
		return h(rq, cs, g)
	})
}

func addCloudspaceAntiAffinityGroup(rq *request, cs *cloudspace) response {
	id := rq.text("group_id")
	if id == "" {
		return errorf(http.StatusBadRequest, "group_id must not be empty")
	}
	if cs.group(id) != nil {
		return errorf(http.StatusConflict, "anti-affinity group %s already exists", id)
	}
	cs.groups = append(cs.groups, &antiAffinityGroup{id: id, spread: rq.int("spread")})
	return success()
}

func listCloudspaceAntiAffinityGroups(rq *request, cs *cloudspace) response {
	out := []groupModel{}
	for _, g := range cs.groups {
		out = append(out, g.model())
	}
	return ok(map[string]any{"result": out})
}

func getCloudspaceAntiAffinityGroup(rq *request, cs *cloudspace, g *antiAffinityGroup) response {
	return ok(g.model())
}

func updateCloudspaceAntiAffinityGroup(rq *request, cs *cloudspace, g *antiAffinityGroup) response {
	g.spread = rq.int("spread")
	return success()
}

func deleteCloudspaceAntiAffinityGroup(rq *request, cs *cloudspace, g *antiAffinityGroup) response {
	for _, id := range g.vms {
		if m := cs.machine(id); m != nil {
			m.groups = without(m.groups, g.id)
		}
	}
	cs.groups = without(cs.groups, g)
	return success()
}

func addVirtualMachineAntiAffinityGroups(rq *request, cs *cloudspace, g *antiAffinityGroup) response {
	m := cs.machine(rq.int("vm_id"))
	if m == nil || m.deleted {
		return errorf(http.StatusNotFound, "virtual machine %d not found", rq.int("vm_id"))
	}
	if contains(m.groups, g.id) {
		return errorf(http.StatusConflict, "virtual machine %d is already in group %s", m.id, g.id)
	}
	g.vms = append(g.vms, m.id)
	m.groups = append(m.groups, g.id)
	return success()
}

func getVirtualMachineAntiAffinityGroups(rq *request, cs *cloudspace, g *antiAffinityGroup) response {
	out := []groupVM{}
	for _, id := range g.vms {
		status := "UNKNOWN"
		if m := cs.machine(id); m != nil {
			status = m.status
		}
		out = append(out, groupVM{Status: status, VMID: id})
	}
	return ok(map[string]any{"vms": out})
}

func deleteAntiAffinityGroupVirtualMachine(rq *request, cs *cloudspace, g *antiAffinityGroup) response {
	id := rq.pathInt("vm_id")
	if _, member := find(g.vms, func(v int64) bool { return v == id }); !member {
		return errorf(http.StatusNotFound, "virtual machine %d is not in group %s", id, g.id)
	}
	g.vms = without(g.vms, id)
	if m := cs.machine(id); m != nil {
		m.groups = without(m.groups, g.id)
	}
	return success()
}

type portforward struct {
	ID                   string `json:"portforward_id"`
	LocalIP              string `json:"local_ip,omitempty"`
	LocalPort            int64  `json:"local_port"`
	NestedCloudspaceID   string `json:"nested_cloudspace_id,omitempty"`
	NestedCloudspaceName string `json:"nested_cloudspace_name,omitempty"`
	Protocol             string `json:"protocol"`
	PublicIP             string `json:"public_ip"`
	PublicPort           int64  `json:"public_port"`
	TillPublicPort       int64  `json:"till_public_port,omitempty"`
	VMID                 int64  `json:"vm_id,omitempty"`
}

// portforwardRow is the row shape of the deletion's answer.
type portforwardRow struct {
	LocalIP              string `json:"local_ip,omitempty"`
	LocalPort            int64  `json:"local_port,omitempty"`
	MachineName          string `json:"machine_name,omitempty"`
	NestedCloudspaceName string `json:"nested_cloudspace_name,omitempty"`
	PortforwardID        string `json:"portforward_id,omitempty"`
	Protocol             string `json:"protocol,omitempty"`
	PublicIP             string `json:"public_ip,omitempty"`
	PublicPort           int64  `json:"public_port,omitempty"`
	RangeLength          int64  `json:"range_length,omitempty"`
	VMID                 int64  `json:"vm_id,omitempty"`
}

func (cs *cloudspace) forward(id string) *portforward {
	f, _ := find(cs.forwards, func(f *portforward) bool { return f.ID == id })
	return f
}

func withForward(h func(*request, *cloudspace, *portforward) response) func(*request) response {
	return withCloudspace(func(rq *request, cs *cloudspace) response {
		f := cs.forward(rq.path("portforward_id"))
		if f == nil {
			return errorf(http.StatusNotFound, "port forward %s not found", rq.path("portforward_id"))
		}
		return h(rq, cs, f)
	})
}

// fillForward sets a port forward from the query; it refuses a target that does not exist and
// a public port that another forward of the cloudspace holds.
func fillForward(rq *request, cs *cloudspace, f *portforward) *response {
	f.LocalPort, f.Protocol, f.PublicPort = rq.int("local_port"), rq.text("protocol"), rq.int("public_port")
	f.PublicIP, f.TillPublicPort, f.VMID = rq.text("public_ip"), rq.int("till_public_port"), rq.int("vm_id")
	f.NestedCloudspaceID, f.NestedCloudspaceName, f.LocalIP = rq.text("nested_cs_id"), "", ""
	if f.PublicIP == "" {
		f.PublicIP = cs.externalIP
	}
	fail := func(status int, format string, args ...any) *response {
		r := errorf(status, format, args...)
		return &r
	}
	switch {
	case rq.has("vm_id"):
		m := cs.machine(f.VMID)
		if m == nil || m.deleted {
			return fail(http.StatusNotFound, "virtual machine %d not found", f.VMID)
		}
		f.LocalIP = m.nics[0].IPAddress
	case f.NestedCloudspaceID != "":
		nested := rq.cust.cloudspace(f.NestedCloudspaceID)
		if nested == nil {
			return fail(http.StatusNotFound, "nested cloudspace %s not found", f.NestedCloudspaceID)
		}
		f.NestedCloudspaceName, f.LocalIP = nested.name, nested.externalIP
	default:
		return fail(http.StatusBadRequest, "vm_id or nested_cs_id is required")
	}
	for _, o := range cs.forwards {
		if o != f && o.PublicIP == f.PublicIP && o.PublicPort == f.PublicPort && o.Protocol == f.Protocol {
			return fail(http.StatusConflict, "public port %d/%s of %s is taken by %s", f.PublicPort, f.Protocol, f.PublicIP, o.ID)
		}
	}
	return nil
}

func createPortforward(rq *request, cs *cloudspace) response {
	f := &portforward{ID: fmt.Sprintf("pf%d", rq.p.st.next("portforward", 5000))}
	if bad := fillForward(rq, cs, f); bad != nil {
		return *bad
	}
	cs.forwards = append(cs.forwards, f)
	return ok(map[string]string{"portforward_id": f.ID})
}

func getPortforward(rq *request, cs *cloudspace, f *portforward) response { return ok(f) }

func listPortforwards(rq *request, cs *cloudspace) response {
	return ok(map[string]any{"result": orEmpty(cs.forwards)})
}

func updatePortforward(rq *request, cs *cloudspace, f *portforward) response {
	changed := *f
	if bad := fillForward(rq, cs, &changed); bad != nil {
		return *bad
	}
	*f = changed
	return success()
}

func deletePortforward(rq *request, cs *cloudspace, f *portforward) response {
	cs.forwards = without(cs.forwards, f)
	rows := []portforwardRow{}
	for _, o := range cs.forwards {
		row := portforwardRow{LocalIP: o.LocalIP, LocalPort: o.LocalPort, NestedCloudspaceName: o.NestedCloudspaceName,
			PortforwardID: o.ID, Protocol: o.Protocol, PublicIP: o.PublicIP, PublicPort: o.PublicPort, VMID: o.VMID}
		if m := cs.machine(o.VMID); m != nil {
			row.MachineName = m.name
		}
		if o.TillPublicPort > o.PublicPort {
			row.RangeLength = o.TillPublicPort - o.PublicPort + 1
		}
		rows = append(rows, row)
	}
	return ok(map[string]any{"result": rows})
}

type connection struct {
	remoteID, localIP, remoteIP string
}

type connectedCloudspace struct {
	CloudspaceID         string `json:"cloudspace_id"`
	LocalPublicAddress   string `json:"local_public_address"`
	Location             string `json:"location"`
	Name                 string `json:"name"`
	RemotePrivateNetwork string `json:"remote_private_network"`
	RemotePublicAddress  string `json:"remote_public_address"`
}

func (cs *cloudspace) connection(remoteID string) *connection {
	c, _ := find(cs.connections, func(c *connection) bool { return c.remoteID == remoteID })
	return c
}

func addRemoteCloudspace(rq *request, cs *cloudspace) response {
	remoteID := rq.text("connected_cloudspace_id")
	if rq.cust.cloudspace(remoteID) == nil {
		return errorf(http.StatusNotFound, "cloudspace %s not found", remoteID)
	}
	if remoteID == cs.id {
		return errorf(http.StatusBadRequest, "a cloudspace cannot be connected to itself")
	}
	if cs.connection(remoteID) != nil {
		return errorf(http.StatusConflict, "cloudspace %s is already connected to %s", cs.id, remoteID)
	}
	cs.connections = append(cs.connections, &connection{remoteID: remoteID,
		localIP: rq.text("local_cloudspace_ip"), remoteIP: rq.text("remote_cloudspace_ip")})
	return response{status: http.StatusCreated}
}

func listRemoteCloudspaceConnections(rq *request, cs *cloudspace) response {
	out := []connectedCloudspace{}
	for _, c := range cs.connections {
		row := connectedCloudspace{CloudspaceID: c.remoteID, LocalPublicAddress: cs.externalIP}
		if remote := rq.cust.cloudspace(c.remoteID); remote != nil {
			row.Location, row.Name = remote.location, remote.name
			row.RemotePrivateNetwork, row.RemotePublicAddress = remote.privateNetwork, remote.externalIP
		}
		out = append(out, row)
	}
	return ok(map[string]any{"result": out})
}

func getRemoteCloudspaceConnectionStatus(rq *request, cs *cloudspace) response {
	c := cs.connection(rq.path("connected_cloudspace_id"))
	if c == nil {
		return errorf(http.StatusNotFound, "cloudspace %s is not connected to %s", cs.id, rq.path("connected_cloudspace_id"))
	}
	status := "CONNECTED"
	if rq.cust.cloudspace(c.remoteID) == nil {
		status = "UNKNOWN"
	}
	return ok(map[string]string{"status": status})
}

func deleteRemoteCloudspaceConnection(rq *request, cs *cloudspace) response {
	c := cs.connection(rq.path("connected_cloudspace_id"))
	if c == nil {
		return errorf(http.StatusNotFound, "cloudspace %s is not connected to %s", cs.id, rq.path("connected_cloudspace_id"))
	}
	cs.connections = without(cs.connections, c)
	return response{status: http.StatusNoContent}
}
