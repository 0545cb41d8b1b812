// Package plugin tests the plugin host end to end: the built binaries started as Terraform
// starts them.
package plugin

import (
	"bufio"
	"context"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"fmt"
	"math/big"
	"net"
	"os"
	"os/exec"
	"strconv"
	"strings"
	"syscall"
	"testing"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/codes"
	"google.golang.org/grpc/credentials"
	"google.golang.org/grpc/health/grpc_health_v1"
	"google.golang.org/grpc/status"

	"e2e/harness"
	goplugin "e2eproto/goplugin"
	"e2eproto/tfplugin5"
)

const testProvider = "drelm-test-provider"

// The helper process for TestClientGoingAwayEndsProvider: a plugin client that is then killed.
func TestMain(m *testing.M) {
	if os.Getenv("DRELM_PLUGIN_CLIENT_HELPER") == "1" {
		runClientHelper()
		return
	}
	os.Exit(m.Run())
}

type helperT struct{ testing.TB }

func runClientHelper() {
	t := &testing.T{}
	p := harness.Start(helperT{t}, os.Getenv("DRELM_PLUGIN_BINARY"), nil)
	fmt.Println(p.Pid())
	select {}
}

func (h helperT) Cleanup(func()) {}
func (h helperT) Helper()        {}
func (h helperT) Fatalf(f string, a ...interface{}) {
	fmt.Fprintf(os.Stderr, f+"\n", a...)
	os.Exit(2)
}

// callBound bounds a call or a wait that is to succeed: it only ends a hang, far above what the
// call takes on a loaded machine (the package's own time limit is 10 minutes).
const callBound = time.Minute

func schema(t *testing.T, p *harness.Provider) *tfplugin5.GetProviderSchema_Response {
	t.Helper()
	ctx, cancel := context.WithTimeout(context.Background(), callBound)
	defer cancel()
	resp, err := p.GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	return resp
}

func TestHandshakeAndSchemaOverMutualTLS(t *testing.T) {
	p := harness.Start(t, harness.ProviderBinary(t), nil)
	resp := schema(t, p)
	if resp.Provider == nil || resp.Provider.Block == nil {
		t.Errorf("no provider schema block: %v", resp)
	}
	for _, d := range resp.Diagnostics {
		t.Errorf("diagnostic: %v", d)
	}
	if p.TLSConfig == nil || p.TLSConfig.RootCAs == nil {
		t.Fatal("the handshake carried no server certificate")
	}
	if !strings.HasPrefix(p.Addr, "127.0.0.1:") {
		t.Errorf("listener %q is not on 127.0.0.1", p.Addr)
	}

	ctx := context.Background()
	healthClient := grpc_health_v1.NewHealthClient(p.Conn)
	for _, c := range []struct {
		service string
		code    codes.Code
	}{{"plugin", codes.OK}, {"", codes.OK}, {"other", codes.NotFound}} {
		health, err := healthClient.Check(ctx, &grpc_health_v1.HealthCheckRequest{Service: c.service})
		if status.Code(err) != c.code || (c.code == codes.OK && health.Status != grpc_health_v1.HealthCheckResponse_SERVING) {
			t.Errorf("health of service %q = %v, %v; want %v and SERVING", c.service, health, err, c.code)
		}
	}
	watch, err := healthClient.Watch(ctx, &grpc_health_v1.HealthCheckRequest{Service: "plugin"})
	if err != nil {
		t.Fatalf("health Watch: %v", err)
	}
	if first, err := watch.Recv(); err != nil || first.Status != grpc_health_v1.HealthCheckResponse_SERVING {
		t.Errorf("first health Watch answer = %v, %v; want SERVING", first, err)
	}
	fns, err := p.GetFunctions(ctx, &tfplugin5.GetFunctions_Request{})
	if err != nil || len(fns.Functions) != 0 {
		t.Errorf("GetFunctions = %v, %v; want an empty answer", fns, err)
	}
	ids, err := p.GetResourceIdentitySchemas(ctx, &tfplugin5.GetResourceIdentitySchemas_Request{})
	if err != nil || len(ids.IdentitySchemas) != 0 {
		t.Errorf("GetResourceIdentitySchemas = %v, %v; want an empty answer", ids, err)
	}
	_, err = p.MoveResourceState(ctx, &tfplugin5.MoveResourceState_Request{})
	if status.Code(err) != codes.Unimplemented {
		t.Errorf("MoveResourceState: %v; want Unimplemented", err)
	}
	// Without the capability Terraform writes an import's configuration itself and never asks.
	if c := resp.ServerCapabilities; c == nil || c.GenerateResourceConfig || len(resp.ActionSchemas) != 0 {
		t.Errorf("server capabilities %v with %d action schemas; want generate_resource_config unset and no actions",
			c, len(resp.ActionSchemas))
	}
	_, err = p.GenerateResourceConfig(ctx, &tfplugin5.GenerateResourceConfig_Request{TypeName: "try-ostwyn-cloud_machine"})
	if status.Code(err) != codes.Unimplemented {
		t.Errorf("GenerateResourceConfig: %v; want Unimplemented", err)
	}
	if _, err := p.Stop(ctx, &tfplugin5.Stop_Request{}); err != nil {
		t.Errorf("Stop: %v", err)
	}
	// An open health watch hears of the shutdown and does not hold it up.
	if err := p.Shutdown(ctx); err != nil {
		t.Errorf("Shutdown: %v", err)
	}
	if last, err := watch.Recv(); err != nil || last.Status != grpc_health_v1.HealthCheckResponse_NOT_SERVING {
		t.Errorf("health Watch answer at shutdown = %v, %v; want NOT_SERVING", last, err)
	}
	if !p.WaitExited(callBound) {
		t.Error("the provider did not exit after Shutdown with a health watch open")
	}
}

