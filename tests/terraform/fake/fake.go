// Package fake is an in-memory stand-in for the Drelm platform that the end-to-end tests run the
// provider against. The provider reaches it exactly as it reaches the real platform: over HTTPS,
// through the proxy named by HTTPS_PROXY, trusting the CA named by SSL_CERT_FILE.
package fake

import (
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"path/filepath"
	"sync"
	"testing"
	"time"
)

const (
	// BasePath is the API's base path; every platform operation lives under it.
	BasePath = "/api/1"
	// RefreshPath is the path of the identity service's token-refresh endpoint.
	RefreshPath = "/v1/oauth/jwt/refresh"
	// RefreshOp names the token-refresh endpoint in call records and faults.
	RefreshOp = "refreshToken"
	// DefaultCustomer is the customer that every platform knows from the start.
	DefaultCustomer = "test-customer"
	// DefaultIdentityHost is the host of the refresh URL that Env hands to the provider.
	DefaultIdentityHost = "identity.platform.test"
)

// Settings are the knobs of the platform's asynchronous behaviour; change them with Set.
type Settings struct {
	// DeployReads is how many reads of a new cloudspace answer "DEPLOYING" before it is "DEPLOYED".
	DeployReads int
	// DeleteReads is how many reads of a deleted cloudspace answer "DELETING" before "DESTROYED".
	DeleteReads int
	// DestroyedReads is how many reads answer "DESTROYED" before the cloudspace answers 404.
	DestroyedReads int
	// VMRemovalLists is how many machine lists still show a deleted machine.
	VMRemovalLists int
	// DNSPageSize is the page size of the DNS record list when the caller gives no limit.
	DNSPageSize int
	// DNSMaxPageSize is the most records a page of the DNS record list holds, whatever limit
	// the caller asks for; 0 for no cap.
	DNSMaxPageSize int
	// DNSSearch is what the DNS record list's "search" is matched against.
	DNSSearch DNSSearch
	// DNSCanonicalNames keeps each DNS record's name lower-cased without a trailing dot and its
	// type upper-cased, as a DNS server holds them; a delete names the record in any such
	// spelling (but with DNSExactDeletes), while "search" still matches the text as given.
	DNSCanonicalNames bool
	// DNSExactDeletes has a delete name the record only in the spelling the platform keeps.
	DNSExactDeletes bool
	// DNSPageOrder is how the DNS record list's pages follow one another.
	DNSPageOrder DNSPageOrder
	// Currency is the currency of the customer location list.
	Currency string
	// TokenLifetime is the lifetime of every token the platform issues.
	TokenLifetime time.Duration
}

func defaultSettings() Settings {
	return Settings{DestroyedReads: 1, DNSPageSize: 25, Currency: "EUR", TokenLifetime: 30 * 24 * time.Hour}
}

// Options configure New.
type Options struct {
	// Dir receives the CA's PEM file; required.
	Dir string
	// IdentityHost is the host of RefreshURL; DefaultIdentityHost when empty.
	IdentityHost string
	// NoCallLog keeps no record of the calls, so a platform that serves for hours holds no more
	// than its objects; Calls and AwaitCalls then see none.
	NoCallLog bool
	// OnConnect, when set, is called with the host:port of every CONNECT the proxy is asked for
	// (refused ones too), before it answers; calls may come from several goroutines at once.
	OnConnect func(target string)
}

// Platform is one running fake platform: the proxy, the HTTPS server behind it, the in-memory
// state, the call log and the injected faults.
type Platform struct {
	// ProxyURL is the proxy's address, "http://127.0.0.1:port".
	ProxyURL string
	// CAFile is the PEM file of the CA that signs every certificate the proxy serves.
	CAFile string
	// CAPEM is the content of CAFile.
	CAPEM []byte
	// RefreshURL is the token-refresh endpoint, reached through the proxy.
	RefreshURL string

	proxy     *proxy
	proxyLn   net.Listener
	noCallLog bool
	proxySrv  *http.Server
	apiSrv    *http.Server
	served    sync.WaitGroup

	mu       sync.Mutex // guards every field below, and all of st
	st       *state
	settings Settings
	tokens   map[string]*token
	current  string
	calls    []*Call
	faults   []*fault
	random   *random
	opCounts map[string]int
	closed   bool
	changed  chan struct{} // closed and replaced when a call is recorded or answered
}

