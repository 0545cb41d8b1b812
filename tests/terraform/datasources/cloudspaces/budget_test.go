package cloudspaces

import (
	"fmt"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

// An answer within its byte limit whose rows hold nothing would make far more of them than it
// holds: the read is refused, naming the call and the budget it would pass, and the provider's
// memory grows by no more than the budgets. A long list of full rows still reads whole.
func TestHollowRowsAreRefusedWithinTheBudget(t *testing.T) {
	const (
		call         = "listCloudspaceVirtualMachines"
		decodedLimit = 256 << 20
		entityLimit  = 512 << 20
	)
	hollow := func(rows int) string { return `{"result":[` + strings.Repeat("{},", rows-1) + "{}]}" }
	w := newWorld(t)
	machines := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
	cases := []struct {
		name, body, err string
	}{
		{"a million rows, 3 MB: the decoded form", hollow(1000000),
			call + ": the answer's decoded form would pass 268435456 bytes (256 MiB)"},
	}
	before := w.prov.PeakRSS(t)
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w.inject(call, c.body)
			_, e := w.read(t, "machines", machines)
			if !strings.Contains(e, c.err) {
				t.Errorf("error %q, want it to hold %q", e, c.err)
			}
			grown := w.prov.PeakRSS(t) - before
			t.Logf("the provider's peak memory grew by %d MiB", grown>>20)
			if grown > decodedLimit+entityLimit+64<<20 {
				t.Errorf("the provider's peak memory grew by %d MiB, past the budgets", grown>>20)
			}
		})
	}

	var rows []string
	for i := 0; i < 10000; i++ {
		rows = append(rows, fmt.Sprintf(`{"vm_id":%d,"name":"machine-%d","status":"RUNNING","memory":4096,"vcpus":2,`+
			`"network_interfaces":[{"device_name":"eth0","ip_address":"10.1.%d.%d","mac_address":"52:54:00:00:%02x:%02x","network_id":3}],`+
			`"disks":[%d]}`, i, i, i/250, i%250, i>>8&255, i&255, i))
	}
	w.inject(call, `{"result":[`+strings.Join(rows, ",")+"]}")
	state := w.mustRead(t, "machines", machines)
	if n := state.GetAttr("entities").LengthInt(); n != len(rows) {
		t.Errorf("%d entities for %d full rows", n, len(rows))
	}
}

// The memory one read may take of an answer, its decoded form and what the read builds of it
// together, and what the provider holds beside them at most: the answer itself (32 MiB) and the
// parser's index of it (four bytes a byte).
const (
	readLimit  = 512 << 20
	answerRoom = 5 * 32 << 20
)

// One row may hold what the rows of a whole listing hold: one machine with 16 million one-digit
// disk identifiers, 32 MB, once built into values a whole Value each (2.4 GB, 38 s). The read is
// refused as the list is counted, before it is built, naming the call and the budget; the
// provider's memory grows by the budget and the answer at most.
func TestOneRowPastTheBudgetIsRefusedBeforeItIsBuilt(t *testing.T) {
	const call = "listCloudspaceVirtualMachines"
	w := newWorld(t)
	machines := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
	before := w.prov.PeakRSS(t)
	w.inject(call, `{"result":[{"vm_id":1,"name":"many","disks":[`+strings.Repeat("1,", 16000000-1)+"1]}]}")
	_, e := w.read(t, "machines", machines)
	want := call + ": what the answer makes in memory would pass 536870912 bytes (512 MiB)"
	if !strings.Contains(e, want) {
		t.Errorf("error %q, want it to hold %q", e, want)
	}
	grown := w.prov.PeakRSS(t) - before
	t.Logf("the provider's peak memory grew by %d MiB", grown>>20)
	if grown > readLimit+answerRoom {
		t.Errorf("the provider's peak memory grew by %d MiB, past the budget and the answer", grown>>20)
	}
	// The next read of the same data source is not held to what this one counted.
	state := w.mustRead(t, "machines", machines)
	if state.GetAttr("entities").LengthInt() == 0 {
		t.Errorf("no entities after the refused read")
	}
}