func selfSigned(t *testing.T) tls.Certificate {
	t.Helper()
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		t.Fatal(err)
	}
	tmpl := &x509.Certificate{
		SerialNumber: big.NewInt(42), Subject: pkix.Name{CommonName: "localhost"}, DNSNames: []string{"localhost"},
		NotBefore: time.Now().Add(-time.Minute), NotAfter: time.Now().Add(time.Hour),
		KeyUsage:    x509.KeyUsageDigitalSignature | x509.KeyUsageCertSign,
		ExtKeyUsage: []x509.ExtKeyUsage{x509.ExtKeyUsageClientAuth}, IsCA: true, BasicConstraintsValid: true,
	}
	der, err := x509.CreateCertificate(rand.Reader, tmpl, tmpl, &key.PublicKey, key)
	if err != nil {
		t.Fatal(err)
	}
	return tls.Certificate{Certificate: [][]byte{der}, PrivateKey: key}
}

// dial opens a gRPC connection to the provider with cfg and calls GetSchema once.
func schemaWith(p *harness.Provider, cfg *tls.Config) error {
	ctx, cancel := context.WithTimeout(context.Background(), callBound)
	defer cancel()
	conn, err := grpc.DialContext(ctx, p.Addr, grpc.WithTransportCredentials(credentials.NewTLS(cfg)))
	if err != nil {
		return err
	}
	defer conn.Close()
	_, err = tfplugin5.NewProviderClient(conn).GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	return err
}

func TestOnlyTheHandedOverClientCertificateIsAccepted(t *testing.T) {
	p := harness.Start(t, harness.ProviderBinary(t), nil)

	good := p.TLSConfig.Clone()
	if err := schemaWith(p, good); err != nil {
		t.Fatalf("a second connection with Terraform's certificate: %v", err)
	}
	other := p.TLSConfig.Clone()
	other.Certificates = []tls.Certificate{selfSigned(t)}
	if err := schemaWith(p, other); err == nil {
		t.Error("a client presenting another certificate was served")
	}
	none := p.TLSConfig.Clone()
	none.Certificates = nil
	if err := schemaWith(p, none); err == nil {
		t.Error("a client without a certificate was served")
	}
	plain, err := grpc.Dial(p.Addr, grpc.WithInsecure())
	if err == nil {
		ctx, cancel := context.WithTimeout(context.Background(), 2*time.Second)
		_, err = tfplugin5.NewProviderClient(plain).GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
		cancel()
		plain.Close()
		if err == nil {
			t.Error("a client without TLS was served")
		}
	}
	schema(t, p) // still serving the real client
}

func TestBadBytesAndOversizedMessagesLeaveTheServerServing(t *testing.T) {
	p := harness.Start(t, harness.ProviderBinary(t), nil)

	for _, garbage := range [][]byte{[]byte("GET / HTTP/1.1\r\n\r\n"), {0x16, 0x03, 0x01, 0xff, 0xff, 0, 0, 0}, make([]byte, 1<<16)} {
		c, err := net.DialTimeout("tcp", p.Addr, time.Second)
		if err != nil {
			t.Fatal(err)
		}
		c.Write(garbage)
		c.SetReadDeadline(time.Now().Add(2 * time.Second))
		buf := make([]byte, 512)
		c.Read(buf) // the server answers with an alert or closes; it must not hang us or die
		c.Close()
	}
	schema(t, p)

	// The server reads the whole message before refusing it; the deadline only catches a hang.
	ctx, cancel := context.WithTimeout(context.Background(), 2*time.Minute)
	defer cancel()
	big := &tfplugin5.DynamicValue{Msgpack: make([]byte, 256<<20+1)}
	_, err := p.ValidateResourceTypeConfig(ctx, &tfplugin5.ValidateResourceTypeConfig_Request{TypeName: "x", Config: big})
	if status.Code(err) != codes.ResourceExhausted {
		t.Errorf("a message over 256 MiB: %v; want ResourceExhausted", err)
	}
	schema(t, p)
}

