package objectspaces_dns

import (
	"fmt"
	"net/url"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

// A refresh that walks many small pages holds one page at a time: the pages it has read and let
// go of do not count against the memory one call may hold, so a walk of kilobytes reads to its
// end whatever its count of pages, under any memory budget the provider accepts.
func TestDNSWalkOfManySmallPagesStaysWithinTheCallsMemory(t *testing.T) {
	cases := []struct {
		name   string
		budget int // DRELM_MEMORY_LIMIT_MIB: one call may hold half
		pages  int
	}{
		{"the least budget, pages past a MiB each of its half", 64, 40},
		{"a small budget, pages past a MiB each of its half", 128, 72},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			p := fake.Start(t)
			p.AddLocation(fake.Location{Name: loc})
			e := &env{harness.Drive(t, p, harness.Options{
				Env:            []string{"TF_LOG=DEBUG", fmt.Sprintf("DRELM_MEMORY_LIMIT_MIB=%d", c.budget)},
				ProviderConfig: map[string]cty.Value{"client_api_timeout": num(10)},
				CallTimeout:    60 * time.Second, StrictPlan: true})}
			r := e.Resource("dns_record")
			for i := 0; i < c.pages; i++ {
				e.Platform.SeedDNSRecord(t, fmt.Sprintf("r%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
			}
			cfg := dnsConfig(r, "last.example.com", "CNAME", map[string]cty.Value{"value": str("r0.example.com")})
			diags, state := r.Change(r.Null(), cfg)
			harness.NoErrors(t, "create", diags)
			// One record a page, and a search that keeps every record: the record is on the
			// last page.
			e.Platform.Set(func(s *fake.Settings) {
				s.DNSSearch, s.DNSPageSize, s.DNSMaxPageSize = fake.SearchIgnored, 1, 1
			})
			e.Platform.ResetCalls()
			rr, refreshed := r.Refresh(state)
			harness.NoErrors(t, "refresh", rr.Diagnostics)
			if refreshed.IsNull() {
				t.Errorf("the refresh dropped the record on the last page")
			}
		})
	}
}
