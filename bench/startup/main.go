// Command startup measures plugin start-up as Terraform experiences it, for several binaries in
// one run: exec to handshake line, exec to the first GetSchema answer (over AutoMTLS), and the
// peak resident set size by then. It prints medians and the ratios to the first binary.
package main

import (
	"bufio"
	"bytes"
	"context"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/base64"
	"encoding/pem"
	"flag"
	"fmt"
	"io/ioutil"
	"math/big"
	"net"
	"os"
	"os/exec"
	"sort"
	"strconv"
	"strings"
	"syscall"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/credentials"

	"e2eproto/tfplugin5"
)

type sample struct {
	handshake, schema time.Duration
	rssKiB            int
}

func clientCert() (tls.Certificate, string) {
	// The plugin client's certificate: P-521, as go-plugin makes it.
	key, _ := ecdsa.GenerateKey(elliptic.P521(), rand.Reader)
	tmpl := &x509.Certificate{
		SerialNumber: big.NewInt(1), Subject: pkix.Name{CommonName: "localhost"}, DNSNames: []string{"localhost"},
		NotBefore: time.Now().Add(-time.Minute), NotAfter: time.Now().Add(time.Hour),
		KeyUsage:    x509.KeyUsageDigitalSignature | x509.KeyUsageKeyEncipherment | x509.KeyUsageKeyAgreement | x509.KeyUsageCertSign,
		ExtKeyUsage: []x509.ExtKeyUsage{x509.ExtKeyUsageClientAuth, x509.ExtKeyUsageServerAuth}, IsCA: true, BasicConstraintsValid: true,
	}
	der, _ := x509.CreateCertificate(rand.Reader, tmpl, tmpl, &key.PublicKey, key)
	return tls.Certificate{Certificate: [][]byte{der}, PrivateKey: key},
		string(pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: der}))
}

func peakRSS(pid int) int {
	data, _ := ioutil.ReadFile(fmt.Sprintf("/proc/%d/status", pid))
	for _, l := range strings.Split(string(data), "\n") {
		if strings.HasPrefix(l, "VmHWM:") {
			f := strings.Fields(l)
			n, _ := strconv.Atoi(f[1])
			return n
		}
	}
	return 0
}

func run(bin string, cert tls.Certificate, certPEM string, handshakeOnly bool) (sample, error) {
	var s sample
	cmd := exec.Command(bin)
	cmd.Env = append(os.Environ(),
		"TF_PLUGIN_MAGIC_COOKIE=d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2",
		"PLUGIN_PROTOCOL_VERSIONS=5", "PLUGIN_MIN_PORT=10000", "PLUGIN_MAX_PORT=25000",
		"PLUGIN_CLIENT_CERT="+certPEM)
	var stderr bytes.Buffer
	cmd.Stderr = &stderr
	out, _ := cmd.StdoutPipe()
	start := time.Now()
	if err := cmd.Start(); err != nil {
		return s, err
	}
	defer func() {
		cmd.Process.Signal(syscall.SIGTERM)
		cmd.Wait()
	}()
	line, err := bufio.NewReader(out).ReadString('\n')
	s.handshake = time.Since(start)
	if err != nil {
		return s, fmt.Errorf("%s: no handshake: %v: %s", bin, err, stderr.String())
	}
	parts := strings.Split(strings.TrimSpace(line), "|")
	if len(parts) < 6 {
		return s, fmt.Errorf("%s: handshake %q", bin, line)
	}
	der, err := base64.RawStdEncoding.DecodeString(parts[5])
	if err != nil {
		return s, err
	}
	serverCert, err := x509.ParseCertificate(der)
	if err != nil {
		return s, err
	}
	if handshakeOnly {
		s.rssKiB = peakRSS(cmd.Process.Pid)
		return s, nil
	}
	pool := x509.NewCertPool()
	pool.AddCert(serverCert)
	cfg := &tls.Config{Certificates: []tls.Certificate{cert}, RootCAs: pool, ServerName: "localhost"}
	ctx, cancel := context.WithTimeout(context.Background(), 10*time.Second)
	defer cancel()
	// go-plugin's own servers listen on a unix socket; ours on loopback TCP.
	network, addr := parts[2], parts[3]
	dial := func(ctx context.Context, _ string) (net.Conn, error) {
		return (&net.Dialer{}).DialContext(ctx, network, addr)
	}
	conn, err := grpc.DialContext(ctx, "plugin", grpc.WithContextDialer(dial),
		grpc.WithTransportCredentials(credentials.NewTLS(cfg)), grpc.WithBlock())
	if err != nil {
		return s, err
	}
	defer conn.Close()
	if _, err := tfplugin5.NewProviderClient(conn).GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{}); err != nil {
		return s, err
	}
	s.schema = time.Since(start)
	s.rssKiB = peakRSS(cmd.Process.Pid)
	if *smapsDir != "" {
		// The last run's mappings win: one file per binary, read after the first schema.
		data, _ := ioutil.ReadFile(fmt.Sprintf("/proc/%d/smaps", cmd.Process.Pid))
		ioutil.WriteFile(fmt.Sprintf("%s/%s.smaps", *smapsDir, shortName(bin)), data, 0o644)
	}
	return s, nil
}