func TestStartRefusals(t *testing.T) {
	bin := harness.ProviderBinary(t)
	cookie := harness.MagicCookieKey + "=" + harness.MagicCookieValue

	busy, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	defer busy.Close()
	busyPort := strconv.Itoa(busy.Addr().(*net.TCPAddr).Port)

	cases := []struct {
		name string
		env  []string
		want string
	}{
		{"no cookie", nil, "This binary is a plugin. These are not meant to be executed directly."},
		{"wrong cookie", []string{harness.MagicCookieKey + "=x"}, "This binary is a plugin."},
		{"no common version", []string{cookie, "PLUGIN_PROTOCOL_VERSIONS=3,4"}, "[3,4]"},
		{"malformed client cert", []string{cookie, "PLUGIN_CLIENT_CERT=-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n"}, "PLUGIN_CLIENT_CERT"},
		{"inverted port range", []string{cookie, "PLUGIN_MIN_PORT=20000", "PLUGIN_MAX_PORT=10000"}, "PLUGIN_MIN_PORT"},
		{"exhausted port range", []string{cookie, "PLUGIN_MIN_PORT=" + busyPort, "PLUGIN_MAX_PORT=" + busyPort}, "Couldn't bind plugin TCP listener"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			code, stderr := harness.RunDirect(t, bin, c.env, callBound)
			if code != 1 {
				t.Errorf("exit status %d, want 1; stderr: %s", code, stderr)
			}
			if !strings.Contains(stderr, c.want) {
				t.Errorf("stderr %q does not contain %q", stderr, c.want)
			}
		})
	}
	t.Run("version 5 among others", func(t *testing.T) {
		code, stderr := harness.RunDirect(t, bin, []string{cookie, "PLUGIN_PROTOCOL_VERSIONS=4,5,6"}, callBound)
		if code != 0 {
			t.Errorf("exit status %d after SIGTERM, want 0; stderr: %s", code, stderr)
		}
	})
}

func TestPortRangeIsHonoured(t *testing.T) {
	l, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	port := l.Addr().(*net.TCPAddr).Port
	l.Close()
	cmd := exec.Command(harness.ProviderBinary(t))
	cmd.Env = []string{harness.MagicCookieKey + "=" + harness.MagicCookieValue,
		fmt.Sprintf("PLUGIN_MIN_PORT=%d", port), fmt.Sprintf("PLUGIN_MAX_PORT=%d", port+5)}
	out, _ := cmd.StdoutPipe()
	if err := cmd.Start(); err != nil {
		t.Fatal(err)
	}
	defer cmd.Wait()
	defer cmd.Process.Signal(syscall.SIGTERM)
	line, _ := bufio.NewReader(out).ReadString('\n')
	parts := strings.Split(strings.TrimSpace(line), "|")
	if len(parts) != 6 || parts[0] != "1" || parts[1] != "5" || parts[2] != "tcp" || parts[4] != "grpc" || parts[5] != "" {
		t.Fatalf("handshake line %q", line)
	}
	host, p, _ := net.SplitHostPort(parts[3])
	got, _ := strconv.Atoi(p)
	if host != "127.0.0.1" || got < port || got > port+5 {
		t.Errorf("listening on %s, want 127.0.0.1:%d..%d", parts[3], port, port+5)
	}
}

