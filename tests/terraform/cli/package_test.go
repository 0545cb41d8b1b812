//go:build terraformcli

package cli

import (
	"archive/zip"
	"bytes"
	"context"
	"crypto/sha256"
	"encoding/json"
	"encoding/pem"
	"fmt"
	"io"
	"net/http"
	"net/http/httptest"
	"os"
	"os/exec"
	"path/filepath"
	"runtime"
	"sort"
	"strings"
	"testing"
	"time"

	"e2e/harness"
)

// The provider as a release packs it: scripts/package.sh writes the zip, the sums and the
// manifest for the build's version into a folder that a packed filesystem mirror and, over
// HTTPS, a network mirror serve as it is. Each installs the provider, whose hash the lock file
// then records as the mirror's version file gives it, and the installed provider plans; the
// release files say what they claim (the zip holds the build's binary, executable, under the
// name Terraform looks for; the sums are those of the files; the manifest speaks protocol 5).
func TestInitFromThePackedRelease(t *testing.T) {
	t.Parallel()
	const version = "0.1.0"
	platformName := runtime.GOOS + "_" + runtime.GOARCH
	out := t.TempDir()
	ctx, cancel := context.WithTimeout(context.Background(), 2*time.Minute)
	defer cancel()
	wd, err := os.Getwd()
	if err != nil {
		t.Fatal(err)
	}
	// The package's folder is reached through a link in the build tree: the repository is
	// above where the link leads.
	here, err := filepath.EvalSymlinks(wd)
	if err != nil {
		t.Fatal(err)
	}
	repo := filepath.Join(here, "..", "..", "..")
	if b, err := exec.CommandContext(ctx, filepath.Join(repo, "scripts", "package.sh"), "--out", out,
		harness.BuildDir(t)).CombinedOutput(); err != nil {
		t.Fatalf("package.sh: %v\n%s", err, b)
	}
	dir := filepath.Join(out, "registry.terraform.io", "drelm", "try-ostwyn-cloud")
	prefix := "terraform-provider-try-ostwyn-cloud_" + version + "_"
	read := func(name string) []byte {
		t.Helper()
		b, err := os.ReadFile(filepath.Join(dir, name))
		if err != nil {
			t.Fatal(err)
		}
		return b
	}

	var index struct{ Versions map[string]any }
	var archives struct {
		Archives map[string]struct {
			URL    string
			Hashes []string
		}
	}
	if json.Unmarshal(read("index.json"), &index) != nil || index.Versions[version] == nil {
		t.Fatalf("index.json does not list %s: %s", version, read("index.json"))
	}
	if json.Unmarshal(read(version+".json"), &archives) != nil || len(archives.Archives[platformName].Hashes) == 0 {
		t.Fatalf("%s.json lists no hashed %s archive: %s", version, platformName, read(version+".json"))
	}
	h1 := archives.Archives[platformName].Hashes[0]
	zipName := archives.Archives[platformName].URL
	if zipName != prefix+platformName+".zip" {
		t.Errorf("the %s archive is %q, want %q", platformName, zipName, prefix+platformName+".zip")
	}

	var manifest struct {
		Version  int
		Metadata struct {
			ProtocolVersions []string `json:"protocol_versions"`
		}
	}
	if err := json.Unmarshal(read(prefix+"manifest.json"), &manifest); err != nil || manifest.Version != 1 ||
		fmt.Sprint(manifest.Metadata.ProtocolVersions) != "[5.0]" {
		t.Errorf("the manifest is not of protocol 5.0 alone (%v): %s", err, read(prefix+"manifest.json"))
	}
	var listed []string
	for _, line := range strings.Split(strings.TrimSpace(string(read(prefix+"SHA256SUMS"))), "\n") {
		sum, name, ok := strings.Cut(line, "  ")
		if got := sha256.Sum256(read(name)); !ok || sum != fmt.Sprintf("%x", got) {
			t.Errorf("SHA256SUMS line %q does not match %s", line, name)
		}
		listed = append(listed, name)
	}
	if want := []string{zipName, prefix + "manifest.json"}; !sort.StringsAreSorted(listed) ||
		fmt.Sprint(listed) != fmt.Sprint(sortedCopy(want)) {
		t.Errorf("SHA256SUMS lists %v, want %v in order", listed, sortedCopy(want))
	}

	z, err := zip.OpenReader(filepath.Join(dir, zipName))
	if err != nil {
		t.Fatal(err)
	}
	defer z.Close()
	binary, err := os.ReadFile(harness.ProviderBinary(t))
	if err != nil {
		t.Fatal(err)
	}
	if len(z.File) != 1 || z.File[0].Name != "terraform-provider-try-ostwyn-cloud_v"+version || z.File[0].Mode() != 0o755 {
		t.Fatalf("the zip should hold the executable terraform-provider-try-ostwyn-cloud_v%s alone: %v", version, z.File)
	}
	f, err := z.File[0].Open()
	if err != nil {
		t.Fatal(err)
	}
	packed, err := io.ReadAll(f)
	f.Close()
	if err != nil || !bytes.Equal(packed, binary) {
		t.Fatalf("the zip does not hold the build's binary (%v)", err)
	}

	// The folder as a network mirror serves it: plain files over HTTPS.
	srv := httptest.NewTLSServer(http.FileServer(http.Dir(out)))
	t.Cleanup(srv.Close)

	for _, mirror := range []struct{ name, block, lockFlag string }{
		{"filesystem", fmt.Sprintf("filesystem_mirror {\n    path = %q\n", out), "-fs-mirror=" + out},
		{"network", fmt.Sprintf("network_mirror {\n    url = %q\n", srv.URL+"/"), "-net-mirror=" + srv.URL + "/"},
	} {
		mirror := mirror
		t.Run(mirror.name, func(t *testing.T) {
			t.Parallel()
			p, vars := platform(t)
			w := newWorkdir(t, p, "init", vars, "provider_installation {\n  "+mirror.block+
				"    include = [\"drelm/try-ostwyn-cloud\"]\n  }\n}\n")
			// Terraform trusts the test server's certificate and the provider the fake's CA.
			bundle := filepath.Join(t.TempDir(), "ca.pem")
			certs := append(append([]byte{}, p.CAPEM...),
				pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: srv.Certificate().Raw})...)
			if err := os.WriteFile(bundle, certs, 0o644); err != nil {
				t.Fatal(err)
			}
			w.env = append(w.env, "SSL_CERT_FILE="+bundle)
			w.Steps([]Step{
				{Name: "init", Args: []string{"init"},
					Check: func(t *testing.T, w *Workdir, r Result) {
						if !strings.Contains(r.Stdout, "Installing drelm/try-ostwyn-cloud v"+version) {
							t.Errorf("init did not install the packed version: %s", r.Stdout)
						}
						if lock := w.ReadFile(".terraform.lock.hcl"); !strings.Contains(lock, `"`+h1+`"`) {
							t.Errorf("the lock file lacks the package's hash %s:\n%s", h1, lock)
						}
					}},
				{Name: "plan", Args: []string{"plan", "-detailed-exitcode"}, Exit: 2},
				{Name: "lock every packed platform", Before: func(w *Workdir) { os.Remove(filepath.Join(w.Dir, ".terraform.lock.hcl")) },
					Args: append([]string{"providers", "lock", mirror.lockFlag}, platformFlags(archives.Archives)...),
					Check: func(t *testing.T, w *Workdir, r Result) {
						lock := w.ReadFile(".terraform.lock.hcl")
						for p, a := range archives.Archives {
							if !strings.Contains(lock, `"`+a.Hashes[0]+`"`) {
								t.Errorf("the lock file lacks the %s hash %s:\n%s", p, a.Hashes[0], lock)
							}
						}
					}},
			})
		})
	}
}

func platformFlags[V any](archives map[string]V) []string {
	var out []string
	for p := range archives {
		out = append(out, "-platform="+p)
	}
	sort.Strings(out)
	return append(out, "drelm/try-ostwyn-cloud")
}

func sortedCopy(s []string) []string {
	out := append([]string{}, s...)
	sort.Strings(out)
	return out
}
