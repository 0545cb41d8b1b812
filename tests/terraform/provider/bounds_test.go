package provider

import (
	"bytes"
	"context"
	"crypto/ed25519"
	"crypto/rand"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/pem"
	"fmt"
	"math/big"
	"os"
	"path/filepath"
	"runtime"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

// A token no request header can carry is refused where it comes in, in one error that says
// where it came from and never quotes it: configured (in the block or the environment) or
// handed out by the refresh endpoint, which is asked once. The provider holds no more of a
// renewed one than a header could carry.
func TestTokenTooLongToSend(t *testing.T) {
	p := fake.Start(t)
	const bound = 16384
	// A token as the platform's are, made longer in its signature; valid for days, so that no
	// renewal is due.
	long := func(n int) string {
		tok := p.IssueToken(time.Now().Add(72 * time.Hour))
		return tok + strings.Repeat("s", n-len(tok))
	}
	configured := func(n int) string {
		return fmt.Sprintf("client_jwt cannot be sent as a bearer token: it is %d bytes long, and a request "+
			"header carries at most %d (the setting comes from the provider block or %s)", n, bound, envJWT)
	}
	renewed := fmt.Sprintf("cannot create JWT refresher: the JWT refresh endpoint %q handed out a token of "+
		"more than %d bytes, which a request header cannot carry", p.RefreshURL, bound)
	cases := []struct {
		name     string
		block    string // the configured token; empty: from the environment
		env      string
		answer   string // the refresh endpoint's answer; empty: a token as it issues them
		want     string
		refresh  int   // requests to the refresh endpoint
		rssBound int64 // how much the provider's peak memory may grow past its start; 0: unchecked
	}{
		{name: "one byte too long in the block", block: long(bound + 1), want: configured(bound + 1)},
		{name: "one byte too long in the environment", env: long(bound + 1), want: configured(bound + 1)},
		{name: "10 MB in the block", block: long(10_000_000), want: configured(10_000_000)},
		{name: "the longest sent", block: long(bound)},
		{name: "renewed at 29 MB", block: p.IssueToken(time.Now().Add(time.Hour)),
			answer: long(29_000_000), want: renewed, refresh: 1, rssBound: 100 << 20},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			var env []string
			if c.env != "" {
				env = append(env, envJWT+"="+c.env)
			}
			if c.answer != "" {
				p.Inject(fake.Fault{Op: fake.RefreshOp, Status: 200, Body: c.answer, ContentType: "text/plain"})
				defer p.Disarm()
			}
			before := len(p.Refreshes())
			prov := start(t, p, env...)
			startRSS := prov.RSS(t)
			b := block{}
			if c.block != "" {
				b.jwt = str(c.block)
			}
			got := configure(t, prov, b)
			if c.want == "" && len(got) != 0 {
				t.Fatalf("configure: %q", got)
			}
			if c.want != "" && (len(got) != 1 || got[0] != c.want) {
				t.Errorf("diagnostics %q, want [%q]", got, c.want)
			}
			if n := len(p.Refreshes()) - before; n != c.refresh {
				t.Errorf("%d refresh requests, want %d", n, c.refresh)
			}
			if grown := prov.PeakRSS(t) - startRSS; c.rssBound != 0 && grown > c.rssBound {
				t.Errorf("peak memory %d MiB past the start, want at most %d MiB", grown>>20, c.rssBound>>20)
			}
			// The signature's run of s, 64 long, is in no token but these.
			noToken(t, prov, strings.Repeat("s", 64))
		})
	}
}

// manyCertificates writes the platform's CA and n other certificates, each its own, into one
// PEM file as large as a CA bundle may be (16 MiB at most), and returns its path.
func manyCertificates(t *testing.T, caPEM []byte, n int) string {
	t.Helper()
	_, key, err := ed25519.GenerateKey(rand.Reader)
	if err != nil {
		t.Fatal(err)
	}
	notBefore := time.Now().Add(-time.Hour)
	blocks := make([][]byte, n)
	errs := make([]error, runtime.NumCPU())
	var wg sync.WaitGroup
	for w := range errs {
		wg.Add(1)
		go func(w int) {
			defer wg.Done()
			for i := w; i < n; i += len(errs) {
				tmpl := &x509.Certificate{SerialNumber: big.NewInt(int64(i + 1)), Subject: pkix.Name{CommonName: fmt.Sprint(i)},
					NotBefore: notBefore, NotAfter: notBefore.Add(48 * time.Hour)}
				der, err := x509.CreateCertificate(rand.Reader, tmpl, tmpl, key.Public(), key)
				if err != nil {
					errs[w] = err
					return
				}
				blocks[i] = pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: der})
			}
		}(w)
	}
	wg.Wait()
	for _, err := range errs {
		if err != nil {
			t.Fatal(err)
		}
	}
	all := append(append([]byte(nil), caPEM...), bytes.Join(blocks, nil)...)
	if len(all) > 16<<20 {
		t.Fatalf("the bundle holds %d bytes, past the 16 MiB a bundle may hold", len(all))
	}
	path := filepath.Join(t.TempDir(), "bundle.pem")
	if err := os.WriteFile(path, all, 0o600); err != nil {
		t.Fatal(err)
	}
	return path
}