func TestShutdownPaths(t *testing.T) {
	const limit = 2 * time.Second
	bin := harness.ProviderBinary(t)
	t.Run("Controller.Shutdown", func(t *testing.T) {
		p := harness.Start(t, bin, nil)
		schema(t, p)
		start := time.Now()
		p.Shutdown(context.Background()) // the connection may close before the answer arrives
		if !p.WaitExited(limit) {
			t.Fatalf("still running %v after Shutdown", limit)
		}
		if code := p.ExitCode(); code != 0 {
			t.Errorf("exit status %d, want 0", code)
		}
		t.Logf("ended %v after Shutdown", time.Since(start))
	})
	// The process ends once the host has torn down: what would run after main returns (static
	// destructors, libraries' detach code with gRPC's threads alive) never holds it up.
	t.Run("Controller.Shutdown, code after main that never ends", func(t *testing.T) {
		p := harness.Start(t, harness.ProviderBinary(t, testProvider), []string{"DRELM_TEST_STALL_AFTER_MAIN=1"})
		p.Shutdown(context.Background())
		if !p.WaitExited(limit) {
			t.Fatalf("still running %v after Shutdown", limit)
		}
		if code := p.ExitCode(); code != 0 {
			t.Errorf("exit status %d, want 0", code)
		}
	})
	t.Run("SIGTERM", func(t *testing.T) {
		p := harness.Start(t, bin, nil)
		syscall.Kill(p.Pid(), syscall.SIGTERM)
		if !p.WaitExited(limit) {
			t.Fatalf("still running %v after SIGTERM", limit)
		}
		if code := p.ExitCode(); code != 0 {
			t.Errorf("exit status %d, want 0", code)
		}
	})
	t.Run("SIGINT is ignored", func(t *testing.T) {
		p := harness.Start(t, bin, nil)
		syscall.Kill(p.Pid(), syscall.SIGINT)
		time.Sleep(300 * time.Millisecond) // observing that nothing happens takes a little time
		if p.Client.Exited() {
			t.Fatal("SIGINT ended the provider")
		}
		schema(t, p)
	})
	t.Run("client killed", func(t *testing.T) {
		helper := exec.Command(os.Args[0], "-test.run=^$")
		helper.Env = append(os.Environ(), "DRELM_PLUGIN_CLIENT_HELPER=1", "DRELM_PLUGIN_BINARY="+bin)
		out, _ := helper.StdoutPipe()
		if err := helper.Start(); err != nil {
			t.Fatal(err)
		}
		line, err := bufio.NewReader(out).ReadString('\n')
		pid, perr := strconv.Atoi(strings.TrimSpace(line))
		if err != nil || perr != nil {
			helper.Process.Kill()
			t.Fatalf("helper did not report the provider's pid: %q %v", line, err)
		}
		defer syscall.Kill(pid, syscall.SIGKILL)
		helper.Process.Kill()
		helper.Wait()
		if !harness.WaitGone(pid, limit) {
			t.Fatalf("provider %d still running %v after its client was killed", pid, limit)
		}
	})
}

func TestStdioAndLogRecords(t *testing.T) {
	p := harness.Start(t, harness.ProviderBinary(t, testProvider), []string{"TF_LOG=trace"})
	ctx, cancel := context.WithTimeout(context.Background(), callBound)
	defer cancel()
	stream, err := p.Stdio(ctx)
	if err != nil {
		t.Fatal(err)
	}
	if _, err := p.Configure(ctx, &tfplugin5.Configure_Request{}); err != nil {
		t.Fatal(err)
	}
	got := map[goplugin.StdioData_Channel]string{}
	for !strings.Contains(got[goplugin.StdioData_STDOUT], "hello from stdout\n") ||
		!strings.Contains(got[goplugin.StdioData_STDERR], "hello from stderr\n") {
		d, err := stream.Recv()
		if err != nil {
			t.Fatalf("StreamStdio: %v (so far %q)", err, got)
		}
		got[d.Channel] += string(d.Data)
	}

	want := []harness.LogRecord{
		{Level: "warn", Message: "x"},
		{Level: "debug", Message: "a line without a level"},
		{Level: "error", Message: "quote \" and\nnewline"},
	}
	for _, w := range want {
		r, ok := p.WaitLog(callBound, func(r harness.LogRecord) bool { return r.Message == w.Message })
		if !ok {
			t.Errorf("no record %q in %q", w.Message, p.StderrLines())
			continue
		}
		if r.Level != w.Level {
			t.Errorf("record %q has level %q, want %q", w.Message, r.Level, w.Level)
		}
		if _, err := time.Parse("2006-01-02T15:04:05.000000Z07:00", r.Timestamp); err != nil {
			t.Errorf("timestamp %q: %v", r.Timestamp, err)
		}
	}
	found := false
	for _, l := range p.StderrLines() {
		found = found || l == "[DEBUG] straight to the original stderr"
		if strings.Contains(l, "hello from") {
			t.Errorf("captured output leaked to the original stderr: %q", l)
		}
	}
	if !found {
		t.Errorf("a plain line written to the original stderr did not arrive: %q", p.StderrLines())
	}
}

