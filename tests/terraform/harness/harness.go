// Package harness launches a provider binary exactly as Terraform does (go-plugin handshake,
// protocol 5 over gRPC, AutoMTLS) and gives tests its tfplugin5 client, its log records and
// helpers for the DynamicValue encoding.
package harness

import (
	"bufio"
	"bytes"
	"context"
	"crypto/tls"
	"encoding/json"
	"fmt"
	"io/ioutil"
	"os"
	"os/exec"
	"path/filepath"
	"strconv"
	"strings"
	"sync"
	"syscall"
	"testing"
	"time"

	"github.com/golang/protobuf/ptypes/empty"
	hclog "github.com/hashicorp/go-hclog"
	plugin "github.com/hashicorp/go-plugin"
	"google.golang.org/grpc"

	goplugin "e2eproto/goplugin"
	"e2eproto/tfplugin5"
)

// go-plugin appends the test process's environment after the one a test gives, and the last
// value of a variable wins, so settings the machine carries (a CA bundle, a proxy, the
// provider's own variables) would override a scenario's. Tests state their environment in full.
func init() {
	for _, kv := range os.Environ() {
		k := kv[:strings.IndexByte(kv, '=')]
		switch {
		case k == "SSL_CERT_FILE", k == "SSL_CERT_DIR", k == "CURL_CA_BUNDLE",
			strings.EqualFold(k, "HTTPS_PROXY"), strings.EqualFold(k, "HTTP_PROXY"),
			strings.EqualFold(k, "ALL_PROXY"), strings.EqualFold(k, "NO_PROXY"),
			k == "JWT_REFRESH_URL", k == "TF_LOG", k == "TF_LOG_PROVIDER", k == "TF_TEMP_LOG_PATH",
			k == "DEBUG", k == "SWAGGER_DEBUG", strings.HasPrefix(k, "TF_PROVIDER_"):
			os.Unsetenv(k)
		}
	}
}

// MagicCookieKey and MagicCookieValue are Terraform's handshake cookie for providers.
const (
	MagicCookieKey   = "TF_PLUGIN_MAGIC_COOKIE"
	MagicCookieValue = "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2"
	// ProviderBinaryName is the binary Terraform looks for.
	ProviderBinaryName = "terraform-provider-try-ostwyn-cloud"
)

// Handshake is Terraform's handshake configuration for protocol 5 providers.
var Handshake = plugin.HandshakeConfig{
	ProtocolVersion:  5,
	MagicCookieKey:   MagicCookieKey,
	MagicCookieValue: MagicCookieValue,
}

// BuildDir is the build tree under test (DRELM_BUILD_DIR, set by run.sh).
func BuildDir(t testing.TB) string {
	t.Helper()
	dir := os.Getenv("DRELM_BUILD_DIR")
	if dir == "" {
		t.Fatal("DRELM_BUILD_DIR is not set: run the Go tests through tests/terraform/run.sh BUILD_DIR")
	}
	return dir
}

// ProviderBinary is the path of the provider binary in the build tree, or of the named binary
// (a test provider) when a name is given.
func ProviderBinary(t testing.TB, name ...string) string {
	t.Helper()
	n := ProviderBinaryName
	if len(name) > 0 {
		n = name[0]
	}
	path := filepath.Join(BuildDir(t), n)
	if _, err := os.Stat(path); err != nil {
		// A Windows build tree: the same binary with Windows' suffix.
		if _, errExe := os.Stat(path + ".exe"); errExe == nil {
			return path + ".exe"
		}
		t.Fatalf("provider binary: %v", err)
	}
	return path
}

// command is how the binary is started: directly, or through the program DRELM_PROVIDER_RUNNER
// names (wine, for a Windows build), which passes on the environment and standard streams.
func command(binary string) *exec.Cmd {
	if runner := os.Getenv("DRELM_PROVIDER_RUNNER"); runner != "" {
		return exec.Command(runner, binary)
	}
	return exec.Command(binary)
}

// grpcProvider is the plugin type Terraform dispenses: it only wraps the gRPC connection.
type grpcProvider struct {
	plugin.NetRPCUnsupportedPlugin
}

func (grpcProvider) GRPCServer(*plugin.GRPCBroker, *grpc.Server) error {
	return fmt.Errorf("the harness is a client only")
}

func (grpcProvider) GRPCClient(_ context.Context, _ *plugin.GRPCBroker, c *grpc.ClientConn) (interface{}, error) {
	return tfplugin5.NewProviderClient(c), nil
}

// LogRecord is one JSON log record the provider wrote to its original standard error.
type LogRecord struct {
	Level     string
	Message   string
	Timestamp string
	Raw       string // the line as written
}

// Provider is a running provider process.
type Provider struct {
	tfplugin5.ProviderClient
	Client    *plugin.Client
	Conn      *grpc.ClientConn
	Cmd       *exec.Cmd
	TLSConfig *tls.Config // the client side of AutoMTLS: our certificate, the server's as root
	Addr      string      // host:port of the provider's listener

	mu     sync.Mutex // guards lines
	lines  []string
	stderr bytes.Buffer

	clientLog clientLog
}

