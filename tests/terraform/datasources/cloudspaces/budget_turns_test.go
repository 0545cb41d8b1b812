package cloudspaces

import (
	"fmt"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

// Reads that take turns on the memory budget take them whatever runs beside them: a call that
// began first and holds next to nothing (a read whose answer is slow to come, as a create that
// polls for minutes) leaves them the whole budget, so they end about as soon as they would
// alone, never after it.
func TestReadsTakeTurnsBesideACallThatHoldsNothing(t *testing.T) {
	const (
		call  = "listCloudspaceVirtualMachines"
		stall = 25 * time.Second
	)
	full, rows := fullMachineRows(4 << 20)
	cases := []struct {
		name    string
		budget  int // DRELM_MEMORY_LIMIT_MIB
		reads   int
		besides bool // a slow read begins first
	}{
		{"alone", 128, 4, false},
		{"beside a slow read", 128, 4, true},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t, fmt.Sprintf("DRELM_MEMORY_LIMIT_MIB=%d", c.budget))
			w.readBound = 2 * stall
			var slow sync.WaitGroup
			if c.besides {
				w.p.Inject(fake.Fault{Op: "listCloudspaces", Delay: stall})
				slow.Add(1)
				go func() {
					defer slow.Done()
					w.read(t, "cloudspaces", map[string]cty.Value{"customer_id": str(cust)})
				}()
				for deadline := time.Now().Add(10 * time.Second); w.p.CallCount("listCloudspaces") == 0; {
					if time.Now().After(deadline) {
						t.Fatal("the slow read never reached the platform")
					}
					time.Sleep(10 * time.Millisecond)
				}
			}
			machines := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
			w.p.Inject(fake.Fault{Op: call, Status: 200, Body: full, Times: c.reads})
			began := time.Now()
			var wg sync.WaitGroup
			errs := make(chan string, c.reads)
			for i := 0; i < c.reads; i++ {
				wg.Add(1)
				go func() {
					defer wg.Done()
					state, e := w.read(t, "machines", machines)
					switch {
					case e != "":
						errs <- "read: " + e
					case state.GetAttr("entities").LengthInt() != rows:
						errs <- fmt.Sprintf("%d entities for %d rows", state.GetAttr("entities").LengthInt(), rows)
					}
				}()
			}
			wg.Wait()
			took := time.Since(began)
			close(errs)
			for e := range errs {
				t.Error(e)
			}
			t.Logf("%d reads took %v", c.reads, took)
			if took > stall/2 {
				t.Errorf("%d reads of %d rows took %v: they waited on a call that held nothing", c.reads, rows, took)
			}
			slow.Wait()
		})
	}
}
