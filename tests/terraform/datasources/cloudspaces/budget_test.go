package cloudspaces

import (
	"fmt"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"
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
