//go:build terraformcli

package cli

import (
	"bufio"
	"context"
	"io"
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"sort"
	"strings"
	"syscall"
	"testing"

	"e2e/fake"
	"e2e/harness"
)

// The fake platform's program as the README has a user try a configuration of their own beside
// a provider of the public registry: the program built and started with --print-env, its lines
// sourced by the shell that runs terraform, this provider installed in the home's local mirror.
// With hashicorp/null beside it, terraform init goes to the registry itself (which cannot be
// reached from here, so init fails, saying so) and the fake's proxy is asked for no host but
// the platform's. In the same environment this provider still reaches the platform through the
// proxy: the image page's example, run as a user copies it, finds an image the program holds.
func TestFakeProgramBesideARegistryProvider(t *testing.T) {
	t.Parallel()
	ctx, cancel := context.WithTimeout(context.Background(), 3*cmdBudget)
	defer cancel()
	root := t.TempDir()
	fp := startFakeProgram(t, ctx, root)
	home := filepath.Join(root, "home")
	if out, err := exec.CommandContext(ctx, "cmake", "--install", harness.BuildDir(t), "--component", "terraform-plugin",
		"--prefix", filepath.Join(home, ".terraform.d", "plugins")).CombinedOutput(); err != nil {
		t.Fatalf("cmake --install: %v\n%s", err, out)
	}
	platformHosts := map[string]bool{apiHost(t) + ":443": true}
	if u := fp.env["JWT_REFRESH_URL"]; u != "" {
		platformHosts[strings.SplitN(strings.TrimPrefix(u, "https://"), "/", 2)[0]+":443"] = true
	}
	example := func(parts ...string) string {
		b, err := os.ReadFile(filepath.Join(append([]string{"..", "..", "..", "examples"}, parts...)...))
		if err != nil {
			t.Fatal(err)
		}
		return string(b)
	}
	beside, err := os.ReadFile(filepath.Join("testdata", "beside_registry", "main.tf"))
	if err != nil {
		t.Fatal(err)
	}
	// terraform in a shell that sourced the printed lines, with nothing else of this machine's.
	terraform := func(files map[string]string, args ...string) (string, int) {
		t.Helper()
		dir, err := os.MkdirTemp(root, "work")
		if err != nil {
			t.Fatal(err)
		}
		for name, text := range files {
			if err := os.WriteFile(filepath.Join(dir, name), []byte(text), 0o644); err != nil {
				t.Fatal(err)
			}
		}
		var out strings.Builder
		for _, a := range [][]string{{"init", "-no-color", "-input=false"}, args} {
			if len(a) == 0 {
				continue
			}
			cmd := exec.CommandContext(ctx, "sh", "-c", `. "$1" && shift && exec "$@"`, "sh", fp.script, terraformBin)
			cmd.Args = append(cmd.Args, a...)
			cmd.Dir = dir
			cmd.Env = []string{"PATH=" + os.Getenv("PATH"), "HOME=" + home, "CHECKPOINT_DISABLE=1", "TF_IN_AUTOMATION=1", "TF_INPUT=0"}
			b, err := cmd.CombinedOutput()
			out.Write(b)
			if cmd.ProcessState == nil {
				t.Fatalf("terraform %s: %v", strings.Join(a, " "), err)
			}
			if code := cmd.ProcessState.ExitCode(); err != nil || code != 0 {
				return out.String(), code
			}
		}
		return out.String(), 0
	}
	offPlatform := func(step string) {
		t.Helper()
		for _, target := range fp.connects(t) {
			if !platformHosts[target] {
				t.Errorf("%s: the fake's proxy was asked for %s, which is not the platform's (%v)", step, target, platformHosts)
			}
		}
	}

	// Where the registry can be reached, init succeeds; here it fails at the registry's own address.
	out, code := terraform(map[string]string{"main.tf": string(beside)})
	if code != 0 && !strings.Contains(out, "could not connect to registry.terraform.io") ||
		strings.Contains(out, "does not offer a Terraform provider registry") {
		t.Errorf("init beside hashicorp/null (exit %d) did not go to the registry itself:\n%s", code, out)
	}
	offPlatform("init beside a registry provider")

	image := strings.ReplaceAll(example("data-sources", "image", "data-source.tf"), `"my-customer"`, `"`+fake.DefaultCustomer+`"`)
	out, code = terraform(map[string]string{"provider.tf": example("provider", "provider.tf"), "image.tf": image},
		"plan", "-no-color", "-input=false")
	if want := regexp.MustCompile(`ubuntu_image_id\s*=\s*` + regexp.QuoteMeta(fp.env["TF_VAR_image_id"]) + `\b`); code != 0 || !want.MatchString(out) {
		t.Errorf("the image example's plan (exit %d) should show ubuntu_image_id = %s:\n%s", code, fp.env["TF_VAR_image_id"], out)
	}
	if len(fp.connects(t)) == 0 {
		t.Errorf("the plan read the platform, yet the fake's proxy was asked for nothing:\n%s", fp.stderr(t))
	}
	offPlatform("a plan of this provider")
}

