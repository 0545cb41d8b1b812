package locations

import (
	"fmt"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

func TestExternalNetworkLookups(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	s.p.AddLocation(fake.Location{Name: "loc2"})
	public := s.p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "public", Dhcp: true, Public: true,
		Network: "203.0.113.0", Gateway: "203.0.113.1", SubnetMask: "255.255.255.0"})
	// Near misses of "public", and a name that is taken twice.
	for _, n := range []string{"Public", "public-1", "public ", "dup", "dup"} {
		s.p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: n})
	}
	s.p.AddExternalNetwork("loc2", fake.ExternalNetwork{Name: "elsewhere"})
	s.p.ResetCalls()

	list := "listExternalNetworks " + api + "/locations/loc1/external-networks"
	get := func(id int64) string {
		return fmt.Sprintf("getExternalNetwork %s/locations/loc1/external-networks/%d", api, id)
	}
	publicState := map[string]cty.Value{
		"id": str(fmt.Sprint(public)), "external_network_id": num(public), "name": str("public"),
		"network": str("203.0.113.0"), "gateway": str("203.0.113.1"), "subnetmask": str("255.255.255.0"),
		"dhcp": boolean(true), "public": boolean(true), "customer_id": str(customer), "location": str("loc1"),
	}
	common := map[string]cty.Value{"customer_id": str(customer), "location": str("loc1")}
	base := func(own map[string]cty.Value) map[string]cty.Value { return merge(common, own) }

	t.Run("by id: one get, the state from its answer", func(t *testing.T) {
		st := s.mustRead(t, "external_network", base(map[string]cty.Value{"external_network_id": num(public)}))
		s.expectCalls(t, get(public))
		expectAttrs(t, st, publicState)
	})
	t.Run("by name: one list, the state from the matching row", func(t *testing.T) {
		st := s.mustRead(t, "external_network", base(map[string]cty.Value{"name": str("public")}))
		s.expectCalls(t, list)
		expectAttrs(t, st, publicState)
	})
	t.Run("by id 0: asked for, and the answer decides", func(t *testing.T) {
		s.answer("getExternalNetwork", `{"external_network_id": 0, "name": "zero", "network": "192.0.2.0"}`)
		st := s.mustRead(t, "external_network", base(map[string]cty.Value{"external_network_id": num(0)}))
		s.expectCalls(t, get(0))
		expectAttrs(t, st, map[string]cty.Value{"id": str("0"), "external_network_id": num(0), "name": str("zero"),
			"network": str("192.0.2.0"), "gateway": str(""), "dhcp": boolean(false)})
	})
	t.Run("by id: the configured id stays, the data-source id is the answer's", func(t *testing.T) {
		s.answer("getExternalNetwork", `{"external_network_id": 77, "name": "renumbered"}`)
		st := s.mustRead(t, "external_network", base(map[string]cty.Value{"external_network_id": num(public)}))
		s.expectCalls(t, get(public))
		expectAttrs(t, st, map[string]cty.Value{"id": str("77"), "external_network_id": num(public), "name": str("renumbered")})
	})

	s.expectFailures(t, "external_network", common, []failingRead{
		{"no match", map[string]cty.Value{"name": str("nope")},
			`no external network with name "nope" is accessible for customer "test-customer"`, []string{list}},
		{"only the given location is searched", map[string]cty.Value{"name": str("elsewhere")},
			`no external network with name "elsewhere" is accessible for customer "test-customer"`, []string{list}},
		{"two matches", map[string]cty.Value{"name": str("dup")},
			`more than one external network was found with name "dup"`, []string{list}},
		{"neither given", nil,
			`either "name" or "external_network_id" should be given to define external network datasource`, nil},
		{"an empty name counts as not given", map[string]cty.Value{"name": str("")},
			`either "name" or "external_network_id" should be given to define external network datasource`, nil},
		{"both given", map[string]cty.Value{"name": str("public"), "external_network_id": num(public)},
			"Conflicting configuration arguments", nil},
		{"unknown id: the platform's error unchanged", map[string]cty.Value{"external_network_id": num(999)},
			`unexpected response: 404 Not Found: {"message":"external network 999 not found","status":404} (status 404): {}`,
			[]string{get(999)}},
	})
}

func TestExternalNetworks(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	s.p.AddLocation(fake.Location{Name: "empty"})
	a := s.p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "b-net", Network: "198.51.100.0", Gateway: "198.51.100.1",
		SubnetMask: "255.255.255.0", Dhcp: true})
	b := s.p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "a-net", Public: true, Network: "192.0.2.0",
		Gateway: "192.0.2.254", SubnetMask: "255.255.255.128"})
	c := s.p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "a-net", Network: "203.0.113.0", Gateway: "203.0.113.1",
		SubnetMask: "255.255.255.0"})
	s.p.ResetCalls()

	st := s.mustRead(t, "external_networks", map[string]cty.Value{"customer_id": str(customer), "location": str("loc1")})
	s.expectCalls(t, "listExternalNetworks "+api+"/locations/loc1/external-networks")
	rec := func(id int64, name, network, gateway, mask string, dhcp, public bool) cty.Value {
		return cty.ObjectVal(map[string]cty.Value{"external_network_id": num(id), "name": str(name), "network": str(network),
			"gateway": str(gateway), "subnetmask": str(mask), "dhcp": boolean(dhcp), "public": boolean(public)})
	}
	// The platform's order, duplicates kept.
	expectAttrs(t, st, map[string]cty.Value{"id": str(customer), "entities": cty.ListVal([]cty.Value{
		rec(a, "b-net", "198.51.100.0", "198.51.100.1", "255.255.255.0", true, false),
		rec(b, "a-net", "192.0.2.0", "192.0.2.254", "255.255.255.128", false, true),
		rec(c, "a-net", "203.0.113.0", "203.0.113.1", "255.255.255.0", false, false),
	})})

	st = s.mustRead(t, "external_networks", map[string]cty.Value{"customer_id": str(customer), "location": str("empty")})
	s.expectCalls(t, "listExternalNetworks "+api+"/locations/empty/external-networks")
	if e := st.GetAttr("entities"); e.IsNull() || e.LengthInt() != 0 || st.GetAttr("id").AsString() != customer {
		t.Errorf("a location without networks: entities %s id %s", e.GoString(), st.GetAttr("id").GoString())
	}

	s.p.FailNth("listExternalNetworks", 1, 500, `{"message":"boom","status":500}`)
	s.readFails(t, "external_networks", map[string]cty.Value{"customer_id": str(customer), "location": str("loc1")},
		`unexpected response: 500 Internal Server Error: {"message":"boom","status":500} (status 500): {}`)
}
