package fake

import (
	"fmt"
	"sort"
)

// Inventory names every live object of a customer that a configuration can own, one
// "kind:identifier" each, sorted: cloudspaces not deleting with their machines not deleted,
// anti-affinity groups and their members (by machine), port forwards and connections (by the
// remote cloudspace), data disks, objectspaces not deleted with their buckets not deleted (by
// name), and DNS records. Tests compare it with the identifiers in their states.
func (p *Platform) Inventory(customerID string) []string {
	p.mu.Lock()
	defer p.mu.Unlock()
	var out []string
	c := p.st.customers[customerID]
	if c == nil {
		return nil
	}
	for _, cs := range c.cloudspaces {
		if cs.gone || cs.status == StatusDeleting || cs.status == StatusDestroyed {
			continue
		}
		out = append(out, "cloudspace:"+cs.id)
		for _, vm := range cs.vms {
			if !vm.deleted {
				out = append(out, fmt.Sprintf("machine:%d", vm.id))
			}
		}
		for _, g := range cs.groups {
			out = append(out, "group:"+g.id)
			for _, vm := range g.vms {
				out = append(out, fmt.Sprintf("member:%d", vm))
			}
		}
		for _, f := range cs.forwards {
			out = append(out, "forward:"+f.ID)
		}
		for _, cc := range cs.connections {
			out = append(out, "connection:"+cc.remoteID)
		}
	}
	for _, d := range c.disks {
		if d.diskType != "BOOT" {
			out = append(out, fmt.Sprintf("disk:%d", d.id))
		}
	}
	for _, o := range c.objectspaces {
		if o.status != "DELETED" {
			out = append(out, "objectspace:"+o.id)
			for _, b := range o.buckets {
				if !b.deleted {
					out = append(out, "bucket:"+b.name)
				}
			}
		}
	}
	for _, r := range c.dns {
		out = append(out, fmt.Sprintf("dns:%s/%s/%s", r.domain, r.typ, r.value))
	}
	sort.Strings(out)
	return out
}

// ConnectionAddresses gives the two addresses the connection from cloudspaceID to remoteID was
// made with, and whether there is one.
func (p *Platform) ConnectionAddresses(customerID, cloudspaceID, remoteID string) (local, remote string, ok bool) {
	p.mu.Lock()
	defer p.mu.Unlock()
	c := p.st.customers[customerID]
	if c == nil {
		return "", "", false
	}
	cs := c.cloudspace(cloudspaceID)
	if cs == nil {
		return "", "", false
	}
	cc := cs.connection(remoteID)
	if cc == nil {
		return "", "", false
	}
	return cc.localIP, cc.remoteIP, true
}