var smapsDir = flag.String("smaps", "", "directory to write each binary's /proc/PID/smaps to, read after the first schema")

func median(xs []float64) float64 {
	sort.Float64s(xs)
	return xs[len(xs)/2]
}

func main() {
	n := flag.Int("n", 20, "runs per binary")
	floor := flag.String("floor", "", "a program that only prints a handshake line: timed to that line, its peak RSS then, as the floor of the first binary")
	flag.Parse()
	bins := flag.Args()
	if *floor != "" {
		bins = append(bins, *floor)
	}
	isFloor := func(b int) bool { return *floor != "" && b == len(bins)-1 }
	cert, certPEM := clientCert()
	samples := make([][]sample, len(bins))
	for i := 0; i < *n; i++ {
		for b, bin := range bins { // interleaved, so drift hits every binary alike
			s, err := run(bin, cert, certPEM, isFloor(b))
			if err != nil {
				fmt.Fprintln(os.Stderr, err)
				os.Exit(1)
			}
			samples[b] = append(samples[b], s)
		}
	}
	type row struct{ hs, sc, rss float64 }
	rows := make([]row, len(bins))
	for b := range bins {
		var hs, sc, rss []float64
		for _, s := range samples[b] {
			hs = append(hs, float64(s.handshake.Microseconds())/1000)
			sc = append(sc, float64(s.schema.Microseconds())/1000)
			rss = append(rss, float64(s.rssKiB)/1024)
		}
		rows[b] = row{median(hs), median(sc), median(rss)}
	}
	fmt.Printf("%-44s %14s %16s %12s\n", "binary (median of "+strconv.Itoa(*n)+" runs)", "handshake ms", "first schema ms", "peak RSS MiB")
	for b, bin := range bins {
		if isFloor(b) {
			fmt.Printf("%-44s %14.2f %16s %12.2f\n", shortName(bin), rows[b].hs, "-", rows[b].rss)
			continue
		}
		fmt.Printf("%-44s %14.2f %16.2f %12.2f\n", shortName(bin), rows[b].hs, rows[b].sc, rows[b].rss)
	}
	for b := 1; b < len(bins); b++ {
		if isFloor(b) {
			// The floor's RSS is at its handshake line, which is all it has.
			fmt.Printf("ratio %s / %s: handshake %.2f, peak RSS %.2f\n", shortName(bins[0]), shortName(bins[b]),
				rows[0].hs/rows[b].hs, rows[0].rss/rows[b].rss)
			continue
		}
		fmt.Printf("ratio %s / %s: handshake %.2f, first schema %.2f, peak RSS %.2f\n", shortName(bins[0]), shortName(bins[b]),
			rows[0].hs/rows[b].hs, rows[0].sc/rows[b].sc, rows[0].rss/rows[b].rss)
	}
}

func shortName(p string) string {
	if i := strings.LastIndexByte(p, '/'); i >= 0 {
		return p[i+1:]
	}
	return p
}
