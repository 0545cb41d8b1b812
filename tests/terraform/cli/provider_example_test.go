//go:build terraformcli

package cli

import (
	"os"
	"path/filepath"
	"strings"
	"testing"
)

// The provider block a user copies from the provider's page, as the file it comes from: it
// validates as it stands, and with the token given through the variable it declares (never
// written to a file), a plan configures the provider and reads from the platform with that
// token.
func TestProviderExample(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	example, err := os.ReadFile(filepath.Join("..", "..", "..", "examples", "provider", "provider.tf"))
	if err != nil {
		t.Fatal(err)
	}
	w := newWorkdir(t, p, "", nil, "")
	w.WriteFile("provider.tf", string(example))
	w.env = append(w.env, "TF_VAR_drelm_jwt="+p.Token())
	w.Steps([]Step{
		{Name: "validate", Args: []string{"validate"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				if !strings.Contains(r.Stdout, "Success! The configuration is valid") {
					t.Errorf("validate says: %s", r.Stdout)
				}
			}},
		{Name: "a read through the example's provider",
			Before: func(w *Workdir) {
				w.WriteFile("read.tf", `data "try-ostwyn-cloud_images" "all" {
  customer_id = "`+vars["customer_id"].(string)+`"
  location    = "`+vars["location"].(string)+`"
}
`)
				p.ResetCalls()
			},
			Args: []string{"plan", "-detailed-exitcode"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				if len(p.Calls("listCustomerImages")) == 0 {
					t.Errorf("the plan read no images: %v", p.Ops())
				}
				p.AssertAuthorized(t)
			}},
	})
}
