// Package provider tests the provider's configuration end to end: the built binary started as
// Terraform starts it, configured from a block or the environment, renewing its token against
// the fake platform's refresh endpoint.
package provider

import (
	"context"
	"fmt"
	"reflect"
	"regexp"
	"sort"
	"strings"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

const (
	envJWT     = "TF_PROVIDER_TRY-OSTWYN-CLOUD_API_JWT"
	envTimeout = "TF_PROVIDER_TRY-OSTWYN-CLOUD_API_TIMEOUT"
)

var configType = cty.Object(map[string]cty.Type{"client_jwt": cty.String, "client_api_timeout": cty.Number})

// block is a provider block; nil fields are left out. timeoutText, when given, is the timeout
// as written in the block, in any notation Terraform reads.
type block struct {
	jwt         *string
	timeout     *int64
	timeoutText string
}

func str(s string) *string { return &s }
func num(n int64) *int64   { return &n }

func (b block) value() cty.Value {
	jwt, timeout := cty.NullVal(cty.String), cty.NullVal(cty.Number)
	if b.jwt != nil {
		jwt = cty.StringVal(*b.jwt)
	}
	if b.timeout != nil {
		timeout = cty.NumberIntVal(*b.timeout)
	}
	if b.timeoutText != "" {
		timeout = cty.MustParseNumberVal(b.timeoutText)
	}
	return cty.ObjectVal(map[string]cty.Value{"client_jwt": jwt, "client_api_timeout": timeout})
}

// start runs the provider against the platform with extra environment, debug logging on.
// The test process's own variables win over the ones handed to the plugin client, so they are
// set here too (an empty value counts as unset).
func start(t *testing.T, p *fake.Platform, env ...string) *harness.Provider {
	t.Helper()
	all := append(append(p.Env(), "TF_LOG=debug", "TF_LOG_PROVIDER=", "SSL_CERT_DIR="), env...)
	for _, kv := range all {
		k, v, _ := strings.Cut(kv, "=")
		t.Setenv(k, v)
	}
	return harness.Start(t, harness.ProviderBinary(t), all)
}

// configure runs Terraform's sequence (validate the block, then configure) and returns every
// error as "summary: detail" (the summary alone when there is no detail).
func configure(t *testing.T, prov *harness.Provider, b block) []string {
	t.Helper()
	ctx, cancel := context.WithTimeout(context.Background(), 90*time.Second)
	defer cancel()
	cfg := harness.Msgpack(t, b.value(), configType)
	var summaries []string
	collect := func(diags []*tfplugin5.Diagnostic) {
		for _, d := range diags {
			if d.Severity == tfplugin5.Diagnostic_ERROR {
				summaries = append(summaries, strings.TrimSuffix(d.Summary+": "+d.Detail, ": "))
			}
		}
	}
	prep, err := prov.PrepareProviderConfig(ctx, &tfplugin5.PrepareProviderConfig_Request{Config: cfg})
	if err != nil {
		t.Fatalf("PrepareProviderConfig: %v", err)
	}
	collect(prep.Diagnostics)
	if len(summaries) > 0 {
		return summaries
	}
	resp, err := prov.Configure(ctx, &tfplugin5.Configure_Request{TerraformVersion: "1.5.7", Config: cfg})
	if err != nil {
		t.Fatalf("Configure: %v", err)
	}
	collect(resp.Diagnostics)
	return summaries
}

var configLine = regexp.MustCompile(`^providerConfigure: client_jwt=<redacted, set=(true|false) len=(\d+)> client_api_timeout=(-?\d+)$`)

// configured waits for the redacted configuration line and returns (set, len, timeout).
func configured(t *testing.T, prov *harness.Provider) (string, string, string) {
	t.Helper()
	r, ok := prov.WaitLog(60*time.Second, func(r harness.LogRecord) bool { return configLine.MatchString(r.Message) })
	if !ok {
		t.Fatalf("no configuration line in %q", prov.StderrLines())
	}
	if r.Level != "debug" {
		t.Errorf("configuration line at level %q, want debug", r.Level)
	}
	m := configLine.FindStringSubmatch(r.Message)
	return m[1], m[2], m[3]
}

// noToken fails when any output of the provider holds one of the tokens.
func noToken(t *testing.T, prov *harness.Provider, tokens ...string) {
	t.Helper()
	for _, line := range prov.StderrLines() {
		for _, tok := range tokens {
			if strings.Contains(line, tok) {
				t.Errorf("token text in provider output: %q", line)
			}
		}
	}
}

// servedSchema is the schema a provider started against the fake platform serves.
func servedSchema(t *testing.T) *tfplugin5.GetProviderSchema_Response {
	t.Helper()
	p := fake.Start(t)
	prov := start(t, p)
	s, err := prov.GetSchema(context.Background(), &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatal(err)
	}
	return s
}

func TestSchema(t *testing.T) {
	s := servedSchema(t)
	attrs := map[string]*tfplugin5.Schema_Attribute{}
	for _, a := range s.Provider.Block.Attributes {
		attrs[a.Name] = a
	}
	if len(attrs) != 2 {
		t.Errorf("provider attributes: %v", attrs)
	}
	for name, want := range map[string]struct{ typ, desc string }{
		"client_jwt":         {`"string"`, "Client JWT"},
		"client_api_timeout": {`"number"`, "Client Request Timeout"},
	} {
		a := attrs[name]
		if a == nil {
			t.Errorf("no attribute %s", name)
			continue
		}
		if string(a.Type) != want.typ || a.Description != want.desc || a.Computed || a.Sensitive {
			t.Errorf("%s: type %s description %q computed %v sensitive %v", name, a.Type, a.Description, a.Computed, a.Sensitive)
		}
	}
	// Every type under the prefix; which types there are is the definition's
	// (TestSchemaServesEveryDefinedType).
	for kind, got := range map[string]map[string]*tfplugin5.Schema{"resource type": s.ResourceSchemas, "data source": s.DataSourceSchemas} {
		if len(got) == 0 {
			t.Errorf("no %s served", kind)
		}
		for name := range got {
			if short := strings.TrimPrefix(name, harness.ResourcePrefix); short == name || short == "" {
				t.Errorf("%s %s is not registered under %s", kind, name, harness.ResourcePrefix)
			}
		}
	}
}

// The schema serves exactly the resource types and data sources the provider defines.
func TestSchemaServesEveryDefinedType(t *testing.T) {
	s := servedSchema(t)
	defined := harness.ProviderTypes(t)
	var resources []string
	for short := range defined.Resources {
		resources = append(resources, short)
	}
	for _, c := range []struct {
		kind    string
		got     map[string]*tfplugin5.Schema
		defined []string
	}{{"resource types", s.ResourceSchemas, resources}, {"data sources", s.DataSourceSchemas, defined.DataSources}} {
		var served []string
		for name := range c.got {
			served = append(served, name)
		}
		var want []string
		for _, short := range c.defined {
			want = append(want, harness.ResourcePrefix+short)
		}
		sort.Strings(served)
		sort.Strings(want)
		if !reflect.DeepEqual(served, want) {
			t.Errorf("%s served %q, defined %q", c.kind, served, want)
		}
	}
}

func TestSettingsFromBlockAndEnvironment(t *testing.T) {
	p := fake.Start(t)
	tok := p.Token()
	cases := []struct {
		name         string
		env          []string
		block        block
		wantSet      string
		wantTimeout  string
		wantSummary  string
		wantTokenLen int
	}{
		{name: "block only", block: block{jwt: &tok}, wantSet: "true", wantTimeout: "120"},
		{name: "timeout from the environment", env: []string{envTimeout + "=30"}, block: block{jwt: &tok},
			wantSet: "true", wantTimeout: "30"},
		{name: "empty timeout variable", env: []string{envTimeout + "="}, block: block{jwt: &tok},
			wantSet: "true", wantTimeout: "120"},
		{name: "block timeout wins", env: []string{envTimeout + "=30"}, block: block{jwt: &tok, timeout: num(45)},
			wantSet: "true", wantTimeout: "45"},
		{name: "zero timeout accepted", block: block{jwt: &tok, timeout: num(0)}, wantSet: "true", wantTimeout: "0"},
		{name: "token from the environment", env: []string{envJWT + "=" + tok}, wantSet: "true", wantTimeout: "120"},
		{name: "block token wins", env: []string{envJWT + "=not-a-token"}, block: block{jwt: &tok},
			wantSet: "true", wantTimeout: "120"},
		{name: "no token anywhere", env: []string{envJWT + "="},
			wantSummary: `Missing required argument: The argument "client_jwt" is required, but no definition was found.`},
		// A fraction was cut off in silence: 2.5 became a timeout of 2 s.
		{name: "fractional timeout", block: block{jwt: &tok, timeoutText: "2.5"},
			wantSummary: `Invalid integer value: "client_api_timeout" must be a whole number, got 2.5.`},
		{name: "timeout past 64 bits", block: block{jwt: &tok, timeoutText: "18446744073709551617"},
			wantSummary: `Invalid integer value: "client_api_timeout" must be a whole number from -9223372036854775808 to 9223372036854775807, got 18446744073709551617.`},
		{name: "timeout with an exponent", block: block{jwt: &tok, timeoutText: "3e1"}, wantSet: "true", wantTimeout: "30"},
		// Read as the same number in the block reads, the default named as such.
		{name: "fractional timeout from the environment", env: []string{envTimeout + "=2.5"}, block: block{jwt: &tok},
			wantSummary: `Invalid integer value: default of "client_api_timeout" must be a whole number, got 2.5.`},
		{name: "timeout past 64 bits from the environment", env: []string{envTimeout + "=99999999999999999999"}, block: block{jwt: &tok},
			wantSummary: `Invalid integer value: default of "client_api_timeout" must be a whole number from -9223372036854775808 to 9223372036854775807, got 99999999999999999999.`},
		{name: "timeout from the environment that is no number", env: []string{envTimeout + "=soon"}, block: block{jwt: &tok},
			wantSummary: `default of "client_api_timeout": a number is required, got a text that is no number`},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			prov := start(t, p, c.env...)
			got := configure(t, prov, c.block)
			if c.wantSummary != "" {
				if len(got) != 1 || got[0] != c.wantSummary {
					t.Fatalf("diagnostics %q, want %q", got, c.wantSummary)
				}
				return
			}
			if len(got) != 0 {
				t.Fatalf("configure: %q", got)
			}
			set, n, timeout := configured(t, prov)
			if set != c.wantSet || n != fmt.Sprint(len(tok)) || timeout != c.wantTimeout {
				t.Errorf("configured set=%s len=%s timeout=%s, want set=%s len=%d timeout=%s",
					set, n, timeout, c.wantSet, len(tok), c.wantTimeout)
			}
			noToken(t, prov, tok)
		})
	}
	// A token valid for 30 days is used as it is: nothing asked the refresh endpoint.
	if r := p.Refreshes(); len(r) != 0 {
		t.Errorf("%d refresh requests for a long-lived token", len(r))
	}
}