// locationsRead is a read of the locations data source, Terraform's sequence without the
// validation.
func locationsRead(t *testing.T, prov *harness.Provider) *tfplugin5.ReadDataSource_Request {
	t.Helper()
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	s, err := prov.GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatal(err)
	}
	name := harness.ResourcePrefix + "locations"
	ty := harness.ImpliedType(s.DataSourceSchemas[name].Block)
	vals := map[string]cty.Value{}
	for attr, at := range ty.AttributeTypes() {
		vals[attr] = cty.NullVal(at)
	}
	vals["customer_id"] = cty.StringVal(fake.DefaultCustomer)
	return &tfplugin5.ReadDataSource_Request{TypeName: name, Config: harness.Msgpack(t, cty.ObjectVal(vals), ty)}
}

func diagErrors(diags []*tfplugin5.Diagnostic) []string {
	var out []string
	for _, d := range diags {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			out = append(out, d.Summary+": "+d.Detail)
		}
	}
	return out
}

// A CA bundle of 40,000 certificates is read once per process, by the token renewal at
// configuration and the reads after it together, well within the first request's timeout;
// and a Stop during the first read ends it.
func TestManyCertificatesAreReadOnce(t *testing.T) {
	if testing.Short() {
		t.Skip("makes 40,000 certificates")
	}
	p := fake.Start(t)
	const others = 40000
	bundle := manyCertificates(t, p.CAPEM, others)
	readLine := fmt.Sprintf("Read the CA certificates: %d from SSL_CERT_FILE (%d parsed)", others+1, others+1)
	reads := func(prov *harness.Provider) int {
		n := 0
		for _, r := range prov.Logs() {
			if strings.HasPrefix(r.Message, "Read the CA certificates: ") {
				n++
			}
		}
		return n
	}

	t.Run("renewed, then read", func(t *testing.T) {
		before := len(p.Refreshes())
		prov := start(t, p, "SSL_CERT_FILE="+bundle)
		old := p.IssueToken(time.Now().Add(time.Hour))
		if got := configure(t, prov, block{jwt: &old, timeout: num(60)}); len(got) != 0 {
			t.Fatalf("configure: %q", got)
		}
		if n := len(p.Refreshes()) - before; n != 1 {
			t.Errorf("%d refresh requests, want 1", n)
		}
		req := locationsRead(t, prov)
		for i := 0; i < 3; i++ {
			ctx, cancel := context.WithTimeout(context.Background(), 90*time.Second)
			r, err := prov.ReadDataSource(ctx, req)
			cancel()
			if err != nil {
				t.Fatalf("read %d: %v", i, err)
			}
			if errs := diagErrors(r.Diagnostics); len(errs) != 0 {
				t.Fatalf("read %d: %q", i, errs)
			}
		}
		if _, ok := prov.WaitLog(60*time.Second, func(r harness.LogRecord) bool { return r.Message == readLine }); !ok {
			t.Fatalf("no line %q in %q", readLine, prov.StderrLines())
		}
		if n := reads(prov); n != 1 {
			t.Errorf("the certificates were read %d times", n)
		}
		t.Logf("provider peak RSS %d MiB", prov.PeakRSS(t)>>20)
	})

	// Terraform's Stop ends the calls in flight only; it is sent until it has ended the first
	// read, whenever that read began. The read after it goes on with the certificates.
	t.Run("Stop during the first read", func(t *testing.T) {
		prov := start(t, p, "SSL_CERT_FILE="+bundle)
		tok := p.Token()
		if got := configure(t, prov, block{jwt: &tok, timeout: num(60)}); len(got) != 0 {
			t.Fatalf("configure: %q", got)
		}
		req := locationsRead(t, prov)
		ctx, cancel := context.WithTimeout(context.Background(), 90*time.Second)
		defer cancel()
		type outcome struct {
			r   *tfplugin5.ReadDataSource_Response
			err error
		}
		done := make(chan outcome, 1)
		go func() {
			r, err := prov.ReadDataSource(ctx, req)
			done <- outcome{r, err}
		}()
		var o outcome
		for stopped := false; !stopped; {
			if _, err := prov.Stop(ctx, &tfplugin5.Stop_Request{}); err != nil {
				t.Fatalf("Stop: %v", err)
			}
			select {
			case o = <-done:
				stopped = true
			case <-time.After(50 * time.Millisecond):
			}
		}
		if o.err != nil {
			t.Fatalf("read: %v", o.err)
		}
		// A Stop that came as the read ended leaves it whole.
		if errs := diagErrors(o.r.Diagnostics); len(errs) > 1 || len(errs) == 1 && !strings.Contains(errs[0], "stop") {
			t.Errorf("stopped read: %q", errs)
		}
		r, err := prov.ReadDataSource(ctx, req)
		if err != nil {
			t.Fatalf("read: %v", err)
		}
		if errs := diagErrors(r.Diagnostics); len(errs) != 0 {
			t.Fatalf("read after the Stop: %q", errs)
		}
		if _, ok := prov.WaitLog(60*time.Second, func(r harness.LogRecord) bool { return r.Message == readLine }); !ok {
			t.Fatalf("no line %q in %q", readLine, prov.StderrLines())
		}
		if n := reads(prov); n != 1 {
			t.Errorf("the certificates were read %d times", n)
		}
	})
}
