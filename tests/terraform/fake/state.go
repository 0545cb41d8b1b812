package fake

import (
	"encoding/binary"
	"fmt"
	"net"
	"time"
)

// state is the platform's whole memory; Platform.mu guards it.
type state struct {
	customers map[string]*customer
	locations []*Location
	images    map[string][]*Image           // by location
	networks  map[string][]*ExternalNetwork // by location
	netIPs    map[int64]int                 // next host offset handed out per external network
	seq       map[string]int64              // identifier counters per kind
}

type customer struct {
	id           string
	cloudspaces  []*cloudspace
	disks        []*disk
	objectspaces []*objectspace
	dns          []*dnsRecord
}

func newState() *state {
	return &state{
		customers: map[string]*customer{},
		images:    map[string][]*Image{},
		networks:  map[string][]*ExternalNetwork{},
		netIPs:    map[int64]int{},
		seq:       map[string]int64{},
	}
}

func (s *state) addCustomer(id string) {
	if _, ok := s.customers[id]; !ok {
		s.customers[id] = &customer{id: id}
	}
}

// next hands out the next number of a kind of identifier, starting at base+1.
func (s *state) next(kind string, base int64) int64 {
	s.seq[kind]++
	return base + s.seq[kind]
}

func (s *state) location(name string) *Location {
	for _, l := range s.locations {
		if l.Name == name {
			return l
		}
	}
	return nil
}

func (s *state) network(location string, id int64) *ExternalNetwork {
	for _, n := range s.networks[location] {
		if n.ID == id {
			return n
		}
	}
	return nil
}

func (s *state) image(location string, id int64) *Image {
	for _, im := range s.images[location] {
		if im.ID == id {
			return im
		}
	}
	return nil
}

// allocNetworkIP hands out the next address of an external network, as address and prefix.
func (s *state) allocNetworkIP(n *ExternalNetwork) (string, int) {
	s.netIPs[n.ID]++
	ones := 24
	if m := net.ParseIP(n.SubnetMask).To4(); m != nil {
		ones, _ = net.IPMask(m).Size()
	}
	return offsetIP(n.Network, 9+s.netIPs[n.ID]), ones
}

// offsetIP adds n to an IPv4 network address ("10.0.0.0" or "10.0.0.0/24").
func offsetIP(network string, n int) string {
	ip := net.ParseIP(network)
	if ip == nil {
		if base, _, err := net.ParseCIDR(network); err == nil {
			ip = base
		}
	}
	v4 := ip.To4()
	if v4 == nil {
		return ""
	}
	out := make(net.IP, 4)
	binary.BigEndian.PutUint32(out, binary.BigEndian.Uint32(v4)+uint32(n))
	return out.String()
}

func macFor(id int64) string {
	return fmt.Sprintf("52:54:00:%02x:%02x:%02x", byte(id>>16), byte(id>>8), byte(id))
}

func nowText() string { return time.Now().UTC().Format(time.RFC3339) }

func (c *customer) cloudspace(id string) *cloudspace {
	for _, cs := range c.cloudspaces {
		if cs.id == id && !cs.gone {
			return cs
		}
	}
	return nil
}

func (c *customer) removeCloudspace(cs *cloudspace) {
	c.cloudspaces = without(c.cloudspaces, cs)
}

func (c *customer) disk(location string, id int64) *disk {
	for _, d := range c.disks {
		if d.id == id && d.location == location {
			return d
		}
	}
	return nil
}

// machineDisks lists a machine's disks, the boot disk first.
func (c *customer) machineDisks(vmID int64) []*disk {
	var boot, data []*disk
	for _, d := range c.disks {
		if d.vmID != vmID {
			continue
		}
		if d.diskType == "BOOT" {
			boot = append(boot, d)
		} else {
			data = append(data, d)
		}
	}
	return append(boot, data...)
}

func (c *customer) objectspace(id string) *objectspace {
	for _, o := range c.objectspaces {
		if o.id == id {
			return o
		}
	}
	return nil
}

// machine finds a machine of any cloudspace of the customer.
func (c *customer) machine(vmID int64) (*cloudspace, *machine) {
	for _, cs := range c.cloudspaces {
		if m := cs.machine(vmID); m != nil {
			return cs, m
		}
	}
	return nil, nil
}

func without[T comparable](list []T, x T) []T {
	out := list[:0:0]
	for _, e := range list {
		if e != x {
			out = append(out, e)
		}
	}
	return out
}

func find[T any](list []T, match func(T) bool) (T, bool) {
	for _, e := range list {
		if match(e) {
			return e, true
		}
	}
	var zero T
	return zero, false
}

func orEmpty[T any](list []T) []T {
	if list == nil {
		return []T{}
	}
	return list
}
