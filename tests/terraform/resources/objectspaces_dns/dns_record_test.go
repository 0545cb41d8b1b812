package objectspaces_dns

import (
	"fmt"
	"net/http"
	"net/url"
	"reflect"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const dnsPath = "/api/1/alpha/customers/" + customer + "/dns-records"

func dnsConfig(r *harness.Resource, domain, typ string, extra map[string]cty.Value) cty.Value {
	vals := map[string]cty.Value{"customer_id": str(customer), "domain_name": str(domain), "type": str(typ)}
	for k, v := range extra {
		vals[k] = v
	}
	return r.Config(vals)
}

// searchDNS is the narrow look for the records of one domain name that a read starts with.
func searchDNS(domain string) call {
	return call{"getCustomerDnsRecords", "GET", dnsPath, q("limit", "100", "search", domain)}
}

// searchDNSAfter asks for the page of the search that follows the first `seen` records it listed.
func searchDNSAfter(domain string, seen int) call {
	return call{"getCustomerDnsRecords", "GET", dnsPath, q("limit", "1000", "search", domain, "start_after", fmt.Sprint(seen))}
}

// walkDNS asks for the page of the whole list that follows the first `seen` records.
func walkDNS(seen int) call {
	if seen == 0 {
		return call{"getCustomerDnsRecords", "GET", dnsPath, q("limit", "1000")}
	}
	return call{"getCustomerDnsRecords", "GET", dnsPath, q("limit", "1000", "start_after", fmt.Sprint(seen))}
}

func TestDNSRecordCreateSendsWhatIsConfigured(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	cases := []struct {
		name  string
		extra map[string]cty.Value
		query url.Values
	}{
		{"bare", nil, q("domain", "bare.example.com", "type", "A")},
		{"zero priority is sent", map[string]cty.Value{"priority": num(0), "value": str("10.0.0.1")},
			q("domain", "zero.example.com", "type", "A", "priority", "0", "value", "10.0.0.1")},
		{"every field", map[string]cty.Value{"caa_domain": str("ca.example"), "flag": num(128), "port": num(5060),
			"priority": num(10), "protocol": str("_tcp"), "service": str("_sip"), "tag": str("issue"),
			"value": str("sip.example.com"), "weight": num(5), "nic_ip": str("10.1.1.1")},
			q("domain", "every.example.com", "type", "SRV", "caa_domain", "ca.example", "flag", "128", "port", "5060",
				"priority", "10", "protocol", "_tcp", "service", "_sip", "tag", "issue", "value", "sip.example.com", "weight", "5")},
		{"empty text is not sent", map[string]cty.Value{"value": str("")}, q("domain", "empty.example.com", "type", "TXT")},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			domain := c.query.Get("domain")
			cfg := dnsConfig(r, domain, c.query.Get("type"), c.extra)
			state := r.Create(cfg)
			e.AssertCalls(call{"addCustomerDnsRecord", "POST", dnsPath, c.query}, searchDNS(domain))
			// The state holds the configuration as it was, under the customer as ID.
			if state.GetAttr("id").AsString() != customer || !state.GetAttr("nic_ip").RawEquals(cfg.GetAttr("nic_ip")) ||
				!state.GetAttr("priority").RawEquals(cfg.GetAttr("priority")) {
				t.Fatalf("state: %s", state.GoString())
			}
		})
	}
}

func TestDNSRecordLifecycle(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	cfg := dnsConfig(r, "www.example.com", "A", map[string]cty.Value{"value": str("192.0.2.1"), "weight": num(1)})
	state := r.Create(cfg)
	e.Platform.ResetCalls()

	r.RefreshPlansNothing(state, cfg)
	e.AssertCalls(searchDNS("www.example.com"))

	// Every attribute but the guarded three plans a replacement.
	for attr, v := range map[string]cty.Value{"value": str("192.0.2.2"), "weight": num(2), "nic_ip": str("10.0.0.9"), "tag": str("t")} {
		changed := dnsConfig(r, "www.example.com", "A", map[string]cty.Value{"value": str("192.0.2.1"), "weight": num(1), attr: v})
		pr, _ := r.Plan(state, changed)
		harness.NoErrors(t, "plan "+attr, pr.Diagnostics)
		if len(pr.RequiresReplace) != 1 || pr.RequiresReplace[0].Steps[0].GetAttributeName() != attr {
			t.Errorf("change of %s: replace %v", attr, pr.RequiresReplace)
		}
	}
	for _, c := range []struct{ domain, typ, key string }{
		{"other.example.com", "A", "domain_name"},
		{"www.example.com", "AAAA", "type"},
		{"other.example.com", "AAAA", "type"},
	} {
		got := r.PlanError(state, dnsConfig(r, c.domain, c.typ, map[string]cty.Value{"value": str("192.0.2.1"), "weight": num(1)}))
		if want := `cannot change "` + c.key + `" value on existing resource`; got != want {
			t.Errorf("%s %s: %q, want %q", c.domain, c.typ, got, want)
		}
	}
	e.AssertCalls()

	// Replacing the value: the old record goes (by its value), then the new one comes.
	if diags := r.Destroy(state); harness.HasError(diags) {
		t.Fatalf("destroy: %v", diags)
	}
	newCfg := dnsConfig(r, "www.example.com", "A", map[string]cty.Value{"value": str("192.0.2.2"), "weight": num(1)})
	r.Create(newCfg)
	e.AssertCalls(
		call{"deleteCustomerDnsRecord", "DELETE", dnsPath, q("domain_name", "www.example.com", "record_type", "A", "value", "192.0.2.1")},
		call{"addCustomerDnsRecord", "POST", dnsPath, q("domain", "www.example.com", "type", "A", "value", "192.0.2.2", "weight", "1")},
		searchDNS("www.example.com"),
	)
}

