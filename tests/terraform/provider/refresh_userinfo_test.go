package provider

import (
	"strings"
	"testing"
	"time"

	"e2e/fake"
)

// A refresh URL whose password holds "/" reads, up to that "/", as a host and a port: the URL
// parses, and the renewal goes to that host and fails. Neither the diagnostic nor the
// provider's output holds any part of the user information, whatever of it the URL's parse
// took for its host, its port, its path or its query. Each case takes the renewal's minute of
// retries.
func TestARefreshURLsPasswordTakenForItsPathIsNeverShown(t *testing.T) {
	p := fake.Start(t)
	for _, c := range []struct {
		userinfo string
		parts    []string
	}{
		{"alice:7351/Zq9x@PW", []string{"7351/", "Zq9x", "@PW"}},
		{"alice:7351/Zq9x?PW", []string{"7351/", "Zq9x", "?PW"}},
	} {
		t.Run(c.userinfo, func(t *testing.T) {
			old := p.IssueToken(time.Now().Add(time.Hour)) // renewed when the provider is configured
			url := "https://" + c.userinfo + "@" + fake.DefaultIdentityHost + fake.RefreshPath
			prov := start(t, p, "JWT_REFRESH_URL="+url)
			got := configure(t, prov, block{jwt: &old})
			if len(got) == 0 {
				t.Fatalf("configure succeeded through %s", url)
			}
			for _, part := range c.parts {
				if text := strings.Join(got, "\n"); strings.Contains(text, part) {
					t.Errorf("diagnostics %q hold %q of the refresh URL's user information", got, part)
				}
				for _, l := range prov.StderrLines() {
					if strings.Contains(l, part) {
						t.Errorf("provider output holds %q: %s", part, l)
					}
				}
			}
		})
	}
}
