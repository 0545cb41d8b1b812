package main

import (
	"bufio"
	"bytes"
	"context"
	"crypto/tls"
	"crypto/x509"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"sync"
	"testing"
	"time"
)

// The program as a script uses it: --print-env writes shell lines and closes its output, a
// shell that sources them gets every value back as written (a folder with a space and a quote
// in its name included), and a client given nothing but that environment lists the seeded
// images and networks under the identifiers the variables name; the host it asked the proxy for
// is named on standard error. Ending the context stops it.
func TestPrintedEnvironmentReachesTheSeededPlatform(t *testing.T) {
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	serving, stop := context.WithCancel(ctx)
	dir := filepath.Join(t.TempDir(), "it's a ca dir")
	r, w := io.Pipe()
	done := make(chan error, 1)
	var stderr lockedBuffer
	go func() { done <- run(serving, []string{"--print-env", "--dir", dir}, w, &stderr) }()

	// The output ends when the platform is ready: read to its end, bounded by ctx.
	lines := make(chan []byte, 1)
	go func() { b, _ := io.ReadAll(r); lines <- b }()
	var script []byte
	select {
	case script = <-lines:
	case err := <-done:
		t.Fatalf("run ended before its output did: %v\n%s", err, stderr.String())
	case <-ctx.Done():
		t.Fatal("--print-env never closed its output")
	}
	env := sourced(t, ctx, script)
	if got := env["SSL_CERT_FILE"]; filepath.Dir(got) != dir {
		t.Errorf("SSL_CERT_FILE = %q after the shell read it, want a file in %q", got, dir)
	}

	client := clientFrom(t, env)
	var imgs struct {
		Result []struct {
			ID   int64  `json:"image_id"`
			Name string `json:"name"`
		} `json:"result"`
	}
	get(t, ctx, client, env, "/locations/"+env["TF_VAR_location"]+"/vm-images", &imgs)
	var nets struct {
		Result []struct {
			ID int64 `json:"external_network_id"`
		} `json:"result"`
	}
	get(t, ctx, client, env, "/locations/"+env["TF_VAR_location"]+"/external-networks", &nets)
	if len(imgs.Result) != len(images) || fmt.Sprint(imgs.Result[0].ID) != env["TF_VAR_image_id"] || imgs.Result[0].Name != images[0].Name {
		t.Errorf("images %+v, TF_VAR_image_id %q: want %d images, the first named by the variable", imgs, env["TF_VAR_image_id"], len(images))
	}
	if len(nets.Result) != len(networks) || fmt.Sprint(nets.Result[0].ID) != env["TF_VAR_external_network_id"] {
		t.Errorf("networks %+v, TF_VAR_external_network_id %q", nets, env["TF_VAR_external_network_id"])
	}
	if want := "fake-platform: CONNECT api.platform.test:443\n"; !strings.Contains(stderr.String(), want) {
		t.Errorf("standard error does not name the host the proxy was asked for (%q):\n%s", want, stderr.String())
	}

	stop()
	select {
	case err := <-done:
		if err != nil {
			t.Errorf("run after the stop: %v", err)
		}
	case <-ctx.Done():
		t.Fatal("run did not end when its context did")
	}
	if _, err := client.Get(env["JWT_REFRESH_URL"]); err == nil {
		t.Error("the platform still answers after run returned")
	}
}

