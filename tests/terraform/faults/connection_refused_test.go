package faults

import (
	"net/url"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
)

// A connection create the platform refuses because the two cloudspaces are connected already:
// where the error names a command that imports the connection, following it gives a state
// that holds the connection the platform has, its addresses included, whichever addresses the
// existing connection was made with.
func TestRefusedConnectionImportHoldsThePlatformsConnection(t *testing.T) {
	cases := []struct {
		name                    string
		local, remote           string // configured
		existLocal, existRemote string // of the connection there already
	}{
		{"made with the configured addresses", "10.0.0.1", "10.1.0.1", "10.0.0.1", "10.1.0.1"},
		{"made with another local address", "10.0.0.1", "10.1.0.1", "10.0.0.9", "10.1.0.1"},
		{"made with other addresses on both sides", "10.0.0.1", "10.1.0.1", "10.0.0.9", "10.1.0.9"},
		{"an address written with its prefix length", "10.0.0.1/24", "10.1.0.1", "10.0.0.1/24", "10.1.0.1"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			d, w := newCreateWorld(t)
			p, r := d.Platform, d.Resource("connected_cloudspaces")
			made(t, p, "/cloudspaces/"+w.Cloudspace+"/connected-cloudspaces", url.Values{"connected_cloudspace_id": {w.Other},
				"local_cloudspace_ip": {c.existLocal}, "remote_cloudspace_ip": {c.existRemote}}, nil, "")
			cfg := r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.Cloudspace),
				"connected_cloudspace_id": str(w.Other), "local_cloudspace_ip": str(c.local), "remote_cloudspace_ip": str(c.remote)})
			_, planned := r.Plan(r.Null(), cfg)
			ar, _ := r.Apply(r.Null(), planned, cfg)
			msg := harness.OneError(t, "apply", ar.Diagnostics)
			ids := r.ImportIDs(msg)
			if len(ids) == 0 {
				if !strings.Contains(msg, "409") {
					t.Fatalf("error %q does not say the platform refused the create", msg)
				}
				return
			}
			diags, imported := r.Import(ids[0])
			harness.NoErrors(t, "import "+ids[0], diags)
			local, remote, ok := p.ConnectionAddresses(customer, w.Cloudspace, w.Other)
			if !ok {
				t.Fatal("the connection is gone after the import")
			}
			gotLocal := imported.GetAttr("local_cloudspace_ip").AsString()
			gotRemote := imported.GetAttr("remote_cloudspace_ip").AsString()
			if gotLocal != local || gotRemote != remote {
				t.Fatalf("the error %q\nnames import %q, which states addresses %s and %s for a connection made with %s and %s",
					msg, ids[0], gotLocal, gotRemote, local, remote)
			}
		})
	}
}
