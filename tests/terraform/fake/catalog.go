package fake

import (
	"fmt"
	"net/http"
)

// Location is a location of the platform; every customer can use every location.
type Location struct {
	Name          string `json:"location"`
	Inactive      bool   `json:"-"` // answered as "is_active": false
	AccessRevoked int64  `json:"access_revoked,omitempty"`
	Prices        Prices `json:"resources"`
}

// Prices are a location's prices per resource unit.
type Prices struct {
	Fsu float64 `json:"fsu"`
	Mu  float64 `json:"mu"`
	Nu  float64 `json:"nu"`
	Ou  float64 `json:"ou"`
	Piu float64 `json:"piu,omitempty"`
	Su  float64 `json:"su"`
	Tu  float64 `json:"tu"`
	Vcu float64 `json:"vcu"`
	Vgu float64 `json:"vgu"`
	Wu  float64 `json:"wu"`
}

// Image is a machine image of a location, answered in the shape of an image list row.
type Image struct {
	BootDiskSize int64  `json:"boot_disk_size,omitempty"`
	Categories   string `json:"categories,omitempty"`
	Description  string `json:"description,omitempty"`
	DocsURL      string `json:"docs_url,omitempty"`
	ID           int64  `json:"image_id,omitempty"`
	Logo         string `json:"logo,omitempty"`
	Memory       int64  `json:"memory,omitempty"`
	Name         string `json:"name,omitempty"`
	OsType       string `json:"os_type,omitempty"`
	Public       bool   `json:"public,omitempty"`
	Size         int64  `json:"size,omitempty"`
	Status       string `json:"status,omitempty"`
	Tags         string `json:"tags,omitempty"`
}

// ExternalNetwork is an external network of a location. Network is its IPv4 network address;
// cloudspaces and external NICs on it get addresses from .10 upwards.
type ExternalNetwork struct {
	Dhcp       bool   `json:"dhcp,omitempty"`
	ID         int64  `json:"external_network_id,omitempty"`
	Gateway    string `json:"gateway,omitempty"`
	Name       string `json:"name,omitempty"`
	Network    string `json:"network,omitempty"`
	Public     bool   `json:"public,omitempty"`
	SubnetMask string `json:"subnet_mask,omitempty"`
}

// AddLocation adds a location (given only a name, it is active with zero prices).
func (p *Platform) AddLocation(l Location) {
	p.mu.Lock()
	defer p.mu.Unlock()
	if p.st.location(l.Name) == nil {
		p.st.locations = append(p.st.locations, &l)
	}
}

// AddImage adds an image to a location and returns its identifier (ID, when given, is kept).
func (p *Platform) AddImage(location string, im Image) int64 {
	p.mu.Lock()
	defer p.mu.Unlock()
	if im.ID == 0 {
		im.ID = p.st.next("image", 10)
	}
	if im.Status == "" {
		im.Status = "CREATED"
	}
	p.st.images[location] = append(p.st.images[location], &im)
	return im.ID
}

// AddExternalNetwork adds an external network to a location and returns its identifier. Empty
// addressing fields get a /24 of the documentation ranges.
func (p *Platform) AddExternalNetwork(location string, n ExternalNetwork) int64 {
	p.mu.Lock()
	defer p.mu.Unlock()
	if n.ID == 0 {
		n.ID = p.st.next("extnet", 0)
	}
	if n.Network == "" {
		n.Network = fmt.Sprintf("198.51.%d.0", 100+n.ID%100)
	}
	if n.SubnetMask == "" {
		n.SubnetMask = "255.255.255.0"
	}
	if n.Gateway == "" {
		n.Gateway = offsetIP(n.Network, 1)
	}
	if n.Name == "" {
		n.Name = fmt.Sprintf("external-%d", n.ID)
	}
	p.st.networks[location] = append(p.st.networks[location], &n)
	return n.ID
}

type locationRow struct {
	AccessRevoked int64  `json:"access_revoked,omitempty"`
	IsActive      bool   `json:"is_active"`
	Location      string `json:"location"`
	Resources     Prices `json:"resources"`
}

func listCustomerLocations(rq *request) response {
	rows := []locationRow{}
	for _, l := range rq.p.st.locations {
		rows = append(rows, locationRow{AccessRevoked: l.AccessRevoked, IsActive: !l.Inactive, Location: l.Name, Resources: l.Prices})
	}
	return ok(map[string]any{"currency": rq.p.settings.Currency, "locations": rows})
}

// needLocation resolves the "location" path parameter; a nil answer means it exists.
func needLocation(rq *request) *response {
	if rq.p.st.location(rq.path("location")) == nil {
		r := errorf(http.StatusNotFound, "location %s not found", rq.path("location"))
		return &r
	}
	return nil
}

func listCustomerImages(rq *request) response {
	if bad := needLocation(rq); bad != nil {
		return *bad
	}
	return ok(map[string]any{"result": orEmpty(rq.p.st.images[rq.path("location")])})
}

func listExternalNetworks(rq *request) response {
	if bad := needLocation(rq); bad != nil {
		return *bad
	}
	return ok(map[string]any{"result": orEmpty(rq.p.st.networks[rq.path("location")])})
}

func getExternalNetwork(rq *request) response {
	if bad := needLocation(rq); bad != nil {
		return *bad
	}
	n := rq.p.st.network(rq.path("location"), rq.pathInt("external_network_id"))
	if n == nil {
		return errorf(http.StatusNotFound, "external network %s not found", rq.path("external_network_id"))
	}
	return ok(n)
}