// Without a folder the CA lives in a temporary one that goes with the program; a wrong
// argument is a usage error, before anything starts.
func TestTemporaryFolderAndUsage(t *testing.T) {
	for _, tc := range []struct {
		name string
		args []string
		want error
	}{
		{"unknown flag", []string{"--seed=3"}, errUsage},
		{"stray argument", []string{"serve"}, errUsage},
		{"help", []string{"-h"}, flag.ErrHelp},
	} {
		t.Run(tc.name, func(t *testing.T) {
			var out, errOut bytes.Buffer
			ctx, cancel := context.WithTimeout(context.Background(), 10*time.Second)
			defer cancel()
			if err := run(ctx, tc.args, &out, &errOut); !errors.Is(err, tc.want) {
				t.Errorf("run(%q) = %v, want %v", tc.args, err, tc.want)
			}
			if out.Len() != 0 || !strings.Contains(errOut.String(), "usage: fake-platform") {
				t.Errorf("run(%q) wrote %q and on stderr %q", tc.args, out.String(), errOut.String())
			}
		})
	}

	t.Run("temporary CA folder", func(t *testing.T) {
		ctx, cancel := context.WithTimeout(context.Background(), 10*time.Second)
		defer cancel()
		serving, stop := context.WithCancel(ctx)
		r, w := io.Pipe()
		done := make(chan error, 1)
		go func() { done <- run(serving, nil, w, io.Discard) }()
		ca := ""
		sc := bufio.NewScanner(r)
		for ca == "" && sc.Scan() {
			if strings.HasPrefix(sc.Text(), "export SSL_CERT_FILE=") {
				ca = strings.TrimPrefix(sc.Text(), "export SSL_CERT_FILE=")
			}
		}
		go io.Copy(io.Discard, r)
		if ca == "" {
			t.Fatal("the description names no SSL_CERT_FILE")
		}
		if _, err := os.Stat(ca); err != nil {
			t.Fatalf("the CA file is not there while serving: %v", err)
		}
		stop()
		if err := <-done; err != nil {
			t.Fatal(err)
		}
		if _, err := os.Stat(filepath.Dir(ca)); !os.IsNotExist(err) {
			t.Errorf("the temporary folder %s outlives the program (%v)", filepath.Dir(ca), err)
		}
	})
}

// sourced runs the script in sh and returns the environment it leaves.
func sourced(t *testing.T, ctx context.Context, script []byte) map[string]string {
	t.Helper()
	f := filepath.Join(t.TempDir(), "env.sh")
	if err := os.WriteFile(f, script, 0o600); err != nil {
		t.Fatal(err)
	}
	cmd := exec.CommandContext(ctx, "sh", "-c", `. "$1" && env -0`, "sh", f)
	cmd.Env = []string{"PATH=" + os.Getenv("PATH")}
	out, err := cmd.Output()
	if err != nil {
		t.Fatalf("sh could not source the environment: %v\n%s", err, script)
	}
	env := map[string]string{}
	for _, kv := range strings.Split(string(out), "\x00") {
		if k, v, ok := strings.Cut(kv, "="); ok {
			env[k] = v
		}
	}
	for _, k := range []string{"HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy", "SSL_CERT_FILE", "JWT_REFRESH_URL", "TF_VAR_drelm_jwt",
		"TF_VAR_customer_id", "TF_VAR_location", "TF_VAR_image_id", "TF_VAR_external_network_id"} {
		if env[k] == "" {
			t.Errorf("the environment sets no %s:\n%s", k, script)
		}
	}
	return env
}

// clientFrom is an HTTPS client that knows only the proxy and the CA of env.
func clientFrom(t *testing.T, env map[string]string) *http.Client {
	t.Helper()
	pem, err := os.ReadFile(env["SSL_CERT_FILE"])
	if err != nil {
		t.Fatal(err)
	}
	roots := x509.NewCertPool()
	if !roots.AppendCertsFromPEM(pem) {
		t.Fatalf("SSL_CERT_FILE holds no certificate")
	}
	proxy, err := url.Parse(env["HTTPS_PROXY"])
	if err != nil {
		t.Fatal(err)
	}
	return &http.Client{Timeout: 10 * time.Second, Transport: &http.Transport{
		Proxy: http.ProxyURL(proxy), TLSClientConfig: &tls.Config{RootCAs: roots}}}
}

func get(t *testing.T, ctx context.Context, c *http.Client, env map[string]string, path string, out any) {
	t.Helper()
	req, _ := http.NewRequestWithContext(ctx, http.MethodGet,
		"https://api.platform.test/api/1/customers/"+env["TF_VAR_customer_id"]+path, nil)
	req.Header.Set("Authorization", "Bearer "+env["TF_VAR_drelm_jwt"])
	resp, err := c.Do(req)
	if err != nil {
		t.Fatalf("GET %s: %v", path, err)
	}
	defer resp.Body.Close()
	b, _ := io.ReadAll(resp.Body)
	if resp.StatusCode != http.StatusOK || json.Unmarshal(b, out) != nil {
		t.Fatalf("GET %s: %s %s", path, resp.Status, b)
	}
}

// lockedBuffer is standard error as the program's goroutines write it and the test reads it.
type lockedBuffer struct {
	mu sync.Mutex
	b  bytes.Buffer
}

func (l *lockedBuffer) Write(p []byte) (int, error) {
	l.mu.Lock()
	defer l.mu.Unlock()
	return l.b.Write(p)
}

func (l *lockedBuffer) String() string {
	l.mu.Lock()
	defer l.mu.Unlock()
	return l.b.String()
}
