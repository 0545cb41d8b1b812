package objectspaces_dns

import (
	"encoding/json"
	"net/http"
	"net/url"
	"strconv"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

// A resource configured without a value is the one record it was created as. Another writer's
// record of the same name, spelling and type (another CAA tag, an A record with an address) is
// not it: the refresh of a resource whose record went outside Terraform drops it, and no
// destroy removes the other writer's record. Where both stand and no value tells them apart to
// the platform's delete, the destroy deletes neither: it says which to delete cannot be told
// and keeps the state.
func TestDNSRecordWithoutValueIsTheRecordItWasCreatedAs(t *testing.T) {
	cases := []struct {
		name, domain, typ string
		mine, other       map[string]cty.Value
	}{
		{"a CAA record of another tag", "example.test", "CAA",
			map[string]cty.Value{"tag": str("issue"), "caa_domain": str("ca.example")},
			map[string]cty.Value{"tag": str("iodef"), "caa_domain": str("mailto:ops@example.test")}},
		{"an A record with an address", "www.example.test", "A", nil,
			map[string]cty.Value{"value": str("198.51.100.9")}},
	}
	for _, c := range cases {
		for _, gone := range []bool{true, false} {
			name := c.name + ", both standing"
			if gone {
				name = c.name + ", mine removed outside Terraform"
			}
			t.Run(name, func(t *testing.T) {
				e := start(t)
				r := e.Resource("dns_record")
				mine := r.Create(dnsConfig(r, c.domain, c.typ, c.mine))
				if gone {
					del := q("domain_name", c.domain, "record_type", c.typ)
					e.Platform.DoJSON(t, "DELETE", "/alpha/customers/"+customer+"/dns-records?"+del.Encode(), nil, nil)
				}
				extra := url.Values{}
				for k, v := range c.other {
					extra.Set(k, v.AsString())
				}
				e.Platform.SeedDNSRecord(t, c.domain, c.typ, extra)
				if gone {
					rr, refreshed := r.Refresh(mine)
					harness.NoErrors(t, "refresh", rr.Diagnostics)
					if !refreshed.IsNull() {
						t.Errorf("the refresh keeps the resource on another writer's record: %s", refreshed.GoString())
					}
				}
				if refused, msg := destroyOrRefuse(t, r, mine); refused {
					// The text names the records that stand, so the user can tell which to delete.
					for k, v := range c.other {
						if want := k + " " + strconv.Quote(v.AsString()); !strings.Contains(msg, want) {
							t.Errorf("the refusal %q does not name %s", msg, want)
						}
					}
					if got := e.Platform.Inventory(customer); len(got) != 2 {
						t.Errorf("the platform holds %v after a refused destroy, want both records", got)
					}
				} else if got := e.Platform.Inventory(customer); len(got) != 1 {
					t.Errorf("the platform holds %v after the destroy, want the other writer's record alone", got)
				}
			})
		}
	}
}

// destroyOrRefuse destroys state; where the destroy is refused, it must say the record to
// delete cannot be told and keep the state.
func destroyOrRefuse(t *testing.T, r *harness.Resource, state cty.Value) (refused bool, msg string) {
	t.Helper()
	pr, planned := r.Plan(state, r.Null())
	harness.NoErrors(t, "plan destroy", pr.Diagnostics)
	ar, after := r.Apply(state, planned, r.Null())
	if !harness.HasError(ar.Diagnostics) {
		if !after.IsNull() {
			t.Errorf("state after destroy: %s", after.GoString())
		}
		return false, ""
	}
	if msg = harness.OneError(t, "destroy", ar.Diagnostics); !strings.Contains(msg, "which to delete cannot be told, and none was deleted") {
		t.Errorf("destroy error %q", msg)
	}
	if !after.RawEquals(state) {
		t.Errorf("the state after a refused destroy: %s", after.GoString())
	}
	return true, msg
}

// A CAA record's tag changed where the old record goes after the new one is made
// (create_before_destroy): the new one stands beside the old, and the old one's destroy never
// takes it along.
func TestDNSRecordReplacedBeforeItsDestroyKeepsTheNewRecord(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	old := r.Create(dnsConfig(r, "example.test", "CAA", map[string]cty.Value{"tag": str("issue"), "caa_domain": str("ca.example")}))
	newCfg := dnsConfig(r, "example.test", "CAA", map[string]cty.Value{"tag": str("iodef"), "caa_domain": str("mailto:ops@example.test")})
	made := r.Create(newCfg)
	_, _ = destroyOrRefuse(t, r, old)
	r.RefreshPlansNothing(made, newCfg)
}

// An import names a record by its spelling: on a platform that keeps names as given, a name that
// differs from another resource's only in a letter's case or the root's dot does not import that
// resource's record, so no later destroy of the imported resource removes it.
func TestDNSRecordImportAdoptsNoOtherSpelling(t *testing.T) {
	for _, c := range []struct {
		name, theirs, typed, typ, value string
	}{
		{"a capital", "mail.example.com", "Mail.example.com", "TXT", "v=1"},
		{"the root's dot", "www.example.com", "www.example.com.", "A", "192.0.2.1"},
	} {
		t.Run(c.name, func(t *testing.T) {
			e := start(t)
			r := e.Resource("dns_record")
			theirsCfg := dnsConfig(r, c.theirs, c.typ, map[string]cty.Value{"value": str(c.value)})
			theirs := r.Create(theirsCfg)
			diags, imported := r.Import(customer + "/" + c.typed + "/" + c.typ + "/" + c.value)
			if !harness.HasError(diags) && !imported.IsNull() {
				t.Errorf("the import of %s took the record of %s: %s", c.typed, c.theirs, imported.GoString())
				r.Destroy(imported)
			}
			if got := e.Platform.Inventory(customer); len(got) != 1 || !strings.HasPrefix(got[0], "dns:"+c.theirs+"/") {
				t.Errorf("the platform holds %v, want the other resource's record", got)
			}
			r.RefreshPlansNothing(theirs, theirsCfg)
		})
	}
}

// Right after a create, the platform's list may not show the new record yet (a replica that
// lags): a stale page that lists only another resource's record in another spelling does not
// make that record this resource's, so the destroy never deletes it.
func TestDNSRecordCreateTakesNoOtherSpellingFromAStaleList(t *testing.T) {
	for _, c := range []struct {
		name, theirs, mine, typ, value string
	}{
		{"a capital", "mail.example.com", "Mail.example.com", "TXT", "v=1"},
		{"the root's dot", "www.example.com", "www.example.com.", "A", "192.0.2.1"},
	} {
		t.Run(c.name, func(t *testing.T) {
			e := start(t)
			r := e.Resource("dns_record")
			theirsCfg := dnsConfig(r, c.theirs, c.typ, map[string]cty.Value{"value": str(c.value)})
			theirs := r.Create(theirsCfg)
			stale := `{"data":[{"caa_domain":"","cloudspace_id":"","domain_name":"` + c.theirs + `","flag":"0","nic_ip":"",` +
				`"port":"0","priority":"0","protocol":"","service":"","tag":"","type":"` + c.typ + `","value":"` + c.value +
				`","vm_id":"","weight":"0"}],"pagination":{"count":1,"limit":100,"pages":1}}`
			e.Platform.Inject(fake.Fault{Op: "getCustomerDnsRecords", Times: 1, Status: http.StatusOK, Body: stale})
			cfg := dnsConfig(r, c.mine, c.typ, map[string]cty.Value{"value": str(c.value)})
			pr, planned := r.Plan(r.Null(), cfg)
			harness.NoErrors(t, "plan", pr.Diagnostics)
			ar, mine := r.Apply(r.Null(), planned, cfg)
			if harness.HasError(ar.Diagnostics) && mine.IsNull() {
				return
			}
			r.Destroy(mine)
			if got := e.Platform.Inventory(customer); len(got) != 1 || !strings.HasPrefix(got[0], "dns:"+c.theirs+"/") {
				t.Errorf("the platform holds %v after the destroy of %s, want %s's record alone", got, c.mine, c.theirs)
			}
			r.RefreshPlansNothing(theirs, theirsCfg)
		})
	}
}

// A state written before the record's data was kept holds the platform's spelling alone: a
// record without a value is any record of that spelling and type. Its destroy deletes it where it
// stands alone, and beside another writer's record of that spelling refuses rather than delete
// both.
func TestDNSRecordStateWithoutTheRecordsData(t *testing.T) {
	for _, beside := range []bool{false, true} {
		name := "alone"
		if beside {
			name = "beside another writer's record"
		}
		t.Run(name, func(t *testing.T) {
			e := start(t)
			r := e.Resource("dns_record")
			cfg := dnsConfig(r, "example.test", "CAA", map[string]cty.Value{"tag": str("issue"), "caa_domain": str("ca.example")})
			mine := r.Create(cfg)
			var private map[string]string
			if err := json.Unmarshal(r.Private(mine), &private); err != nil {
				t.Fatalf("private state %q: %v", r.Private(mine), err)
			}
			for k := range private {
				if strings.HasPrefix(k, "platform_") && k != "platform_domain_name" && k != "platform_type" {
					delete(private, k)
				}
			}
			older, _ := json.Marshal(private)
			r.SetPrivate(mine, older)
			if beside {
				e.Platform.SeedDNSRecord(t, "example.test", "CAA", url.Values{"tag": {"iodef"}, "caa_domain": {"mailto:ops@example.test"}})
			}
			refreshed := r.RefreshPlansNothing(mine, cfg)
			if refused, _ := destroyOrRefuse(t, r, refreshed); refused != beside {
				t.Errorf("refused %v, the platform holds %v", refused, e.Platform.Inventory(customer))
			}
			if got, want := len(e.Platform.Inventory(customer)), map[bool]int{false: 0, true: 2}[beside]; got != want {
				t.Errorf("the platform holds %v after the destroy", e.Platform.Inventory(customer))
			}
		})
	}
}
