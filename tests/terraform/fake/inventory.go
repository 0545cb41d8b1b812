package fake

import (
	"fmt"
	"sort"
)

// Inventory names every live object of a customer that a configuration can own, one
// "kind:identifier" each, sorted: cloudspaces not deleting, machines not deleted, objectspaces
// not deleted and DNS records. Tests compare it with the identifiers in their states.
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
	}
	for _, o := range c.objectspaces {
		if o.status != "DELETED" {
			out = append(out, "objectspace:"+o.id)
		}
	}
	for _, r := range c.dns {
		out = append(out, fmt.Sprintf("dns:%s/%s/%s", r.domain, r.typ, r.value))
	}
	sort.Strings(out)
	return out
}