// Terraform keeps a provider's record only at the level its environment hands down, so the
// provider writes no other: none with TF_LOG unset, those at the level or more severe otherwise.
func TestLogRecordsFollowTheLevelTerraformReads(t *testing.T) {
	for _, c := range []struct {
		env  []string
		want []string
	}{
		{nil, nil},
		{[]string{"TF_LOG=off"}, nil},
		{[]string{"TF_LOG=warn"}, []string{"x", "quote \" and\nnewline"}},
		{[]string{"TF_LOG=error"}, []string{"quote \" and\nnewline"}},
		{[]string{"TF_LOG=debug"}, []string{"x", "a line without a level", "quote \" and\nnewline"}},
		{[]string{"TF_LOG=off", "TF_LOG_PROVIDER=ERROR"}, []string{"quote \" and\nnewline"}},
		{[]string{"TF_LOG=json"}, []string{"x", "a line without a level", "quote \" and\nnewline"}},
		// Terraform then keeps every record in that file at TRACE, whatever TF_LOG says.
		{[]string{"TF_TEMP_LOG_PATH=/nonexistent/terraform-log"}, []string{"x", "a line without a level", "quote \" and\nnewline"}},
		{[]string{"TF_LOG=error", "TF_TEMP_LOG_PATH=/nonexistent/terraform-log"}, []string{"x", "a line without a level", "quote \" and\nnewline"}},
	} {
		t.Run(strings.Join(c.env, ","), func(t *testing.T) {
			p := harness.Start(t, harness.ProviderBinary(t, testProvider), c.env)
			ctx, cancel := context.WithTimeout(context.Background(), callBound)
			defer cancel()
			if _, err := p.Configure(ctx, &tfplugin5.Configure_Request{}); err != nil {
				t.Fatal(err)
			}
			// Written after the log lines on the same stream: once it is here, so is any record.
			const after = "[DEBUG] after the log lines"
			seen := func() bool {
				for _, l := range p.StderrLines() {
					if l == after {
						return true
					}
				}
				return false
			}
			for deadline := time.Now().Add(callBound); !seen(); time.Sleep(20 * time.Millisecond) {
				if time.Now().After(deadline) {
					t.Fatalf("no line %q in %q", after, p.StderrLines())
				}
			}
			var got []string
			for _, r := range p.Logs() {
				got = append(got, r.Message)
			}
			if strings.Join(got, "|") != strings.Join(c.want, "|") {
				t.Errorf("records %q, want %q", got, c.want)
			}
		})
	}
}

// Ends the provider as Terraform does (Shutdown, then the connection closed at once, a kill 2 s
// later): what the provider wrote just before it answered, some of it still in the pipe or in
// the C library's buffer, reaches the client's stream whole and in order all the same.
func TestOutputWrittenJustBeforeShutdownReachesTheClient(t *testing.T) {
	const lines = 3000
	p := harness.Start(t, harness.ProviderBinary(t, testProvider),
		[]string{fmt.Sprintf("DRELM_TEST_LINES_BEFORE_ANSWER=%d", lines)})
	ctx, cancel := context.WithTimeout(context.Background(), callBound)
	defer cancel()
	stream, err := p.Stdio(ctx)
	if err != nil {
		t.Fatal(err)
	}
	got := map[goplugin.StdioData_Channel]string{}
	ended := make(chan error, 1)
	go func() {
		for {
			d, err := stream.Recv()
			if err != nil {
				ended <- err
				return
			}
			got[d.Channel] += string(d.Data)
		}
	}()
	if _, err := p.Configure(ctx, &tfplugin5.Configure_Request{}); err != nil {
		t.Fatal(err)
	}
	p.Client.Kill()
	select {
	case <-ended:
	case <-time.After(callBound):
		t.Fatal("the stdio stream did not end after the provider exited")
	}
	if p.KilledAfterShutdown() {
		t.Error("the provider did not exit within 2 s of Shutdown")
	}
	if want := "hello from stdout\nlast words on stdout\n"; got[goplugin.StdioData_STDOUT] != want {
		t.Errorf("standard output on the stream %q, want %q", got[goplugin.StdioData_STDOUT], want)
	}
	var want strings.Builder
	want.WriteString("hello from stderr\n")
	for i := 1; i <= lines; i++ {
		fmt.Fprintf(&want, "line %d of %d\n", i, lines)
	}
	if e := got[goplugin.StdioData_STDERR]; e != want.String() {
		tail := e
		if len(tail) > 200 {
			tail = tail[len(tail)-200:]
		}
		t.Errorf("standard error on the stream: %d bytes, want %d; it ends in %q", len(e), want.Len(), tail)
	}
}
