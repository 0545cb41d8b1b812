//go:build terraformcli

package cli

import (
	"os"
	"strings"
	"testing"
	"time"

	"e2e/fake"
)

// The debug dump as the provider's page tells a user to read it: with SWAGGER_DEBUG set, each
// request and answer reaches Terraform's own log as a warning about the provider's standard
// error, the token masked in the Authorization header; the token renewal is not in it.
func TestTheDebugDumpIsWhereThePageSays(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	p.IssueToken(time.Now().Add(time.Hour)) // renewed when the provider is configured
	w := newWorkdir(t, p, "init", vars, "")
	w.env = append(w.env, "SWAGGER_DEBUG=1")
	r := w.Terraform(2, "plan", "-detailed-exitcode")
	b, err := os.ReadFile(r.LogPath)
	if err != nil {
		t.Fatal(err)
	}
	log := string(b)
	const head = "[WARN]  unexpected data:\n  registry.terraform.io/drelm/try-ostwyn-cloud:stderr=\n"
	var dump strings.Builder // every such record's text, up to the next record's time stamp
	for rest := log; ; {
		i := strings.Index(rest, head)
		if i < 0 {
			break
		}
		rest = rest[i+len(head):]
		end := strings.Index(rest, "\n20")
		if end < 0 {
			end = len(rest)
		}
		dump.WriteString(rest[:end+1])
	}
	if dump.Len() == 0 {
		t.Fatalf("the log holds no %q record", head)
	}
	for _, want := range []string{
		"  | GET /api/1/customers/" + vars["customer_id"].(string) + "/locations/" + location + "/vm-images HTTP/1.1\\r\n",
		"  | Authorization: ********", // the record ends there: Terraform trims it
		"  | HTTP/1.1 200 OK\\r\n",
	} {
		if !strings.Contains(dump.String(), want) {
			t.Errorf("the dump records lack %q:\n%s", want, dump.String())
		}
	}
	if len(p.Refreshes()) == 0 {
		t.Errorf("the provider renewed no token: %v", p.Ops())
	}
	if strings.Contains(dump.String(), fake.RefreshPath) {
		t.Errorf("the token renewal is in the dump:\n%s", dump.String())
	}
}
