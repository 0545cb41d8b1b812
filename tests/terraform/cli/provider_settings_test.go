//go:build terraformcli

package cli

import (
	"bytes"
	"encoding/json"
	"net/http"
	"os"
	"path/filepath"
	"strings"
	"testing"
	"time"

	"e2e/fake"
)

// Terraform configures the provider during a plan even when a setting depends on a resource not
// applied yet. Without a token known then the plan stops at the provider block, saying so and
// how to go on, and nothing reaches the platform; a timeout not known yet is the default, and
// the data source is read with it.
func TestSettingsUnknownAtPlan(t *testing.T) {
	t.Parallel()
	t.Run("client_jwt", func(t *testing.T) {
		t.Parallel()
		p, vars := platform(t)
		w := newWorkdir(t, p, "unknown_jwt", vars, "")
		errs := errorDiags(t, w.Terraform(1, "plan", "-json").Stdout)
		want := "client_jwt is not known until apply, and the provider needs its token to plan: give " +
			"client_jwt a value known at plan, or leave it out and set TF_PROVIDER_TRY-OSTWYN-CLOUD_API_JWT, " +
			"or apply what it depends on first (terraform apply -target=...)"
		if len(errs) != 1 || errs[0].Summary != want || errs[0].Detail != "" {
			t.Fatalf("plan errors %+v\nwant one: %q", errs, want)
		}
		noPlatformCalls(t, w)
		// Once the token's resource is applied, the token is known and the rest plans.
		w.Terraform(0, "apply", "-auto-approve", "-target=terraform_data.suffix")
		w.Terraform(0, "plan")
	})
	t.Run("client_api_timeout", func(t *testing.T) {
		t.Parallel()
		p, vars := platform(t)
		w := newWorkdir(t, p, "unknown_timeout", vars, "")
		w.Terraform(2, "plan", "-detailed-exitcode")
		calls := p.Calls("listCustomerLocations")
		if len(calls) != 1 || calls[0].Status != http.StatusOK {
			t.Fatalf("the data source's reads at plan: %v", calls)
		}
		w.Terraform(0, "apply", "-auto-approve")
		if out := w.Terraform(0, "output", "-json", "locations").Stdout; !strings.Contains(out, location) {
			t.Errorf("output locations = %s", out)
		}
	})
}

// A state whose values have other JSON types than the schema gives them (a bool or a number as
// text, a text as a number) reads as Terraform's own decoding of state reads it: the plan over
// it changes nothing.
func TestStateOfOtherTypesPlansNoChange(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "retyped_state", vars, "")
	w.Terraform(0, "apply", "-auto-approve")
	retype := map[string]func(any) any{
		"act_as_default_gateway": func(v any) any { return jsonText(t, v) },          // false -> "false"
		"locked":                 func(v any) any { return jsonText(t, v) },          // false -> "false"
		"memory":                 func(v any) any { return jsonText(t, v) },          // 2048 -> "2048"
		"description":            func(v any) any { return json.Number(v.(string)) }, // "2048" -> 2048
	}
	path := filepath.Join(w.Dir, "terraform.tfstate")
	b, err := os.ReadFile(path)
	if err != nil {
		t.Fatal(err)
	}
	var st map[string]any
	dec := json.NewDecoder(bytes.NewReader(b))
	dec.UseNumber()
	if err := dec.Decode(&st); err != nil {
		t.Fatal(err)
	}
	n := 0
	for _, r := range st["resources"].([]any) {
		res := r.(map[string]any)
		if res["type"] != rpfx+"machine" {
			continue
		}
		for _, in := range res["instances"].([]any) {
			attrs := in.(map[string]any)["attributes"].(map[string]any)
			for k, f := range retype {
				attrs[k] = f(attrs[k])
				n++
			}
		}
	}
	if n != len(retype) {
		t.Fatalf("retyped %d values, want %d", n, len(retype))
	}
	out, err := json.MarshalIndent(st, "", "  ")
	if err != nil {
		t.Fatal(err)
	}
	w.WriteFile("terraform.tfstate", string(out))
	w.Terraform(0, "plan", "-detailed-exitcode")
}

// jsonText is v's JSON text as a string value: false becomes "false", 2048 "2048".
func jsonText(t *testing.T, v any) any {
	b, err := json.Marshal(v)
	if err != nil {
		t.Fatal(err)
	}
	return string(b)
}

// A token read from a file keeps the file's last line break, which no request header can carry:
// configuration refuses it naming client_jwt, before anything reaches the platform, and
// trimspace() is the way on.
func TestTokenFileWithItsLineBreakRefusedAtConfiguration(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "token_file", vars, "")
	w.WriteFile("token", p.Token()+"\n")
	errs := errorDiags(t, w.Terraform(1, "plan", "-json").Stdout)
	want := "client_jwt cannot be sent as a bearer token: it ends in a line break (LF), which a " +
		"request header cannot carry; remove it, for a token read from a file with trimspace(file(...))"
	if len(errs) != 1 || errs[0].Summary != want {
		t.Fatalf("plan errors %+v\nwant one: %q", errs, want)
	}
	noPlatformCalls(t, w)
	w.WriteFile("main.tf", strings.Replace(w.ReadFile("main.tf"), `file("${path.module}/token")`,
		`trimspace(file("${path.module}/token"))`, 1))
	w.Terraform(0, "plan")
}

// A refresh endpoint that hands out tokens living 5 seconds: each is renewed before a request
// would carry it expired, so an apply of half a minute gets no 401, while the platform refuses
// every expired token.
func TestShortLivedTokensRenewedBeforeRequests(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	p.Set(func(s *fake.Settings) {
		s.TokenLifetime = 5 * time.Second
		s.DeployReads = 15 // about 30 s of reads 2 s apart
	})
	// Due for renewal at once, so that each configuration renews it into a 5-second one.
	p.IssueToken(time.Now().Add(time.Hour))
	w := newWorkdir(t, p, "short_tokens", vars, "")
	start := time.Now()
	w.Terraform(0, "apply", "-auto-approve")
	took := time.Since(start)
	for _, c := range p.AllCalls() {
		if c.Status == http.StatusUnauthorized {
			t.Errorf("refused: %s", c)
		}
	}
	if took < 30*time.Second {
		t.Errorf("the apply took %v: the tokens it used did not have to expire", took)
	}
	if n := len(p.Refreshes()); n < int(took/(5*time.Second)) {
		t.Errorf("%d renewals in %v of 5-second tokens", n, took)
	}
}
