package common

import (
	"strings"
	"testing"

	"e2e/harness"
)

// A proxy whose password holds "/" or "@" unescaped is read by libcurl as another address: the
// part before the "/" becomes a host and a port, and libcurl names that host when it cannot
// reach it. The call fails naming the create, and neither the diagnostic nor the provider's
// output holds any part of the user information, the user name included.
func TestAPartOfAProxysUserInformationTakenForItsHostIsNeverShown(t *testing.T) {
	for _, c := range []struct {
		proxy string
		parts []string
	}{
		{"http://alice:S3cret@Zq9x.invalid/PW@127.0.0.1:9", []string{"alice", "S3cret", "Zq9x", "PW@"}},
		{"http://alice:2024/Zq9x@127.0.0.1:9", []string{"alice", "2024", "Zq9x"}},
		{"alice:S3cret@Zq9x.invalid/PW@127.0.0.1:9", []string{"alice", "S3cret", "Zq9x", "PW@"}},
	} {
		t.Run(c.proxy, func(t *testing.T) {
			w := start(t, harness.Options{Env: []string{"HTTPS_PROXY=" + c.proxy, "https_proxy=" + c.proxy}})
			r := w.Resource("machine")
			diags, _ := r.Change(r.Null(), answerIdentified[0].config(w, r))
			got := harness.OneError(t, "apply", diags)
			for _, part := range c.parts {
				if strings.Contains(got, part) {
					t.Errorf("error %q holds %q of the proxy's user information", got, part)
				}
				w.NoLogHolds(part)
			}
			if !strings.Contains(got, "createVirtualMachine") {
				t.Errorf("error %q, want it to name the operation", got)
			}
		})
	}
}