// The heap large answers took goes back to the system once the reads are done with it: after
// two reads of 32 MB listings of full rows (each read whole, within the budget), or sixteen
// reads of 2 MB at once, the provider's resident memory comes back to within 100 MiB of where it
// stood before, where it once stayed at the 2.4 GiB and 1.2 GiB they had taken.
func TestLargeAnswersGiveTheirHeapBack(t *testing.T) {
	const call = "listCloudspaceVirtualMachines"
	cases := []struct {
		name         string
		size, reads  int
		concurrently bool
	}{
		{"two 32 MB answers in turn", 32 << 20, 2, false},
		{"sixteen 2 MB answers at once", 2 << 20, 16, true},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			// A read of 40,000 full rows takes about 5 s alone, and past 30 s where the machine is
			// busy: the bound only ends a hang.
			w.readBound = 3 * time.Minute
			machines := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
			w.mustRead(t, "machines", machines)
			body, rows := fullMachineRows(c.size)
			before := w.prov.RSS(t)
			read := func() {
				state, e := w.read(t, "machines", machines)
				if e != "" {
					t.Errorf("read: %s", e)
				} else if n := state.GetAttr("entities").LengthInt(); n != rows {
					t.Errorf("%d entities for %d full rows", n, rows)
				}
			}
			if c.concurrently {
				w.p.Inject(fake.Fault{Op: call, Status: 200, Body: body, Times: c.reads})
				var wg sync.WaitGroup
				for i := 0; i < c.reads; i++ {
					wg.Add(1)
					go func() { defer wg.Done(); read() }()
				}
				wg.Wait()
			} else {
				for i := 0; i < c.reads; i++ {
					w.inject(call, body)
					read()
				}
			}
			t.Logf("%d reads of %d rows (%d MB): resident %d MiB before, peak %d MiB", c.reads, rows,
				len(body)>>20, before>>20, w.prov.PeakRSS(t)>>20)
			// The bound only ends a hang: the memory comes back a few seconds after the last answer.
			deadline := time.Now().Add(60 * time.Second)
			rss := w.prov.RSS(t)
			for rss > before+100<<20 {
				if time.Now().After(deadline) {
					t.Fatalf("the provider holds %d MiB resident a minute after the answers, %d MiB before them", rss>>20, before>>20)
				}
				time.Sleep(50 * time.Millisecond)
				rss = w.prov.RSS(t)
			}
			t.Logf("resident %d MiB after", rss>>20)
		})
	}
}

// A listing of full machine rows, every member of the list model filled as the platform fills
// it, of at most size bytes, and its number of rows.
func fullMachineRows(size int) (string, int) {
	var b strings.Builder
	b.WriteString(`{"result":[`)
	n := 0
	for ; ; n++ {
		row := fmt.Sprintf(`{"appliance":false,"backup_status":"NONE","cloudspace_id":%d,"creation_time":%d.25,`+
			`"deletion_time":"","devices":[{"description":"boot disk of machine-%d","reference_id":"dev-%08d","type":"DISK"}],`+
			`"disks":[%d,%d],"image_id":%d,"memory":4096,"name":"machine-%d","network_interfaces":[`+
			`{"device_name":"eth0","external_cloudspace_id":"","external_network_type":"","ip_address":"10.1.%d.%d",`+
			`"mac_address":"52:54:00:%02x:%02x:%02x","model":"virtio","network_id":%d},`+
			`{"device_name":"eth1","external_cloudspace_id":"cs-%08d","external_network_type":"external","ip_address":"185.0.%d.%d",`+
			`"mac_address":"52:54:01:%02x:%02x:%02x","model":"virtio","network_id":%d}],`+
			`"reference_id":"4f1b6c2e-%04x-4a5b-9c8d-%012x","stack_id":%d,"status":"RUNNING","storage":40,"tpm_enabled":false,`+
			`"update_time":%d.75,"vcpus":2,"vm_id":%d}`,
			1000+n%50, 1700000000+n, n, n, 2*n+1, 2*n+2, 100+n%9, n,
			n/250%250, n%250, n>>16&255, n>>8&255, n&255, 10+n%3,
			n, n/250%250, n%250, n>>16&255, n>>8&255, n&255, 20+n%3,
			n&0xffff, n, 7+n%4, 1700000100+n, 5000+n)
		if b.Len()+len(row)+3 > size {
			break
		}
		if n > 0 {
			b.WriteByte(',')
		}
		b.WriteString(row)
	}
	b.WriteString("]}")
	return b.String(), n
}

