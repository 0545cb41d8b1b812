package objectspaces_dns

import (
	"context"
	"strings"
	"sync"
	"testing"
	"time"

	"e2eproto/tfplugin5"

	"e2e/fake"
)

// Imports run together as reads do (Terraform plans the import blocks of a configuration ten at
// a time), and what they make of the platform's answers shares the process's one budget: the
// provider's peak memory stays under the bound however many imports look at once.
func TestImportsAtOnceStayWithinTheMemoryBudget(t *testing.T) {
	const peakMost = 1536 << 20
	hollow := `{"data":[` + strings.Repeat("{},", (4<<20)/3-1) + `{}],"pagination":{"count":1,"limit":1000,"pages":1}}`
	cases := []struct {
		name    string
		imports int
	}{
		{"10 imports of 4 MB of {} rows", 10},
		{"16 imports of 4 MB of {} rows", 16},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			e := start(t)
			e.Platform.Inject(fake.Fault{Op: "getCustomerDnsRecords", Times: -1, Status: 200, Body: hollow})
			var wg sync.WaitGroup
			for i := 0; i < c.imports; i++ {
				wg.Add(1)
				go func() {
					defer wg.Done()
					ctx, cancel := context.WithTimeout(context.Background(), 5*time.Minute)
					defer cancel()
					if _, err := e.Provider.ImportResourceState(ctx, &tfplugin5.ImportResourceState_Request{
						TypeName: e.Resource("dns_record").Name, Id: customer + "/mail.example.com/MX"}); err != nil {
						t.Errorf("ImportResourceState: %v", err)
					}
				}()
			}
			wg.Wait()
			peak := e.Provider.PeakRSS(t)
			t.Logf("%d imports at once: the provider's peak memory %d MiB", c.imports, peak>>20)
			if peak > peakMost {
				t.Errorf("the provider's peak memory was %d MiB, past %d MiB", peak>>20, peakMost>>20)
			}
		})
	}
}