func TestDNSRecordImport(t *testing.T) {
	e := start(t)
	e.Platform.SeedDNSRecord(t, "mail.example.com", "MX", url.Values{"value": {"mx1.example.com"}, "priority": {"10"}})
	e.Platform.SeedDNSRecord(t, "mail.example.com", "MX", url.Values{"value": {"mx2.example.com"}, "priority": {"20"}})
	r := e.Resource("dns_record")

	// Without a value the first record of the name and type is the one imported.
	diags, three := r.Import(customer + "/mail.example.com/MX")
	harness.NoErrors(t, "import", diags)
	if three.GetAttr("id").AsString() != customer || three.GetAttr("domain_name").AsString() != "mail.example.com" ||
		three.GetAttr("type").AsString() != "MX" || !three.GetAttr("value").RawEquals(str("mx1.example.com")) ||
		!three.GetAttr("priority").RawEquals(num(10)) {
		t.Fatalf("imported with three parts: %s", three.GoString())
	}
	diags, four := r.Import(customer + "/mail.example.com/MX/mx2.example.com")
	harness.NoErrors(t, "import", diags)
	if four.GetAttr("value").AsString() != "mx2.example.com" || !four.GetAttr("priority").RawEquals(num(20)) {
		t.Fatalf("imported with four parts: %s", four.GoString())
	}
	diags, _ = r.Import(customer + "/mail.example.com/MX/mx9.example.com")
	harness.NoErrors(t, "import of a value the platform lacks", diags)

	// A record imported with its value is deleted by its value: the other one stays.
	e.Platform.ResetCalls()
	if diags := r.Destroy(four); harness.HasError(diags) {
		t.Fatalf("destroy: %v", diags)
	}
	e.AssertCalls(call{"deleteCustomerDnsRecord", "DELETE", dnsPath,
		q("domain_name", "mail.example.com", "record_type", "MX", "value", "mx2.example.com")})
	rr, kept := r.Refresh(three)
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if kept.IsNull() {
		t.Errorf("the record with the other value is gone")
	}

	diags, _ = r.Import(customer + "/mail.example.com")
	if got := harness.OneError(t, "short import", diags); got != `unexpected import ID "`+customer+`/mail.example.com", expected format: <customer_id>/<domain_name>/<type>/[value]` {
		t.Errorf("short import: %s", got)
	}
}

// Records of one name and type that differ by value are told apart by the value, where the
// configuration gives one.
func TestDNSRecordMatchesOnValue(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	one := r.Create(dnsConfig(r, "api.example.com", "A", map[string]cty.Value{"value": str("192.0.2.10")}))
	two := r.Create(dnsConfig(r, "api.example.com", "A", map[string]cty.Value{"value": str("192.0.2.11")}))
	bare := dnsConfig(r, "api.example.com", "A", nil)

	// The first record is removed outside Terraform; the second remains.
	e.Platform.DoJSON(t, "DELETE", "/alpha/customers/"+customer+"/dns-records?domain_name=api.example.com&record_type=A&value=192.0.2.10", nil, nil)
	rr, gone := r.Refresh(one)
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if !gone.IsNull() {
		t.Errorf("a record whose value is gone still counts as existing: %s", gone.GoString())
	}
	rr, kept := r.Refresh(two)
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if kept.IsNull() {
		t.Errorf("the remaining record was dropped")
	}
	// Without a value any record of that name and type matches.
	rr, anyOne := r.Refresh(r.Config(map[string]cty.Value{"id": str(customer), "customer_id": str(customer),
		"domain_name": bare.GetAttr("domain_name"), "type": bare.GetAttr("type")}))
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if anyOne.IsNull() {
		t.Errorf("a record without a value found none")
	}
}