// Reads that run together share one memory budget (1 GiB unless DRELM_MEMORY_LIMIT_MIB says
// otherwise): Terraform runs ten at once by default, and more with -parallelism. Whatever their
// answers, the provider's peak memory stays under one and a half times the budget: the budget
// with the process's own memory and what the allocator keeps beside it. Reads that fit succeed
// (they wait their turn); the others are refused with the text one read alone is refused with.
func TestReadsAtOnceShareOneBudget(t *testing.T) {
	const (
		call     = "listCloudspaceVirtualMachines"
		peakMost = 1536 << 20
	)
	full, rows := fullMachineRows(4 << 20)
	// One machine whose 16 million disk identifiers (32 MB) would make far more than a read may.
	disks := `{"result":[{"vm_id":1,"name":"many","disks":[` + strings.Repeat("1,", 16000000-1) + "1]}]}"
	hollow := `{"result":[` + strings.Repeat("{},", (4<<20)/3-1) + "{}]}"
	cases := []struct {
		name  string
		reads int
		body  string
		err   string // empty: every read succeeds, with every row
	}{
		{"10 reads of 32 MB", 10, disks, call + ": what the answer makes in memory would pass 536870912 bytes (512 MiB)"},
		{"16 reads of 32 MB", 16, disks, call + ": what the answer makes in memory would pass 536870912 bytes (512 MiB)"},
		{"64 reads of 32 MB", 64, disks, call + ": what the answer makes in memory would pass 536870912 bytes (512 MiB)"},
		{"10 reads of 4 MB", 10, full, ""},
		{"16 reads of 4 MB", 16, full, ""},
		{"64 reads of 4 MB", 64, full, ""},
		{"10 reads of 4 MB of {} rows", 10, hollow, call + ": the answer's decoded form would pass 268435456 bytes (256 MiB)"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			// The reads take their turns: the bound only ends a hang.
			w.readBound = 10 * time.Minute
			machines := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
			w.p.Inject(fake.Fault{Op: call, Status: 200, Body: c.body, Times: c.reads})
			var wg sync.WaitGroup
			errs := make(chan string, c.reads)
			for i := 0; i < c.reads; i++ {
				wg.Add(1)
				go func() {
					defer wg.Done()
					state, e := w.read(t, "machines", machines)
					switch {
					case c.err == "" && e != "":
						errs <- "read: " + e
					case c.err == "" && state.GetAttr("entities").LengthInt() != rows:
						errs <- fmt.Sprintf("%d entities for %d full rows", state.GetAttr("entities").LengthInt(), rows)
					// A read that the budget refuses may, on a slow machine, reach its request
					// timeout first, waiting for room behind the others' reads (for its body or
					// for what it builds): refused either way, and told so.
					case c.err != "" && !strings.Contains(e, c.err) &&
						!strings.Contains(e, "context deadline exceeded"):
						errs <- fmt.Sprintf("error %q, want it to hold %q", e, c.err)
					}
				}()
			}
			wg.Wait()
			close(errs)
			for e := range errs {
				t.Error(e)
			}
			peak := w.prov.PeakRSS(t)
			t.Logf("%d reads at once: the provider's peak memory %d MiB", c.reads, peak>>20)
			if peak > peakMost {
				t.Errorf("the provider's peak memory was %d MiB, past %d MiB", peak>>20, peakMost>>20)
			}
		})
	}
}

// DRELM_MEMORY_LIMIT_MIB sets the budget: at 256 MiB a read may hold 128 MiB, and a million
// hollow rows are refused there, with the text of the budget they pass. Reads within it go on.
func TestTheEnvironmentSetsTheMemoryBudget(t *testing.T) {
	const call = "listCloudspaceVirtualMachines"
	w := newWorld(t, "DRELM_MEMORY_LIMIT_MIB=256")
	machines := map[string]cty.Value{"customer_id": str(cust), "cloudspace_id": str(w.cs)}
	w.inject(call, `{"result":[`+strings.Repeat("{},", 1000000-1)+"{}]}")
	_, e := w.read(t, "machines", machines)
	if want := call + ": the answer's decoded form would pass 134217728 bytes (128 MiB)"; !strings.Contains(e, want) {
		t.Errorf("error %q, want it to hold %q", e, want)
	}
	if state := w.mustRead(t, "machines", machines); state.GetAttr("entities").LengthInt() == 0 {
		t.Errorf("no entities after the refused read")
	}
}