func TestConfigurationErrors(t *testing.T) {
	p := fake.Start(t)
	noExp := "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0.c2ln" // {"alg":"HS256"} {"sub":"x"}
	cases := []struct {
		name, jwt string
		env       []string
		want      string
	}{
		{"empty token", "", nil,
			"invalid JWT: failed to parse JWT (unverified): token is malformed: token contains an invalid number of segments"},
		{"not a token", "abc.def", nil,
			"invalid JWT: failed to parse JWT (unverified): token is malformed: token contains an invalid number of segments"},
		{"no exp claim", noExp, nil,
			"cannot create JWT refresher: failed to get expiry date of current JWT: invalid JWT: invalid exp claim"},
		{"relative refresh URL", p.Token(), []string{"JWT_REFRESH_URL=refresh/here"},
			`cannot create JWT refresher: failed to parse JWT refresh URL refresh/here: parse "refresh/here": invalid URI for request`},
		{"refresh URL with a password", p.Token(), []string{"JWT_REFRESH_URL=https://alice:S3cretPW@[::1/x"},
			`cannot create JWT refresher: failed to parse JWT refresh URL https://********@[::1/x: parse "https://********@[::1/x": missing ']' in host`},
		{"refresh URL with a password holding / and ?", p.Token(), []string{"JWT_REFRESH_URL=https://alice:S3c?ret/PW@[::1/x?k=v"},
			`cannot create JWT refresher: failed to parse JWT refresh URL https://********@[::1/x?k=********: parse "https://********@[::1/x?k=********": invalid port "********" after host`},
		{"memory budget that is no number", p.Token(), []string{"DRELM_MEMORY_LIMIT_MIB=lots"},
			`DRELM_MEMORY_LIMIT_MIB: want a whole number of MiB from 64 to 1048576, got "lots"`},
		{"memory budget below the least", p.Token(), []string{"DRELM_MEMORY_LIMIT_MIB=63"},
			`DRELM_MEMORY_LIMIT_MIB: want a whole number of MiB from 64 to 1048576, got "63"`},
		{"memory budget past the most", p.Token(), []string{"DRELM_MEMORY_LIMIT_MIB=1048577"},
			`DRELM_MEMORY_LIMIT_MIB: want a whole number of MiB from 64 to 1048576, got "1048577"`},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			prov := start(t, p, c.env...)
			got := configure(t, prov, block{jwt: str(c.jwt)})
			if len(got) != 1 || got[0] != c.want {
				t.Errorf("diagnostics %q, want %q", got, c.want)
			}
			if c.jwt != "" {
				noToken(t, prov, c.jwt)
			}
		})
	}
}

