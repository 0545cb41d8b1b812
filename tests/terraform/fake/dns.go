package fake

import (
	"net/http"
	"strconv"
	"strings"
)

// DNSSearch is what the DNS record list's "search" keeps: the platform does not document it.
type DNSSearch int

const (
	// SearchDomainName keeps the records whose domain name holds the search text.
	SearchDomainName DNSSearch = iota
	// SearchValue keeps the records whose value holds it: a search that means another field.
	SearchValue
	// SearchIgnored keeps every record: a search that is taken and does nothing.
	SearchIgnored
)

// DNSPageOrder is which page of the DNS record list a request is answered with.
type DNSPageOrder int

const (
	// PagesInOrder answers the page that starts after "start_after" records.
	PagesInOrder DNSPageOrder = iota
	// PagesFromTheStart ignores "start_after": every request gets the first page again.
	PagesFromTheStart
	// PagesReversed answers the pages from the last to the first: the page that would start
	// after "start_after" records, counted from the end.
	PagesReversed
)

type dnsRecord struct {
	domain, typ, value, caaDomain, service, protocol, tag string
	flag, port, priority, weight                          int64
	cloudspaceID, vmID, nicIP                             string
}

// dnsRecordModel is a record as the platform lists it: every key a string, always written.
type dnsRecordModel struct {
	CaaDomain    string `json:"caa_domain"`
	CloudspaceID string `json:"cloudspace_id"`
	DomainName   string `json:"domain_name"`
	Flag         string `json:"flag"`
	NicIP        string `json:"nic_ip"`
	Port         string `json:"port"`
	Priority     string `json:"priority"`
	Protocol     string `json:"protocol"`
	Service      string `json:"service"`
	Tag          string `json:"tag"`
	Type         string `json:"type"`
	Value        string `json:"value"`
	VMID         string `json:"vm_id"`
	Weight       string `json:"weight"`
}

type pagination struct {
	Count int64 `json:"count,omitempty"`
	Limit int64 `json:"limit,omitempty"`
	Pages int64 `json:"pages,omitempty"`
}

func (r *dnsRecord) model() dnsRecordModel {
	itoa := func(n int64) string { return strconv.FormatInt(n, 10) }
	return dnsRecordModel{CaaDomain: r.caaDomain, CloudspaceID: r.cloudspaceID, DomainName: r.domain,
		Flag: itoa(r.flag), NicIP: r.nicIP, Port: itoa(r.port), Priority: itoa(r.priority), Protocol: r.protocol,
		Service: r.service, Tag: r.tag, Type: r.typ, Value: r.value, VMID: r.vmID, Weight: itoa(r.weight)}
}

// dnsName is a record's name as the platform keeps it.
func (s Settings) dnsName(name string) string {
	if !s.DNSCanonicalNames {
		return name
	}
	return strings.ToLower(strings.TrimSuffix(name, "."))
}

// dnsType is a record's type as the platform keeps it.
func (s Settings) dnsType(typ string) string {
	if !s.DNSCanonicalNames {
		return typ
	}
	return strings.ToUpper(typ)
}

func addCustomerDNSRecord(rq *request) response {
	r := &dnsRecord{domain: rq.text("domain"), typ: rq.text("type"), value: rq.text("value"),
		caaDomain: rq.text("caa_domain"), service: rq.text("service"), protocol: rq.text("protocol"),
		tag: rq.text("tag"), flag: rq.int("flag"), port: rq.int("port"), priority: rq.int("priority"),
		weight: rq.int("weight")}
	if r.domain == "" || r.typ == "" {
		return errorf(http.StatusBadRequest, "domain and type must not be empty")
	}
	r.domain, r.typ = rq.p.settings.dnsName(r.domain), rq.p.settings.dnsType(r.typ)
	// Records of one name and type may differ in their data alone (CAA records of two tags).
	for _, o := range rq.cust.dns {
		if o.domain == r.domain && o.typ == r.typ && o.value == r.value && o.caaDomain == r.caaDomain &&
			o.service == r.service && o.protocol == r.protocol && o.tag == r.tag && o.flag == r.flag &&
			o.port == r.port && o.priority == r.priority && o.weight == r.weight {
			return errorf(http.StatusConflict, "DNS record %s %s %s already exists", r.domain, r.typ, r.value)
		}
	}
	rq.cust.dns = append(rq.cust.dns, r)
	return success()
}

func deleteCustomerDNSRecord(rq *request) response {
	domain, typ := rq.text("domain_name"), rq.text("record_type")
	if !rq.p.settings.DNSExactDeletes {
		domain, typ = rq.p.settings.dnsName(domain), rq.p.settings.dnsType(typ)
	}
	kept := rq.cust.dns[:0:0]
	for _, r := range rq.cust.dns {
		if r.domain == domain && r.typ == typ && (!rq.has("value") || r.value == rq.text("value")) {
			continue
		}
		kept = append(kept, r)
	}
	if len(kept) == len(rq.cust.dns) {
		return errorf(http.StatusNotFound, "DNS record %s %s not found", domain, typ)
	}
	rq.cust.dns = kept
	return success()
}

// getCustomerDNSRecords answers one page: "start_after" records are skipped, then at most
// "limit" (the platform's page size by default, never more than its cap) are listed; "search"
// keeps the records whose field, as the settings say, holds it.
func getCustomerDNSRecords(rq *request) response {
	set := rq.p.settings
	var all []*dnsRecord
	for _, r := range rq.cust.dns {
		field := r.domain
		if set.DNSSearch == SearchValue {
			field = r.value
		}
		if !rq.has("search") || set.DNSSearch == SearchIgnored || strings.Contains(field, rq.text("search")) {
			all = append(all, r)
		}
	}
	limit := int64(set.DNSPageSize)
	if rq.has("limit") && rq.int("limit") > 0 {
		limit = rq.int("limit")
	}
	if set.DNSMaxPageSize > 0 && limit > int64(set.DNSMaxPageSize) {
		limit = int64(set.DNSMaxPageSize)
	}
	start := rq.int("start_after")
	count := int64(len(all))
	pages := (count + limit - 1) / limit
	switch set.DNSPageOrder {
	case PagesFromTheStart:
		start = 0
	case PagesReversed:
		if index := (start + limit - 1) / limit; index < pages {
			start = (pages - 1 - index) * limit
		} else {
			start = count
		}
	}
	if start < 0 || start > count {
		start = count
	}
	page := all[start:]
	if int64(len(page)) > limit {
		page = page[:limit]
	}
	data := []dnsRecordModel{}
	for _, r := range page {
		data = append(data, r.model())
	}
	return ok(map[string]any{"data": data,
		"pagination": pagination{Count: count, Limit: limit, Pages: pages}})
}
