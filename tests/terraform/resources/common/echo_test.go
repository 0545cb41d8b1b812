package common

import (
	"encoding/json"
	"net/url"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

// A platform that refuses a request often says what it refused: the value of a parameter, the
// query, the request's line. The machine's user data holds a root password; whichever way the
// refusal echoes it, neither the diagnostic nor the provider's log holds any part of it, and
// the diagnostic still gives the status.
func TestARefusalEchoingTheRequestShowsNoValueOfIt(t *testing.T) {
	const password = "S3cr3t-Hunter2-Zq9"
	userdata := "#cloud-config\nchpasswd:\n  list: |\n    root:" + password + "\n  expire: False\n"
	quoted, _ := json.Marshal(userdata)
	query := url.Values{"name": {"web"}, "user_data": {userdata}}.Encode()
	for _, c := range []struct {
		name        string
		body        string
		contentType string
	}{
		{"the parameter as a member", `{"message":"invalid user data","user_data":` + string(quoted) + `}`, ""},
		{"the parameter inside a message", `{"message":` + strings.TrimSuffix(string(quoted), `"`) + ` is no valid cloud-config"}`, ""},
		{"the query in a text", "400 Bad Request: POST /api/1/vms?" + query, "text/plain"},
		{"the query in a member", `{"request":"POST /api/1/vms?` + query + `"}`, ""},
	} {
		t.Run(c.name, func(t *testing.T) {
			w := start(t, harness.Options{})
			r := w.Resource("machine")
			cfg := answerIdentified[0].config(w, r)
			m := cfg.AsValueMap()
			m["userdata"] = cty.StringVal(userdata)
			cfg = cty.ObjectVal(m)
			w.Platform.Inject(fake.Fault{Op: "createVirtualMachine", Status: 400, Body: c.body, ContentType: c.contentType})
			diags, _ := r.Change(r.Null(), cfg)
			got := harness.OneError(t, "apply", diags)
			if calls := w.Platform.Calls("createVirtualMachine"); len(calls) != 1 {
				t.Fatalf("%d creates, want 1", len(calls))
			}
			for _, part := range []string{password, "chpasswd", "cloud-config"} {
				if strings.Contains(got, part) {
					t.Errorf("the diagnostic holds %q of the user data: %s", part, got)
				}
				w.NoLogHolds(part)
			}
			if !strings.Contains(got, "400") {
				t.Errorf("error %q, want it to give the status", got)
			}
		})
	}
}