// fakeProgram is cmd/fake-platform running, with the shell lines it printed.
type fakeProgram struct {
	script string            // the --print-env lines, as a file to source
	env    map[string]string // what a shell has once it sourced them
	log    string            // its standard error
}

// startFakeProgram builds the program and runs it with --print-env until the test ends.
func startFakeProgram(t *testing.T, ctx context.Context, root string) *fakeProgram {
	t.Helper()
	bin := filepath.Join(root, "fake-platform")
	// The GOPATH and cache of tests/terraform/cli/run.sh, from this test's environment.
	if out, err := exec.CommandContext(ctx, "go", "build", "-o", bin, "e2e/fake/cmd/fake-platform").CombinedOutput(); err != nil {
		t.Fatalf("go build the fake platform's program: %v\n%s", err, out)
	}
	fp := &fakeProgram{script: filepath.Join(root, "env.sh"), log: filepath.Join(root, "fake-platform.log")}
	logFile, err := os.Create(fp.log)
	if err != nil {
		t.Fatal(err)
	}
	defer logFile.Close()
	cmd := exec.CommandContext(ctx, bin, "--print-env", "--dir", filepath.Join(root, "ca"))
	cmd.Env = []string{"PATH=" + os.Getenv("PATH"), "TMPDIR=" + root}
	cmd.Stderr = logFile
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		t.Fatal(err)
	}
	if err := cmd.Start(); err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() {
		_ = cmd.Process.Signal(syscall.SIGTERM)
		_ = cmd.Wait()
	})
	// Its output ends once the platform serves (or the program is gone, killed at ctx's end).
	lines, err := io.ReadAll(stdout)
	if err != nil || len(lines) == 0 {
		t.Fatalf("fake-platform --print-env gave %q (%v):\n%s", lines, err, fp.stderr(t))
	}
	if err := os.WriteFile(fp.script, lines, 0o600); err != nil {
		t.Fatal(err)
	}
	out, err := exec.CommandContext(ctx, "sh", "-c", `. "$1" && env -0`, "sh", fp.script).Output()
	if err != nil {
		t.Fatalf("sh could not source the printed lines: %v\n%s", err, lines)
	}
	fp.env = map[string]string{}
	for _, kv := range strings.Split(string(out), "\x00") {
		if k, v, ok := strings.Cut(kv, "="); ok {
			fp.env[k] = v
		}
	}
	return fp
}

func (fp *fakeProgram) stderr(t *testing.T) string {
	t.Helper()
	b, err := os.ReadFile(fp.log)
	if err != nil {
		t.Fatal(err)
	}
	return string(b)
}

// connects is every host:port the proxy has been asked for so far, each once, sorted. The program
// names one before it answers its CONNECT, so a command that has ended has had all its own named.
func (fp *fakeProgram) connects(t *testing.T) []string {
	t.Helper()
	seen := map[string]bool{}
	sc := bufio.NewScanner(strings.NewReader(fp.stderr(t)))
	for sc.Scan() {
		if line := sc.Text(); strings.HasPrefix(line, "fake-platform: CONNECT ") {
			seen[strings.TrimPrefix(line, "fake-platform: CONNECT ")] = true
		}
	}
	var out []string
	for target := range seen {
		out = append(out, target)
	}
	sort.Strings(out)
	return out
}

// apiHost is the API host the provider of the build tree was generated with.
func apiHost(t *testing.T) string {
	t.Helper()
	b, err := os.ReadFile(filepath.Join(harness.BuildDir(t), "CMakeCache.txt"))
	if err != nil {
		t.Fatal(err)
	}
	m := regexp.MustCompile(`(?m)^DRELM_API_HOST:STRING=(.+)$`).FindSubmatch(b)
	if m == nil {
		t.Fatal("CMakeCache.txt names no DRELM_API_HOST")
	}
	return strings.TrimSpace(string(m[1]))
}
