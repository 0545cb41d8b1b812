package locations

import (
	"fmt"
	"net/http"
	"sync"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

// All ten data sources read at once, many times over, on one provider: every read gives what
// the same read gives alone, and the platform sees exactly the calls of the reads.
func TestAllReadInParallel(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1", Prices: fake.Prices{Mu: 1.25, Vcu: 3}})
	netID := s.p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "public"})
	for i := 0; i < 5; i++ {
		s.p.AddImage("loc1", fake.Image{Name: fmt.Sprintf("ubuntu-%d", i)})
	}
	osID := s.p.SeedObjectspace(t, "loc1", "store")
	cs := s.p.SeedCloudspace(t, "loc1", "front", netID)
	if code, body := s.p.Do(http.MethodPost, "/customers/"+customer+"/cloudspaces/"+cs+"/objectspaces?objectspace_id="+osID, nil); code != 200 {
		t.Fatalf("connect: %d %s", code, body)
	}
	s.p.SeedBucket(t, osID, "logs", 100)

	cust := str(customer)
	reads := []struct {
		ds    string
		cfg   map[string]cty.Value
		calls int
	}{
		{"external_network", map[string]cty.Value{"customer_id": cust, "location": str("loc1"), "name": str("public")}, 1},
		{"external_networks", map[string]cty.Value{"customer_id": cust, "location": str("loc1")}, 1},
		{"image", map[string]cty.Value{"customer_id": cust, "location": str("loc1"), "name_regex": str("-[0-9]$"), "most_recent": boolean(true)}, 1},
		{"images", map[string]cty.Value{"customer_id": cust, "location": str("loc1"), "name_regex": str("[13]")}, 1},
		{"location", map[string]cty.Value{"customer_id": cust, "name_regex": str("^loc")}, 1},
		{"locations", map[string]cty.Value{"customer_id": cust}, 1},
		{"objectspace", map[string]cty.Value{"customer_id": cust, "objectspace_name": str("store")}, 2},
		{"objectspaces", map[string]cty.Value{"customer_id": cust}, 1},
		{"objectspace_bucket", map[string]cty.Value{"customer_id": cust, "objectspace_id": str(osID), "name": str("logs")}, 1},
		{"objectspace_buckets", map[string]cty.Value{"customer_id": cust, "objectspace_id": str(osID)}, 1},
	}
	alone := make([]cty.Value, len(reads))
	for i, r := range reads {
		alone[i] = s.mustRead(t, r.ds, r.cfg)
	}
	s.p.ResetCalls()

	const rounds = 8
	var wg sync.WaitGroup
	// One slot per goroutine, read after they all ended.
	results := make([][]cty.Value, len(reads))
	failures := make([][][]string, len(reads))
	for i := range reads {
		results[i] = make([]cty.Value, rounds)
		failures[i] = make([][]string, rounds)
		for round := 0; round < rounds; round++ {
			wg.Add(1)
			go func(i, round int) {
				defer wg.Done()
				results[i][round], failures[i][round] = s.read(t, reads[i].ds, reads[i].cfg)
			}(i, round)
		}
	}
	wg.Wait()
	wantCalls := 0
	for i, r := range reads {
		wantCalls += rounds * r.calls
		for round, st := range results[i] {
			if errs := failures[i][round]; len(errs) > 0 {
				t.Errorf("%s round %d: %q", r.ds, round, errs)
			} else if !st.RawEquals(alone[i]) {
				t.Errorf("%s round %d: %s, alone %s", r.ds, round, st.GoString(), alone[i].GoString())
			}
		}
	}
	if got := len(s.p.Calls()); got != wantCalls {
		t.Errorf("%d calls, want %d", got, wantCalls)
	}
}

// More reads at once than the provider keeps threads idle between calls, each held at the
// platform until every one has reached it: no read waits for another to end first, and each
// gives what the same read gives alone.
func TestReadsHeldAtThePlatformAllRunAtOnce(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	cfg := map[string]cty.Value{"customer_id": str(customer)}
	alone := s.mustRead(t, "locations", cfg)
	s.p.ResetCalls()

	// Twice Terraform's default parallelism, and more than any handful of threads kept waiting.
	const reads = 20
	hold := fake.NewHold()
	defer hold.Release()
	s.p.Inject(fake.Fault{Op: "listCustomerLocations", Times: -1, Hold: hold})
	var wg sync.WaitGroup
	results := make([]cty.Value, reads)
	failures := make([][]string, reads)
	for i := 0; i < reads; i++ {
		wg.Add(1)
		go func(i int) {
			defer wg.Done()
			results[i], failures[i] = s.read(t, "locations", cfg)
		}(i)
	}
	c, cancel := ctx()
	held := func(calls []fake.Call) (n int) {
		for _, call := range calls {
			if call.Op == "listCustomerLocations" {
				n++
			}
		}
		return n
	}
	calls, all := s.p.AwaitCalls(c, func(calls []fake.Call) bool { return held(calls) >= reads })
	cancel()
	if !all {
		t.Errorf("%d of %d reads reached the platform while those before them were held", held(calls), reads)
	}
	hold.Release()
	wg.Wait()
	for i, st := range results {
		if len(failures[i]) > 0 {
			t.Errorf("read %d: %q", i, failures[i])
		} else if !st.RawEquals(alone) {
			t.Errorf("read %d: %s, alone %s", i, st.GoString(), alone.GoString())
		}
	}
}
