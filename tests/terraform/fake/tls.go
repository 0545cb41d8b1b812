package fake

import (
	"bufio"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/pem"
	"errors"
	"fmt"
	"math/big"
	"net"
	"net/http"
	"os"
	"sync"
	"time"
)

// authority is the certificate authority generated at start; it signs one leaf certificate per
// host that a client asks the proxy to reach.
type authority struct {
	cert *x509.Certificate
	key  *ecdsa.PrivateKey
	pem  []byte
	// One session ticket key for every tunnel, as one server's key serves all its connections:
	// a client that resumes a session on a new tunnel can.
	ticketKey [32]byte

	mu     sync.Mutex // guards leaves
	leaves map[string]*tls.Certificate
}

func newAuthority() (*authority, error) {
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		return nil, err
	}
	now := time.Now()
	tmpl := &x509.Certificate{
		SerialNumber:          serial(),
		Subject:               pkix.Name{CommonName: "fake platform test CA", Organization: []string{"end-to-end tests"}},
		NotBefore:             now.Add(-time.Hour),
		NotAfter:              now.Add(48 * time.Hour),
		IsCA:                  true,
		BasicConstraintsValid: true,
		MaxPathLenZero:        true,
		KeyUsage:              x509.KeyUsageCertSign | x509.KeyUsageCRLSign | x509.KeyUsageDigitalSignature,
	}
	der, err := x509.CreateCertificate(rand.Reader, tmpl, tmpl, &key.PublicKey, key)
	if err != nil {
		return nil, err
	}
	cert, err := x509.ParseCertificate(der)
	if err != nil {
		return nil, err
	}
	a := &authority{
		cert:   cert,
		key:    key,
		pem:    pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: der}),
		leaves: map[string]*tls.Certificate{},
	}
	if _, err := rand.Read(a.ticketKey[:]); err != nil {
		return nil, err
	}
	return a, nil
}

func serial() *big.Int {
	n, err := rand.Int(rand.Reader, new(big.Int).Lsh(big.NewInt(1), 120))
	if err != nil {
		panic(err)
	}
	return n
}

func (a *authority) writePEM(path string) error {
	return os.WriteFile(path, a.pem, 0o644)
}

// leaf returns the certificate for host, making it on first use.
func (a *authority) leaf(host string) (*tls.Certificate, error) {
	a.mu.Lock()
	defer a.mu.Unlock()
	if c, ok := a.leaves[host]; ok {
		return c, nil
	}
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		return nil, err
	}
	now := time.Now()
	tmpl := &x509.Certificate{
		SerialNumber: serial(),
		Subject:      pkix.Name{CommonName: host},
		NotBefore:    now.Add(-time.Hour),
		NotAfter:     now.Add(24 * time.Hour),
		KeyUsage:     x509.KeyUsageDigitalSignature,
		ExtKeyUsage:  []x509.ExtKeyUsage{x509.ExtKeyUsageServerAuth},
	}
	if ip := net.ParseIP(host); ip != nil {
		tmpl.IPAddresses = []net.IP{ip}
	} else {
		tmpl.DNSNames = []string{host}
	}
	der, err := x509.CreateCertificate(rand.Reader, tmpl, a.cert, &key.PublicKey, a.key)
	if err != nil {
		return nil, err
	}
	c := &tls.Certificate{Certificate: [][]byte{der, a.cert.Raw}, PrivateKey: key}
	a.leaves[host] = c
	return c, nil
}

// tlsConfigFor serves the certificate of the host named in the TLS handshake, or of the host of
// the CONNECT request when the client sends no server name (an address given as IP).
func (a *authority) tlsConfigFor(connectHost string) *tls.Config {
	return &tls.Config{
		MinVersion:       tls.VersionTLS12,
		NextProtos:       []string{"http/1.1"},
		SessionTicketKey: a.ticketKey,
		GetCertificate: func(hello *tls.ClientHelloInfo) (*tls.Certificate, error) {
			host := hello.ServerName
			if host == "" {
				host = connectHost
			}
			return a.leaf(host)
		},
	}
}

// tunnelListener hands the TLS ends of accepted CONNECT tunnels to the platform's HTTP server.
type tunnelListener struct {
	addr   net.Addr
	conns  chan net.Conn
	closed chan struct{}
	once   sync.Once
}

func newTunnelListener(addr net.Addr) *tunnelListener {
	return &tunnelListener{addr: addr, conns: make(chan net.Conn), closed: make(chan struct{})}
}

func (l *tunnelListener) Accept() (net.Conn, error) {
	select {
	case c := <-l.conns:
		return c, nil
	case <-l.closed:
		return nil, net.ErrClosed
	}
}

func (l *tunnelListener) Close() error {
	l.once.Do(func() { close(l.closed) })
	return nil
}

func (l *tunnelListener) Addr() net.Addr { return l.addr }

func (l *tunnelListener) push(c net.Conn) error {
	select {
	case l.conns <- c:
		return nil
	case <-l.closed:
		return net.ErrClosed
	}
}

// bufferedConn keeps the bytes that the proxy's reader took past the CONNECT request (a client
// may send its TLS hello before it sees the proxy's answer).
type bufferedConn struct {
	net.Conn
	r *bufio.Reader
}

func (c *bufferedConn) Read(b []byte) (int, error) { return c.r.Read(b) }

// proxy answers CONNECT requests for port 443 and terminates TLS for the requested host.
type proxy struct {
	ca        *authority
	tunnels   *tunnelListener
	onConnect func(target string)

	mu      sync.Mutex // guards targets and resumed
	targets []string   // host:port of every accepted CONNECT, in arrival order
	resumed int        // tunnels whose TLS handshake resumed an earlier session
}

func (x *proxy) ServeHTTP(w http.ResponseWriter, r *http.Request) {
	if r.Method != http.MethodConnect {
		http.Error(w, "this proxy only tunnels CONNECT requests", http.StatusMethodNotAllowed)
		return
	}
	if x.onConnect != nil {
		x.onConnect(r.Host)
	}
	host, port, err := net.SplitHostPort(r.Host)
	if err != nil || port != "443" || host == "" {
		http.Error(w, fmt.Sprintf("only host:443 can be reached, not %q", r.Host), http.StatusForbidden)
		return
	}
	hj, ok := w.(http.Hijacker)
	if !ok {
		http.Error(w, "cannot tunnel", http.StatusInternalServerError)
		return
	}
	conn, rw, err := hj.Hijack()
	if err != nil {
		return
	}
	if _, err := conn.Write([]byte("HTTP/1.1 200 Connection Established\r\n\r\n")); err != nil {
		conn.Close()
		return
	}
	x.mu.Lock()
	x.targets = append(x.targets, r.Host)
	x.mu.Unlock()
	cfg := x.ca.tlsConfigFor(host)
	cfg.VerifyConnection = func(cs tls.ConnectionState) error {
		if cs.DidResume {
			x.mu.Lock()
			x.resumed++
			x.mu.Unlock()
		}
		return nil
	}
	tlsConn := tls.Server(&bufferedConn{Conn: conn, r: rw.Reader}, cfg)
	if err := x.tunnels.push(tlsConn); err != nil {
		conn.Close()
	}
}

func (x *proxy) connectTargets() []string {
	x.mu.Lock()
	defer x.mu.Unlock()
	return append([]string(nil), x.targets...)
}

func (x *proxy) resumedTunnels() int {
	x.mu.Lock()
	defer x.mu.Unlock()
	return x.resumed
}

func isClosedErr(err error) bool {
	return err == nil || errors.Is(err, net.ErrClosed) || errors.Is(err, http.ErrServerClosed)
}
