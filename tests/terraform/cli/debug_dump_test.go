//go:build terraformcli

package cli

import (
	"fmt"
	"os"
	"regexp"
	"sort"
	"strings"
	"testing"
	"time"

	"e2e/fake"
)

var (
	dumpRequestLine = regexp.MustCompile(`^([A-Z]+) (\S+) HTTP/1\.1$`)
	dumpStatusLine  = regexp.MustCompile(`^HTTP/1\.1 [0-9]{3} `)
)

// The debug dump as the provider's page tells a user to read it: with SWAGGER_DEBUG set, each
// request and answer reaches Terraform's own log as warnings about the provider's standard
// error, the token masked in the Authorization header; the token renewal is not in it. The plan
// reads eight data sources at once, their answers ending together just before Terraform ends
// the provider: every request the platform served has its record and every answer its status
// line, none cut short by Terraform's bound on a record.
func TestTheDebugDumpIsWhereThePageSays(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	p.IssueToken(time.Now().Add(time.Hour)) // renewed when the provider is configured
	w := newWorkdir(t, p, "debug_dump", vars, "")
	w.env = append(w.env, "SWAGGER_DEBUG=1")
	r := w.Terraform(0, "plan", "-detailed-exitcode")
	b, err := os.ReadFile(r.LogPath)
	if err != nil {
		t.Fatal(err)
	}
	records := dumpRecords(string(b))
	if len(records) == 0 {
		t.Fatalf("the log holds no %q record", dumpHead)
	}
	var requests, want []string
	statuses := 0
	for _, rec := range records {
		if strings.HasSuffix(rec, "...") {
			t.Errorf("Terraform cut a record short:\n%s", rec)
		}
		for _, l := range strings.Split(rec, "\n") {
			l = strings.TrimSuffix(strings.TrimPrefix(l, "  | "), `\r`)
			if m := dumpRequestLine.FindStringSubmatch(l); m != nil {
				requests = append(requests, m[1]+" "+m[2])
			}
			if dumpStatusLine.MatchString(l) {
				statuses++
			}
			if strings.HasPrefix(l, "Authorization:") && l != "Authorization: ********" {
				t.Errorf("the Authorization header is not masked: %q", l)
			}
		}
	}
	calls := p.Calls()
	for _, c := range calls {
		target := c.Path
		if c.RawQuery != "" {
			target += "?" + c.RawQuery
		}
		want = append(want, c.Method+" "+target)
	}
	sort.Strings(requests)
	sort.Strings(want)
	if len(calls) < 8 {
		t.Errorf("the plan made %d calls, want one per data source: %v", len(calls), p.Ops())
	}
	if fmt.Sprint(requests) != fmt.Sprint(want) {
		t.Errorf("the dump's requests\n  %s\nwant those the platform served\n  %s",
			strings.Join(requests, "\n  "), strings.Join(want, "\n  "))
	}
	if statuses != len(calls) {
		t.Errorf("the dump holds %d answers' status lines, want %d (one per call)", statuses, len(calls))
	}
	if len(p.Refreshes()) == 0 {
		t.Errorf("the provider renewed no token: %v", p.Ops())
	}
	for _, rec := range records {
		if strings.Contains(rec, fake.RefreshPath) {
			t.Errorf("the token renewal is in the dump:\n%s", rec)
		}
	}
	t.Logf("%d calls, %d records of the dump", len(calls), len(records))
	if t.Failed() {
		t.Logf("the dump's records:\n%s", strings.Join(records, "\n"))
	}
}

const dumpHead = "[WARN]  unexpected data:\n  registry.terraform.io/drelm/try-ostwyn-cloud:stderr=\n"

// dumpRecords is the text of every record Terraform's log holds of the provider's standard
// error, each up to the next record's time stamp.
func dumpRecords(log string) []string {
	var out []string
	for rest := log; ; {
		i := strings.Index(rest, dumpHead)
		if i < 0 {
			return out
		}
		rest = rest[i+len(dumpHead):]
		end := strings.Index(rest, "\n20")
		if end < 0 {
			end = len(rest)
		}
		out = append(out, strings.TrimSuffix(rest[:end], "\n"))
	}
}