// notExited is what go-plugin's client logs when a plugin is still running 2 s after the
// client asked it to shut down, just before it kills the process. Terraform logs the same.
const notExited = "plugin failed to exit gracefully"

// clientLog keeps what go-plugin's client logs itself (not the lines it passes on from the
// provider's standard error, which carry a module name).
type clientLog struct {
	mu       sync.Mutex // guards buf and messages
	buf      bytes.Buffer
	messages []string
}

func (l *clientLog) Write(b []byte) (int, error) {
	l.mu.Lock()
	defer l.mu.Unlock()
	l.buf.Write(b)
	for {
		i := bytes.IndexByte(l.buf.Bytes(), '\n')
		if i < 0 {
			break
		}
		var entry struct {
			Message string `json:"@message"`
			Module  string `json:"@module"`
		}
		line := l.buf.Next(i + 1)
		if json.Unmarshal(line, &entry) == nil && entry.Module == "" {
			l.messages = append(l.messages, entry.Message)
		}
	}
	return len(b), nil
}

func (l *clientLog) has(message string) bool {
	l.mu.Lock()
	defer l.mu.Unlock()
	for _, m := range l.messages {
		if m == message {
			return true
		}
	}
	return false
}

type lineWriter struct{ p *Provider }

func (w lineWriter) Write(b []byte) (int, error) {
	w.p.mu.Lock()
	defer w.p.mu.Unlock()
	w.p.stderr.Write(b)
	for {
		i := bytes.IndexByte(w.p.stderr.Bytes(), '\n')
		if i < 0 {
			break
		}
		w.p.lines = append(w.p.lines, string(w.p.stderr.Next(i + 1)[:i]))
	}
	return len(b), nil
}

// Start launches binary as Terraform does, with env added to the process environment, and
// returns once the handshake succeeded. The process is stopped when the test ends.
func Start(t testing.TB, binary string, env []string) *Provider {
	t.Helper()
	p := &Provider{}
	cmd := command(binary)
	cmd.Env = append([]string{}, env...)
	cfg := &plugin.ClientConfig{
		HandshakeConfig:  Handshake,
		VersionedPlugins: map[int]plugin.PluginSet{5: {"provider": grpcProvider{}}},
		Cmd:              cmd,
		AllowedProtocols: []plugin.Protocol{plugin.ProtocolGRPC},
		AutoMTLS:         true,
		Stderr:           lineWriter{p},
		Logger:           hclog.New(&hclog.LoggerOptions{Output: &p.clientLog, Level: hclog.Warn, JSONFormat: true}),
		StartTimeout:     startTimeout(),
	}
	p.Client = plugin.NewClient(cfg)
	p.Cmd = cmd
	t.Cleanup(func() {
		// The client asks the provider to shut down and kills it when it has not exited 2 s
		// later, as Terraform does; a provider that needs killing fails the test that started it.
		p.Client.Kill()
		if p.KilledAfterShutdown() {
			t.Errorf("the plugin client killed the provider: %s (not exited 2 s after Shutdown)", notExited)
		}
		if t.Failed() {
			t.Logf("provider standard error:\n%s", strings.Join(p.StderrLines(), "\n"))
		}
	})
	rpc, err := p.Client.Client()
	if err != nil {
		t.Fatalf("plugin handshake: %v\nstderr:\n%s", err, strings.Join(p.StderrLines(), "\n"))
	}
	raw, err := rpc.Dispense("provider")
	if err != nil {
		t.Fatalf("dispense provider: %v", err)
	}
	p.ProviderClient = raw.(tfplugin5.ProviderClient)
	p.Conn = rpc.(*plugin.GRPCClient).Conn
	p.TLSConfig = cfg.TLSConfig
	if rc := p.Client.ReattachConfig(); rc != nil {
		p.Addr = rc.Addr.String()
	}
	return p
}

// startTimeout bounds the handshake; a runner such as Wine may first have to start itself.
func startTimeout() time.Duration {
	if os.Getenv("DRELM_PROVIDER_RUNNER") != "" {
		return 60 * time.Second
	}
	return 10 * time.Second
}

// KilledAfterShutdown reports whether the plugin client had to kill the provider because it was
// still running 2 s after the client asked it to shut down (by Kill, or at the test's end).
func (p *Provider) KilledAfterShutdown() bool { return p.clientLog.has(notExited) }

// Pid is the provider's process id.
func (p *Provider) Pid() int { return p.Cmd.Process.Pid }

// PeakRSS is the provider process's peak resident memory in bytes.
func (p *Provider) PeakRSS(t testing.TB) int64 { return p.memory(t, "VmHWM:") }

// RSS is the provider process's resident memory in bytes.
func (p *Provider) RSS(t testing.TB) int64 { return p.memory(t, "VmRSS:") }