type token struct {
	exp     time.Time
	refused bool
}

// Start runs a platform for the test and stops it when the test ends.
func Start(t testing.TB) *Platform {
	t.Helper()
	p, err := New(Options{Dir: t.TempDir()})
	if err != nil {
		t.Fatalf("fake platform: %v", err)
	}
	t.Cleanup(p.Close)
	return p
}

// New runs a platform; the caller must Close it.
func New(opts Options) (*Platform, error) {
	if opts.Dir == "" {
		return nil, fmt.Errorf("options: Dir is required")
	}
	if opts.IdentityHost == "" {
		opts.IdentityHost = DefaultIdentityHost
	}
	ca, err := newAuthority()
	if err != nil {
		return nil, fmt.Errorf("generate CA: %w", err)
	}
	caFile := filepath.Join(opts.Dir, "fake-platform-ca.pem")
	if err := ca.writePEM(caFile); err != nil {
		return nil, fmt.Errorf("write CA: %w", err)
	}
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		return nil, fmt.Errorf("listen: %w", err)
	}
	quiet := log.New(io.Discard, "", 0)
	tunnels := newTunnelListener(ln.Addr())
	p := &Platform{
		ProxyURL:   "http://" + ln.Addr().String(),
		CAFile:     caFile,
		CAPEM:      ca.pem,
		RefreshURL: "https://" + opts.IdentityHost + RefreshPath,
		proxy:      &proxy{ca: ca, tunnels: tunnels, onConnect: opts.OnConnect},
		proxyLn:    ln,
		noCallLog:  opts.NoCallLog,
		st:         newState(),
		settings:   defaultSettings(),
		tokens:     map[string]*token{},
		opCounts:   map[string]int{},
		changed:    make(chan struct{}),
	}
	p.proxySrv = &http.Server{Handler: p.proxy, ErrorLog: quiet, ReadHeaderTimeout: 10 * time.Second}
	p.apiSrv = &http.Server{Handler: http.HandlerFunc(p.serve), ErrorLog: quiet, ReadHeaderTimeout: 10 * time.Second}
	p.st.addCustomer(DefaultCustomer)
	p.current = p.issueLocked(time.Now().Add(p.settings.TokenLifetime))

	p.served.Add(2)
	go func() { defer p.served.Done(); _ = p.proxySrv.Serve(ln) }()
	go func() { defer p.served.Done(); _ = p.apiSrv.Serve(tunnels) }()
	return p, nil
}

// Close stops the proxy and the platform and drops every open connection.
func (p *Platform) Close() {
	p.mu.Lock()
	if p.closed {
		p.mu.Unlock()
		return
	}
	p.closed = true
	p.mu.Unlock()
	_ = p.proxySrv.Close()
	_ = p.proxy.tunnels.Close()
	_ = p.apiSrv.Close()
	p.served.Wait()
}

// Env is the environment the provider needs to reach this platform: the proxy (both spellings),
// the CA file and the refresh URL.
func (p *Platform) Env() []string {
	return []string{
		"HTTPS_PROXY=" + p.ProxyURL,
		"https_proxy=" + p.ProxyURL,
		"SSL_CERT_FILE=" + p.CAFile,
		"JWT_REFRESH_URL=" + p.RefreshURL,
	}
}

// ConnectTargets lists the host:port of every tunnel the proxy opened, in order.
func (p *Platform) ConnectTargets() []string { return p.proxy.connectTargets() }

// ResumedTunnels counts the tunnels whose TLS handshake resumed a session of an earlier one.
func (p *Platform) ResumedTunnels() int { return p.proxy.resumedTunnels() }

// Set changes the platform's settings; it applies to every answer that follows.
func (p *Platform) Set(change func(*Settings)) {
	p.mu.Lock()
	defer p.mu.Unlock()
	change(&p.settings)
}

// AddCustomer makes a customer known; its objects start empty.
func (p *Platform) AddCustomer(id string) {
	p.mu.Lock()
	defer p.mu.Unlock()
	p.st.addCustomer(id)
}
