package fake

import (
	"fmt"
	"net/url"
)

// Fataler is the part of testing.TB the seeding helpers use.
type Fataler interface {
	Helper()
	Fatalf(format string, args ...any)
}

// seed runs one operation for DefaultCustomer in-process and decodes its answer.
func (p *Platform) seed(t Fataler, method, path string, q url.Values, body, out any) {
	t.Helper()
	if len(q) > 0 {
		path += "?" + q.Encode()
	}
	p.DoJSON(t, method, "/customers/"+DefaultCustomer+path, body, out)
}

// SeedCloudspace makes a cloudspace of DefaultCustomer that is already "DEPLOYED", attached to
// an external network of its location, and returns its identifier.
func (p *Platform) SeedCloudspace(t Fataler, location, name string, externalNetworkID int64) string {
	t.Helper()
	var out struct {
		ID string `json:"cloudspace_id"`
	}
	body := map[string]any{"location": location, "name": name,
		"firewall": map[string]any{"external_network_id": externalNetworkID, "private": false, "custom": map[string]any{}}}
	p.seed(t, post, "/cloudspaces", nil, body, &out)
	p.mu.Lock()
	defer p.mu.Unlock()
	p.st.customers[DefaultCustomer].cloudspace(out.ID).status = StatusDeployed
	return out.ID
}

// SeedMachine makes a running machine from an image in a cloudspace of DefaultCustomer and
// returns its identifier.
func (p *Platform) SeedMachine(t Fataler, cloudspaceID, name string, imageID int64) int64 {
	t.Helper()
	var out struct {
		ID int64 `json:"vm_id"`
	}
	q := url.Values{"name": {name}, "description": {name}, "memory": {"2048"}, "vcpus": {"2"},
		"image_id": {fmt.Sprint(imageID)}, "disk_size": {"10"}}
	p.seed(t, post, "/cloudspaces/"+url.PathEscape(cloudspaceID)+"/vms", q, nil, &out)
	return out.ID
}

// SeedDisk makes a data disk of DefaultCustomer, attached to vmID unless it is 0, and returns
// its identifier.
func (p *Platform) SeedDisk(t Fataler, location, name string, size, vmID int64) int64 {
	t.Helper()
	var out struct {
		ID int64 `json:"disk_id"`
	}
	q := url.Values{"disk_name": {name}, "description": {name}, "disk_size": {fmt.Sprint(size)},
		"disk_type": {"DATA"}, "vm_id": {fmt.Sprint(vmID)}}
	p.seed(t, post, "/locations/"+url.PathEscape(location)+"/disks", q, nil, &out)
	return out.ID
}

// SeedObjectspace makes an objectspace of DefaultCustomer and returns its identifier.
func (p *Platform) SeedObjectspace(t Fataler, location, name string) string {
	t.Helper()
	var out struct {
		ID string `json:"objectspace_id"`
	}
	p.seed(t, post, "/objectspaces", url.Values{"location": {location}, "name": {name}}, nil, &out)
	return out.ID
}

// SeedBucket makes a bucket in an objectspace of DefaultCustomer.
func (p *Platform) SeedBucket(t Fataler, objectspaceID, name string, limit int64) {
	t.Helper()
	p.seed(t, post, "/objectspaces/"+url.PathEscape(objectspaceID)+"/buckets/"+url.PathEscape(name),
		url.Values{"limit": {fmt.Sprint(limit)}}, nil, nil)
}

// SeedDNSRecord adds a DNS record of DefaultCustomer; q holds the query of the add operation
// besides the domain and the type ("value", "priority", ...).
func (p *Platform) SeedDNSRecord(t Fataler, domain, recordType string, q url.Values) {
	t.Helper()
	all := url.Values{"domain": {domain}, "type": {recordType}}
	for k, v := range q {
		all[k] = v
	}
	p.DoJSON(t, post, "/alpha/customers/"+DefaultCustomer+"/dns-records?"+all.Encode(), nil, nil)
}

// CloudspaceStatus is the status of a cloudspace of a customer as it stands, without counting
// as a read; "" when the platform does not know it (any more).
func (p *Platform) CloudspaceStatus(customerID, cloudspaceID string) string {
	p.mu.Lock()
	defer p.mu.Unlock()
	if c := p.st.customers[customerID]; c != nil {
		if cs := c.cloudspace(cloudspaceID); cs != nil {
			return cs.status
		}
	}
	return ""
}

// Surroundings are what a configuration of every resource type refers to, made by
// SeedSurroundings in one location of DefaultCustomer.
type Surroundings struct {
	Image, Network    int64  // an image and an external network of the location
	Cloudspace, Other string // two cloudspaces on that network
	Machine           int64  // a machine of Cloudspace
	Objectspace       string
}

// SeedSurroundings adds location loc and makes Surroundings in it; group, when not empty, is
// an anti-affinity group of Cloudspace (spread 2) for memberships to join.
func (p *Platform) SeedSurroundings(t Fataler, loc, group string) Surroundings {
	t.Helper()
	p.AddLocation(Location{Name: loc})
	s := Surroundings{Image: p.AddImage(loc, Image{Name: "ubuntu", BootDiskSize: 10}),
		Network: p.AddExternalNetwork(loc, ExternalNetwork{Name: "public"})}
	s.Cloudspace = p.SeedCloudspace(t, loc, "home", s.Network)
	s.Other = p.SeedCloudspace(t, loc, "other", s.Network)
	s.Machine = p.SeedMachine(t, s.Cloudspace, "member", s.Image)
	s.Objectspace = p.SeedObjectspace(t, loc, "store")
	if group != "" {
		p.seed(t, post, "/cloudspaces/"+url.PathEscape(s.Cloudspace)+"/anti-affinity-groups",
			url.Values{"group_id": {group}, "spread": {"2"}}, nil, nil)
	}
	return s
}