// Once the platform added the record it stays in state, whatever the read then says.
func TestDNSRecordIsNeverLostFromState(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")

	t.Run("create refused", func(t *testing.T) {
		e.Platform.SeedDNSRecord(t, "dup.example.com", "A", url.Values{"value": {"192.0.2.5"}})
		diags, state := r.Change(r.Null(), dnsConfig(r, "dup.example.com", "A", map[string]cty.Value{"value": str("192.0.2.5")}))
		if !harness.HasError(diags) || !state.IsNull() {
			t.Fatalf("a refused create: %v, state %s", diags, state.GoString())
		}
	})

	state := r.Create(dnsConfig(r, "kept.example.com", "TXT", map[string]cty.Value{"value": str("v=1")}))
	t.Run("list fails during refresh", func(t *testing.T) {
		e.Platform.FailNth("getCustomerDnsRecords", 1, http.StatusInternalServerError, `{"message":"boom","status":500}`)
		rr, kept := r.Refresh(state)
		if !harness.HasError(rr.Diagnostics) || !kept.RawEquals(state) {
			t.Fatalf("refresh: %v, state %s", rr.Diagnostics, kept.GoString())
		}
	})
	t.Run("delete of a record already gone", func(t *testing.T) {
		e.Platform.DoJSON(t, "DELETE", "/alpha/customers/"+customer+"/dns-records?domain_name=kept.example.com&record_type=TXT", nil, nil)
		if diags := r.Destroy(state); harness.HasError(diags) {
			t.Fatalf("destroy: %v", diags)
		}
	})
	t.Run("delete fails", func(t *testing.T) {
		other := r.Create(dnsConfig(r, "stuck.example.com", "TXT", nil))
		e.Platform.FailNth("deleteCustomerDnsRecord", 1, http.StatusInternalServerError, `{"message":"boom","status":500}`)
		pr, planned := r.Plan(other, r.Null())
		harness.NoErrors(t, "plan", pr.Diagnostics)
		ar, after := r.Apply(other, planned, r.Null())
		if !harness.HasError(ar.Diagnostics) || !after.RawEquals(other) {
			t.Fatalf("failed delete: %v, state %s", ar.Diagnostics, after.GoString())
		}
	})
}

// A record is asked for by its domain name: one page, wherever the record stands in the
// customer's list, where the search lists only that name. Its pages are read as far as they go,
// each after the records already read; only when they hold no record that matches is the whole
// list walked, from its first page on, the same way; a refresh walks once.
func TestDNSRecordReadCostsOnePage(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	e.Platform.Set(func(s *fake.Settings) { s.DNSPageSize, s.DNSMaxPageSize = 2, 2 })
	for _, d := range []string{"a", "b", "c"} {
		e.Platform.SeedDNSRecord(t, d+".example.com", "A", url.Values{"value": {"192.0.2.1"}})
	}
	e.Platform.ResetCalls()

	cfg := dnsConfig(r, "late.example.com", "CNAME", map[string]cty.Value{"value": str("a.example.com")})
	diags, state := r.Change(r.Null(), cfg)
	harness.NoErrors(t, "create", diags)
	// The create looks at no page before it is sent; its read asks for the name.
	e.AssertCalls(call{"addCustomerDnsRecord", "POST", dnsPath, q("domain", "late.example.com", "type", "CNAME", "value", "a.example.com")},
		searchDNS("late.example.com"))
	r.RefreshPlansNothing(state, cfg)
	e.AssertCalls(searchDNS("late.example.com"))

	// A platform whose search keeps every record: the search's first page holds only others, and
	// its second the record, once per refresh.
	e.Platform.Set(func(s *fake.Settings) { s.DNSSearch = fake.SearchIgnored })
	r.RefreshPlansNothing(state, cfg)
	e.AssertCalls(searchDNS("late.example.com"), searchDNSAfter("late.example.com", 2))

	// Gone from every page, it leaves the state after the last page.
	e.Platform.DoJSON(t, "DELETE", "/alpha/customers/"+customer+"/dns-records?domain_name=late.example.com&record_type=CNAME", nil, nil)
	e.Platform.ResetCalls()
	rr, gone := r.Refresh(state)
	harness.NoErrors(t, "refresh", rr.Diagnostics)
	if !gone.IsNull() {
		t.Fatalf("a deleted record is still found: %s", gone.GoString())
	}
	e.AssertCalls(searchDNS("late.example.com"), searchDNSAfter("late.example.com", 2), walkDNS(0), walkDNS(2))
}