// memory is the value of one memory line of the provider's /proc status, in bytes.
func (p *Provider) memory(t testing.TB, key string) int64 {
	t.Helper()
	raw, err := os.ReadFile(fmt.Sprintf("/proc/%d/status", p.Pid()))
	if err != nil {
		t.Fatalf("provider memory: %v", err)
	}
	for _, l := range strings.Split(string(raw), "\n") {
		if f := strings.Fields(l); len(f) >= 2 && f[0] == key {
			kb, err := strconv.ParseInt(f[1], 10, 64)
			if err != nil {
				t.Fatalf("provider memory %q: %v", l, err)
			}
			return kb << 10
		}
	}
	t.Fatalf("provider memory: no %s in /proc/%d/status", key, p.Pid())
	return 0
}

// StderrLines is every line the provider wrote to its original standard error so far.
func (p *Provider) StderrLines() []string {
	p.mu.Lock()
	defer p.mu.Unlock()
	return append([]string(nil), p.lines...)
}

// Logs is every JSON log record among StderrLines.
func (p *Provider) Logs() []LogRecord {
	var out []LogRecord
	for _, l := range p.StderrLines() {
		var r map[string]interface{}
		if json.Unmarshal([]byte(l), &r) != nil {
			continue
		}
		s := func(k string) string { v, _ := r[k].(string); return v }
		out = append(out, LogRecord{Level: s("@level"), Message: s("@message"), Timestamp: s("@timestamp"), Raw: l})
	}
	return out
}

// WaitLog waits up to timeout for a log record that match accepts.
func (p *Provider) WaitLog(timeout time.Duration, match func(LogRecord) bool) (LogRecord, bool) {
	deadline := time.Now().Add(timeout)
	for {
		for _, r := range p.Logs() {
			if match(r) {
				return r, true
			}
		}
		if time.Now().After(deadline) {
			return LogRecord{}, false
		}
		time.Sleep(20 * time.Millisecond)
	}
}

// Stdio opens the GRPCStdio stream (what the provider writes to its captured standard output
// and error).
func (p *Provider) Stdio(ctx context.Context) (goplugin.GRPCStdio_StreamStdioClient, error) {
	return goplugin.NewGRPCStdioClient(p.Conn).StreamStdio(ctx, &empty.Empty{})
}

// Shutdown calls GRPCController.Shutdown, the way Terraform ends a provider.
func (p *Provider) Shutdown(ctx context.Context) error {
	// The controller's Empty message has the wire form of google.protobuf.Empty.
	return p.Conn.Invoke(ctx, "/plugin.GRPCController/Shutdown", &empty.Empty{}, &empty.Empty{})
}

// WaitExited waits up to timeout for the plugin client to see the process end.
func (p *Provider) WaitExited(timeout time.Duration) bool {
	deadline := time.Now().Add(timeout)
	for !p.Client.Exited() {
		if time.Now().After(deadline) {
			return false
		}
		time.Sleep(10 * time.Millisecond)
	}
	return true
}

// ExitCode is the process's exit status once WaitExited returned true (-1 when killed).
func (p *Provider) ExitCode() int {
	if p.Cmd.ProcessState == nil {
		return -1
	}
	return p.Cmd.ProcessState.ExitCode()
}

// ProcessGone reports whether process pid has ended (a zombie counts as ended).
func ProcessGone(pid int) bool {
	if err := syscall.Kill(pid, 0); err == syscall.ESRCH {
		return true
	}
	data, err := ioutil.ReadFile("/proc/" + strconv.Itoa(pid) + "/stat")
	if err != nil {
		return true
	}
	// The state follows the parenthesised command name.
	s := string(data)
	if i := strings.LastIndexByte(s, ')'); i >= 0 && i+2 < len(s) {
		return s[i+2] == 'Z' || s[i+2] == 'X'
	}
	return false
}

// WaitGone waits up to timeout for process pid to end.
func WaitGone(pid int, timeout time.Duration) bool {
	deadline := time.Now().Add(timeout)
	for !ProcessGone(pid) {
		if time.Now().After(deadline) {
			return false
		}
		time.Sleep(10 * time.Millisecond)
	}
	return true
}

// RunDirect runs binary outside the plugin client with exactly env (plus PATH) and returns its
// exit code and standard error; it fails the test if the process runs longer than timeout.
func RunDirect(t testing.TB, binary string, env []string, timeout time.Duration) (int, string) {
	t.Helper()
	ctx, cancel := context.WithTimeout(context.Background(), timeout)
	defer cancel()
	cmd := exec.CommandContext(ctx, binary)
	cmd.Env = append([]string{"PATH=" + os.Getenv("PATH")}, env...)
	var stderr bytes.Buffer
	cmd.Stderr = &stderr
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		t.Fatal(err)
	}
	if err := cmd.Start(); err != nil {
		t.Fatal(err)
	}
	go func() {
		// A process that did start serving prints its handshake line; end it so the caller sees
		// the difference between "refused to start" and "served".
		if line, _ := bufio.NewReader(stdout).ReadString('\n'); line != "" {
			cmd.Process.Signal(syscall.SIGTERM)
		}
	}()
	err = cmd.Wait()
	if ctx.Err() != nil {
		t.Fatalf("%s did not end within %v", binary, timeout)
	}
	if ee, ok := err.(*exec.ExitError); ok {
		return ee.ExitCode(), stderr.String()
	}
	if err != nil {
		t.Fatal(err)
	}
	return 0, stderr.String()
}