func TestRenewalAtConfiguration(t *testing.T) {
	p := fake.Start(t)
	old := p.IssueToken(time.Now().Add(time.Hour))
	prov := start(t, p)
	if got := configure(t, prov, block{jwt: &old}); len(got) != 0 {
		t.Fatalf("configure: %q", got)
	}
	refreshes := p.Refreshes()
	if len(refreshes) != 1 {
		t.Fatalf("%d refresh requests, want 1", len(refreshes))
	}
	r := refreshes[0]
	if r.Method != "GET" || r.Path != fake.RefreshPath || r.Header.Get("Authorization") != "Bearer "+old || r.Status != 200 {
		t.Errorf("refresh request %s %s status %d authorization %q", r.Method, r.Path, r.Status, r.Header.Get("Authorization"))
	}
	if p.Token() == old {
		t.Errorf("the platform issued no new token")
	}
	// The refresher's own plain lines reach the original standard error at debug level.
	var sawRefresh bool
	for _, l := range prov.StderrLines() {
		sawRefresh = sawRefresh || (strings.HasPrefix(l, "[DEBUG] JWT expires at ") && strings.HasSuffix(l, " - trying to refresh"))
	}
	if !sawRefresh {
		t.Errorf("no refresher line in %q", prov.StderrLines())
	}
	noToken(t, prov, old, p.Token())
}

func TestRefusedRenewalFailsAfterTheRetryPeriod(t *testing.T) {
	if testing.Short() {
		t.Skip("takes the whole 60 s retry period")
	}
	p := fake.Start(t)
	old := p.IssueToken(time.Now().Add(time.Hour))
	p.RefuseToken(old)
	prov := start(t, p)
	began := time.Now()
	got := configure(t, prov, block{jwt: &old})
	want := "cannot create JWT refresher: failed to refresh JWT, got status 401"
	if len(got) != 1 || got[0] != want {
		t.Errorf("diagnostics %q, want %q", got, want)
	}
	if took := time.Since(began); took < 59*time.Second || took > 75*time.Second {
		t.Errorf("gave up after %v, want about 60s", took)
	}
	if n := len(p.Refreshes()); n < 50 || n > 62 {
		t.Errorf("%d tries, want about one a second", n)
	}
}