// Whatever the platform's search matches on, every record is read right: found where it is,
// told apart by value, dropped once gone, imported with its data. The records stand across
// many pages, ahead of and behind records that a search on another field finds instead.
func TestDNSRecordReadWhateverSearchMatches(t *testing.T) {
	for _, c := range []struct {
		name   string
		search fake.DNSSearch
	}{
		{"search on the domain name", fake.SearchDomainName},
		{"search on the value", fake.SearchValue},
		{"search that keeps every record", fake.SearchIgnored},
	} {
		t.Run(c.name, func(t *testing.T) {
			e := start(t)
			r := e.Resource("dns_record")
			e.Platform.Set(func(s *fake.Settings) { s.DNSSearch, s.DNSMaxPageSize = c.search, 3 })
			// Records whose value names the managed ones, so that a search on the value answers
			// those and not the records it is asked for.
			for i := 0; i < 10; i++ {
				e.Platform.SeedDNSRecord(t, fmt.Sprintf("alias%d.example.com", i), "CNAME", url.Values{"value": {"www.example.com"}})
			}
			www := dnsConfig(r, "www.example.com", "A", map[string]cty.Value{"value": str("192.0.2.1")})
			www2 := dnsConfig(r, "www.example.com", "A", map[string]cty.Value{"value": str("192.0.2.2")})
			mx := dnsConfig(r, "example.com", "MX", map[string]cty.Value{"value": str("mx.example.com"), "priority": num(10)})
			states := []cty.Value{r.Create(www)}
			for i := 0; i < 5; i++ {
				e.Platform.SeedDNSRecord(t, fmt.Sprintf("other%d.example.com", i), "A", url.Values{"value": {"192.0.2.9"}})
			}
			states = append(states, r.Create(www2), r.Create(mx))
			for i, cfg := range []cty.Value{www, www2, mx} {
				r.RefreshPlansNothing(states[i], cfg)
			}
			diags, imported := r.Import(customer + "/example.com/MX")
			harness.NoErrors(t, "import", diags)
			if !imported.GetAttr("value").RawEquals(str("mx.example.com")) || !imported.GetAttr("priority").RawEquals(num(10)) {
				t.Errorf("imported: %s", imported.GoString())
			}

			// The first value goes outside Terraform: its record is dropped, the other value's kept.
			e.Platform.DoJSON(t, "DELETE", "/alpha/customers/"+customer+"/dns-records?domain_name=www.example.com&record_type=A&value=192.0.2.1", nil, nil)
			rr, gone := r.Refresh(states[0])
			harness.NoErrors(t, "refresh", rr.Diagnostics)
			if !gone.IsNull() {
				t.Errorf("a deleted record is still found: %s", gone.GoString())
			}
			r.RefreshPlansNothing(states[1], www2)
		})
	}
}

// A platform whose search finds nothing and whose pages stay small: a record past the pages the
// walk reads is neither found nor taken for gone. The refresh fails saying so and the state
// keeps the record, so no plan makes it anew.
func TestDNSRecordPastTheWalkBound(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	e.Platform.Set(func(s *fake.Settings) { s.DNSSearch, s.DNSMaxPageSize = fake.SearchValue, 1 })
	for i := 0; i < 400; i++ {
		e.Platform.SeedDNSRecord(t, fmt.Sprintf("h%d.example.com", i), "A", nil)
	}
	e.Platform.SeedDNSRecord(t, "far.example.com", "A", nil)
	cfg := dnsConfig(r, "far.example.com", "A", nil)
	state := r.Config(map[string]cty.Value{"id": str(customer), "customer_id": str(customer),
		"domain_name": str("far.example.com"), "type": str("A")})
	e.Platform.ResetCalls()
	rr, kept := r.Refresh(state)
	want := "DNS record A far.example.com: not found among the first 400 DNS records of customer " + customer +
		" (400 pages, as far as the provider reads), and the platform lists more: whether it exists cannot be told"
	if got := harness.OneError(t, "refresh", rr.Diagnostics); got != want {
		t.Errorf("refresh error %q, want %q", got, want)
	}
	if !kept.RawEquals(state) {
		t.Errorf("the state after the refresh: %s", kept.GoString())
	}
	if n := len(e.Platform.Calls("getCustomerDnsRecords")); n != 401 {
		t.Errorf("%d list calls, want the search and 400 pages", n)
	}
	if pr, _ := r.Plan(kept, cfg); len(pr.RequiresReplace) != 0 {
		t.Errorf("the plan replaces the record: %v", pr.RequiresReplace)
	}
}

