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