// With 12,000 records held, a record stands far past the pages a walk of the platform's default
// size reads. Ten creates apply and the next plan is empty: where the search finds the name, at
// one page each; where it keeps every record, by a walk of large pages.
func TestDNSRecordsInALargeZone(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	for i := 0; i < 12000; i++ {
		e.Platform.SeedDNSRecord(t, fmt.Sprintf("held%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
	}
	for _, c := range []struct {
		name   string
		search fake.DNSSearch
		calls  int // list calls of the 10 refreshes
	}{
		{"search on the domain name", fake.SearchDomainName, 10},
		// The search's first page of 100, then 12 of 1000 to the record.
		{"search that keeps every record", fake.SearchIgnored, 10 * 13},
	} {
		t.Run(c.name, func(t *testing.T) {
			e.Platform.Set(func(s *fake.Settings) { s.DNSSearch = c.search })
			var cfgs, states []cty.Value
			for i := 0; i < 10; i++ {
				cfg := dnsConfig(r, fmt.Sprintf("www%d-%d.example.com", c.search, i), "A", map[string]cty.Value{"value": str("192.0.2.10")})
				cfgs, states = append(cfgs, cfg), append(states, r.Create(cfg))
			}
			e.Platform.ResetCalls()
			for i := range states {
				r.RefreshPlansNothing(states[i], cfgs[i])
			}
			if n := len(e.Platform.Calls("getCustomerDnsRecords")); n != c.calls {
				t.Errorf("%d list calls for 10 refreshes, want %d", n, c.calls)
			}
		})
	}
}

// A customer of 10,150 records on a platform that keeps to 25 a page and whose search matches
// substrings: the apex's name is in every name of its zone, so the search lists all of them, and
// the apex MX is its 151st match, but the 10,150th record of the whole list, past what a walk of
// 400 pages of 25 reaches. It is read on the search's seventh page, by the create's read, each
// refresh and an import.
func TestDNSRecordApexOfALargeZone(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	e.Platform.Set(func(s *fake.Settings) { s.DNSPageSize, s.DNSMaxPageSize = 25, 25 })
	for i := 0; i < 9999; i++ {
		e.Platform.SeedDNSRecord(t, fmt.Sprintf("h%d.example.org", i), "A", url.Values{"value": {"192.0.2.1"}})
	}
	for i := 0; i < 150; i++ {
		e.Platform.SeedDNSRecord(t, fmt.Sprintf("h%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
	}
	want := []call{searchDNS("example.com")}
	for page := 1; page < 7; page++ {
		want = append(want, searchDNSAfter("example.com", 25*page))
	}
	cfg := dnsConfig(r, "example.com", "MX", map[string]cty.Value{"value": str("mx.example.com"), "priority": num(10)})
	e.Platform.ResetCalls()
	state := r.Create(cfg)
	e.AssertCalls(append([]call{{"addCustomerDnsRecord", "POST", dnsPath,
		q("domain", "example.com", "type", "MX", "priority", "10", "value", "mx.example.com")}}, want...)...)
	r.RefreshPlansNothing(state, cfg)
	e.AssertCalls(want...)
	diags, imported := r.Import(customer + "/example.com/MX")
	harness.NoErrors(t, "import", diags)
	r.RefreshPlansNothing(imported, cfg)
	// The import's read, its refresh and the refresh before the plan.
	e.AssertCalls(append(append(want, want...), want...)...)
}

// A platform that keeps names as DNS servers do, lower-cased and without the root's dot, and
// types upper-cased: a record configured in another spelling is the same record. It applies and
// refreshes with no change planned, the state keeping the configuration's spelling, and its
// destroy deletes it, also where a delete must name the record as the platform keeps it. An
// import names a record by its spelling: the configuration's is refused, naming the platform's,
// and that one imports with no change planned.
func TestDNSRecordNamesAsDNSComparesThem(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	for _, c := range []struct {
		name, domain, typ, value string
		extra                    map[string]cty.Value
		exactDeletes             bool
	}{
		{"capitals", "WWW.Example.test", "A", "192.0.2.1", nil, false},
		{"the root's dot", "api.example.test.", "CNAME", "www.example.test", nil, false},
		{"both, and the type in small letters", "Mail.Example.TEST.", "mx", "mx.example.test",
			map[string]cty.Value{"priority": num(10)}, false},
		{"capitals, deleted as the platform spells them", "WWW.Example.test", "a", "192.0.2.1", nil, true},
	} {
		t.Run(c.name, func(t *testing.T) {
			e.Platform.Set(func(s *fake.Settings) { s.DNSCanonicalNames, s.DNSExactDeletes = true, c.exactDeletes })
			extra := map[string]cty.Value{"value": str(c.value)}
			for k, v := range c.extra {
				extra[k] = v
			}
			cfg := dnsConfig(r, c.domain, c.typ, extra)
			state := r.Create(cfg)
			if got := state.GetAttr("domain_name"); !got.RawEquals(str(c.domain)) {
				t.Errorf("domain_name %s in the state, want the configuration's %q", got.GoString(), c.domain)
			}
			r.RefreshPlansNothing(state, cfg)
			listedName, listedType := strings.ToLower(strings.TrimSuffix(c.domain, ".")), strings.ToUpper(c.typ)
			diags, _ := r.Import(customer + "/" + c.domain + "/" + c.typ + "/" + c.value)
			if got := harness.OneError(t, "import as configured", diags); !strings.HasSuffix(got,
				"import it as the platform spells it, with domain_name = \""+listedName+"\" and type = \""+listedType+
					"\" in its configuration: terraform import '"+harness.ResourcePrefix+"dns_record.<name>' "+
					customer+"/"+listedName+"/"+listedType+"/"+c.value) {
				t.Errorf("import as configured: %s", got)
			}
			diags, imported := r.Import(customer + "/" + listedName + "/" + listedType + "/" + c.value)
			harness.NoErrors(t, "import", diags)
			r.RefreshPlansNothing(imported, dnsConfig(r, listedName, listedType, extra))
			e.Platform.ResetCalls()
			harness.NoErrors(t, "destroy", r.Destroy(state))
			// One delete, named as the platform spells the record where it deletes only so.
			if dels := e.Platform.Calls("deleteCustomerDnsRecord"); len(dels) != 1 ||
				c.exactDeletes && dels[0].Query.Get("domain_name") != strings.ToLower(strings.TrimSuffix(c.domain, ".")) {
				t.Errorf("deletes %v", dels)
			}
			for _, in := range e.Platform.Inventory(customer) {
				if strings.HasPrefix(in, "dns:") {
					t.Errorf("the platform still holds %s", in)
				}
			}
		})
	}
}

// A platform whose paging block promises more than its pages hold: the walk ends at an empty
// page or at one it already read, short of the count, so whether the record stands cannot be
// told: the refresh fails saying so and the state keeps the record.
func TestDNSRecordPagesEndWhereThePlatformStops(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	state := r.Create(dnsConfig(r, "lost.example.com", "A", nil))
	page := `{"data":[{"caa_domain":"","cloudspace_id":"","domain_name":"other.example.com","flag":"0","nic_ip":"",` +
		`"port":"0","priority":"0","protocol":"","service":"","tag":"","type":"A","value":"","vm_id":"","weight":"0"}],` +
		`"pagination":{"count":30,"limit":1,"pages":30}}`
	empty := `{"data":[],"pagination":{"count":30,"limit":1,"pages":30}}`
	cases := []struct {
		name   string
		faults []fake.Fault
	}{
		// The first pages of the search and of the walk answer it, and so do their second ones.
		{"the first page again", []fake.Fault{{Op: "getCustomerDnsRecords", Times: 4, Status: http.StatusOK, Body: page}}},
		{"an empty page", []fake.Fault{{Op: "getCustomerDnsRecords", Status: http.StatusOK, Body: page},
			{Op: "getCustomerDnsRecords", Nth: 2, Status: http.StatusOK, Body: empty},
			{Op: "getCustomerDnsRecords", Nth: 3, Status: http.StatusOK, Body: page},
			{Op: "getCustomerDnsRecords", Nth: 4, Status: http.StatusOK, Body: empty}}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			for _, f := range c.faults {
				e.Platform.Inject(f)
			}
			e.Platform.ResetCalls()
			rr, got := r.Refresh(state)
			if msg := harness.OneError(t, "refresh", rr.Diagnostics); !strings.HasSuffix(msg, "whether it exists cannot be told") {
				t.Errorf("refresh error %q", msg)
			}
			if !got.RawEquals(state) {
				t.Fatalf("the state after the refresh: %s", got.GoString())
			}
			e.AssertCalls(searchDNS("lost.example.com"), searchDNSAfter("lost.example.com", 1), walkDNS(0), walkDNS(1))
		})
	}
}

// A list answer with null records, or without its data, is read, not crashed on.
func TestDNSRecordReadsSparseAnswers(t *testing.T) {
	e := start(t)
	r := e.Resource("dns_record")
	state := r.Create(dnsConfig(r, "sparse.example.com", "A", nil))
	cases := []struct {
		name, body string
		found      bool
	}{
		{"null records", `{"data":[null,{"domain_name":"sparse.example.com","type":"A"}],"pagination":{}}`, true},
		{"record without type", `{"data":[{"domain_name":"sparse.example.com"}]}`, false},
		{"data absent", `{"pagination":{"count":0}}`, false},
		{"data null", `{"data":null}`, false},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			// The search and, where it finds none, the walk's page.
			times := 2
			if c.found {
				times = 1
			}
			e.Platform.Inject(fake.Fault{Op: "getCustomerDnsRecords", Times: times, Status: http.StatusOK, Body: c.body})
			rr, got := r.Refresh(state)
			harness.NoErrors(t, "refresh", rr.Diagnostics)
			if got.IsNull() == c.found {
				t.Fatalf("found %v, state %s", !got.IsNull(), got.GoString())
			}
		})
	}
}

// Records whose names differ only as DNS compares names (a letter's case, the root's dot) are
// other records on a platform that keeps names as given: a resource whose record went outside
// Terraform is gone, whatever stands in another spelling, and its destroy deletes nothing else,
// also where its delete's first answer was lost and the delete is sent again. The other record
// is another resource's, or another writer's.
func TestDNSRecordActsOnItsOwnRecordOnly(t *testing.T) {
	type record struct {
		domain, typ string
		extra       map[string]cty.Value
	}
	cases := []struct {
		name     string
		mine     record
		other    record
		resource bool // the other record is another resource's; else another writer's
	}{
		{"a capital", record{"Mail.example.com", "TXT", map[string]cty.Value{"value": str("v=spf1 -all")}},
			record{"mail.example.com", "TXT", map[string]cty.Value{"value": str("v=spf1 -all")}}, true},
		{"the root's dot", record{"www.example.com.", "A", map[string]cty.Value{"value": str("192.0.2.1")}},
			record{"www.example.com", "A", map[string]cty.Value{"value": str("192.0.2.1")}}, true},
		{"no value beside a value", record{"Api.example.com", "TXT", nil},
			record{"api.example.com", "TXT", map[string]cty.Value{"value": str("token-123")}}, true},
		{"a CAA record in capitals", record{"example.test", "CAA", map[string]cty.Value{"tag": str("issue"), "caa_domain": str("ca.example")}},
			record{"EXAMPLE.test", "CAA", map[string]cty.Value{"tag": str("iodef"), "caa_domain": str("mailto:ops@example.test")}}, false},
		{"a name in capitals", record{"www.example.test", "A", nil},
			record{"WWW.example.test", "A", map[string]cty.Value{"value": str("198.51.100.9")}}, false},
	}
	for _, c := range cases {
		for _, how := range []string{"removed outside Terraform", "delete's answer lost"} {
			t.Run(c.name+", "+how, func(t *testing.T) {
				e := start(t)
				r := e.Resource("dns_record")
				mine := r.Create(dnsConfig(r, c.mine.domain, c.mine.typ, c.mine.extra))
				var other cty.Value
				otherCfg := dnsConfig(r, c.other.domain, c.other.typ, c.other.extra)
				if c.resource {
					other = r.Create(otherCfg)
				} else {
					extra := url.Values{}
					for k, v := range c.other.extra {
						extra.Set(k, v.AsString())
					}
					e.Platform.SeedDNSRecord(t, c.other.domain, c.other.typ, extra)
				}
				held := e.Platform.Inventory(customer)
				if len(held) != 2 {
					t.Fatalf("the platform holds %v", held)
				}
				ownDelete := call{"deleteCustomerDnsRecord", "DELETE", dnsPath, q("domain_name", c.mine.domain, "record_type", c.mine.typ)}
				if v, ok := c.mine.extra["value"]; ok {
					ownDelete.Query.Set("value", v.AsString())
				}
				if how == "removed outside Terraform" {
					e.Platform.DoJSON(t, "DELETE", "/alpha/customers/"+customer+"/dns-records?"+ownDelete.Query.Encode(), nil, nil)
					e.Platform.ResetCalls()
					rr, refreshed := r.Refresh(mine)
					harness.NoErrors(t, "refresh", rr.Diagnostics)
					if !refreshed.IsNull() {
						t.Errorf("the refresh keeps the resource on the other record: %s", refreshed.GoString())
					}
					harness.NoErrors(t, "destroy", r.Destroy(mine))
				} else {
					// The first delete takes effect and its answer never comes; sent again (by the
					// transport, or by the next destroy), it is answered 404.
					e.Platform.Inject(fake.Fault{Op: "deleteCustomerDnsRecord", TakeEffect: true, Drop: true})
					e.Platform.ResetCalls()
					if diags := r.Destroy(mine); harness.HasError(diags) {
						harness.NoErrors(t, "destroy again", r.Destroy(mine))
					}
				}
				for _, d := range e.Platform.Calls("deleteCustomerDnsRecord") {
					if d.Query.Encode() != ownDelete.Query.Encode() {
						t.Errorf("a delete of another record: %v", d.Query)
					}
				}
				if got := e.Platform.Inventory(customer); len(got) != 1 || !strings.HasPrefix(got[0], "dns:"+c.other.domain+"/"+c.other.typ+"/") {
					t.Errorf("the platform holds %v after the destroy, want the other record alone", got)
				}
				if c.resource {
					r.RefreshPlansNothing(other, otherCfg)
				}
			})
		}
	}
}

// The record is the 2601st of 3001 and the search lists none of them; the platform answers its
// pages out of the list's order: the walk never sees the whole list, so the refresh fails saying
// whether the record stands cannot be told, and the state keeps it.
func TestDNSRecordPagesOutOfOrderAreNotTheList(t *testing.T) {
	for _, c := range []struct {
		name  string
		order fake.DNSPageOrder
	}{
		{"start_after ignored", fake.PagesFromTheStart},
		{"pages in reverse order", fake.PagesReversed},
	} {
		t.Run(c.name, func(t *testing.T) {
			e := start(t)
			r := e.Resource("dns_record")
			e.Platform.Set(func(s *fake.Settings) { s.DNSSearch = fake.SearchValue })
			for i := 0; i < 2600; i++ {
				e.Platform.SeedDNSRecord(t, fmt.Sprintf("h%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
			}
			cfg := dnsConfig(r, "mid.example.com", "A", map[string]cty.Value{"value": str("192.0.2.7")})
			state := r.Create(cfg)
			for i := 2600; i < 3000; i++ {
				e.Platform.SeedDNSRecord(t, fmt.Sprintf("h%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
			}
			r.RefreshPlansNothing(state, cfg)
			e.Platform.Set(func(s *fake.Settings) { s.DNSPageOrder = c.order })
			rr, kept := r.Refresh(state)
			if msg := harness.OneError(t, "refresh", rr.Diagnostics); !strings.HasPrefix(msg, "DNS record A mid.example.com: ") ||
				!strings.HasSuffix(msg, "whether it exists cannot be told") {
				t.Errorf("refresh error %q", msg)
			}
			if !kept.RawEquals(state) {
				t.Errorf("the state after the refresh: %s", kept.GoString())
			}
		})
	}
}

// A state written before the platform's spelling was kept holds the configuration's alone. The
// record spelled so is the resource's, on any platform; where only the name as DNS servers keep
// it stands, that is this record on a platform that keeps names so, and another resource's where
// names are kept as given: the refresh and the destroy say which cannot be told, delete nothing
// and keep the state, and an import of the platform's spelling settles it.
func TestDNSRecordStateWithoutThePlatformsSpelling(t *testing.T) {
	for _, c := range []struct {
		name, domain string
		canonical    bool // the platform keeps names lower-cased and deletes only so
		told         bool // the record is found as configured
	}{
		{"spelled as configured", "Mail.example.com", false, true},
		{"lower-cased by the platform", "Mail.example.com", true, false},
		{"lower-cased as configured", "mail.example.com", true, true},
	} {
		t.Run(c.name, func(t *testing.T) {
			e := start(t)
			r := e.Resource("dns_record")
			e.Platform.Set(func(s *fake.Settings) { s.DNSCanonicalNames, s.DNSExactDeletes = c.canonical, c.canonical })
			e.Platform.SeedDNSRecord(t, c.domain, "TXT", url.Values{"value": {"v=1"}})
			cfg := dnsConfig(r, c.domain, "TXT", map[string]cty.Value{"value": str("v=1")})
			old := r.Config(map[string]cty.Value{"id": str(customer), "customer_id": str(customer),
				"domain_name": str(c.domain), "type": str("TXT"), "value": str("v=1")})
			held := e.Platform.Inventory(customer)
			if c.told {
				refreshed := r.RefreshPlansNothing(old, cfg)
				harness.NoErrors(t, "destroy", r.Destroy(refreshed))
				if got := e.Platform.Inventory(customer); len(got) != 0 {
					t.Errorf("the platform holds %v after the destroy", got)
				}
				return
			}
			want := "DNS record TXT " + c.domain + ": the platform holds no record spelled as configured, but holds TXT " +
				strings.ToLower(c.domain) + ", which is this record where the platform keeps names as DNS servers do and " +
				"another one where it keeps them as given: which it is cannot be told; if it is this one, remove it from " +
				"the state and import it as the platform spells it, with domain_name = \"" + strings.ToLower(c.domain) +
				"\" and type = \"TXT\" in its configuration: terraform import '" + harness.ResourcePrefix +
				"dns_record.<name>' " + customer + "/" + strings.ToLower(c.domain) + "/TXT/v=1"
			rr, kept := r.Refresh(old)
			if got := harness.OneError(t, "refresh", rr.Diagnostics); got != want {
				t.Errorf("refresh error %q\nwant %q", got, want)
			}
			if !kept.RawEquals(old) {
				t.Errorf("the state after the refresh: %s", kept.GoString())
			}
			pr, planned := r.Plan(old, r.Null())
			harness.NoErrors(t, "plan", pr.Diagnostics)
			ar, after := r.Apply(old, planned, r.Null())
			if got := harness.OneError(t, "destroy", ar.Diagnostics); got != want {
				t.Errorf("destroy error %q", got)
			}
			if !after.RawEquals(old) || !reflect.DeepEqual(e.Platform.Inventory(customer), held) {
				t.Errorf("after the destroy: state %s, the platform holds %v", after.GoString(), e.Platform.Inventory(customer))
			}
			lowered := strings.ToLower(c.domain)
			diags, imported := r.Import(customer + "/" + lowered + "/TXT/v=1")
			harness.NoErrors(t, "import", diags)
			r.RefreshPlansNothing(imported, dnsConfig(r, lowered, "TXT", map[string]cty.Value{"value": str("v=1")}))
			harness.NoErrors(t, "destroy", r.Destroy(imported))
			if got := e.Platform.Inventory(customer); len(got) != 0 {
				t.Errorf("the platform holds %v after the destroy", got)
			}
		})
	}
}

// With 1,500 records that the search lists, the record is the 1,301st: the search's pages are
// read to it whatever size each is asked for or held to, and no page of the whole list is read.
func TestDNSRecordSearchReadToItsEnd(t *testing.T) {
	for _, c := range []struct {
		name string
		cap  int
	}{{"pages as asked for", 0}, {"pages held to 300", 300}} {
		t.Run(c.name, func(t *testing.T) {
			e := start(t)
			r := e.Resource("dns_record")
			for i := 0; i < 1300; i++ {
				e.Platform.SeedDNSRecord(t, fmt.Sprintf("h%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
			}
			cfg := dnsConfig(r, "example.com", "MX", map[string]cty.Value{"value": str("mx.example.com"), "priority": num(10)})
			state := r.Create(cfg)
			for i := 1300; i < 1499; i++ {
				e.Platform.SeedDNSRecord(t, fmt.Sprintf("h%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
			}
			e.Platform.Set(func(s *fake.Settings) { s.DNSMaxPageSize = c.cap })
			e.Platform.ResetCalls()
			r.RefreshPlansNothing(state, cfg)
			want := []call{searchDNS("example.com")}
			first, next := 100, 1000
			if c.cap > 0 {
				next = c.cap
			}
			for seen := first; seen <= 1300; seen += next {
				want = append(want, searchDNSAfter("example.com", seen))
			}
			e.AssertCalls(want...)
		})
	}
}
