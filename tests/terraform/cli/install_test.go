//go:build terraformcli

package cli

import (
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"runtime"
	"strings"
	"testing"

	"e2e/harness"
)

// The provider as a team installs it: the build's install component lays it out in one of
// Terraform's implicit local mirror folders of a home, and a configuration that pins its
// version initializes from there without a registry, writes the lock file, and plans. No CLI
// configuration names the provider: the mirror folder alone is found.
func TestInitFromTheInstalledMirror(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "init", vars, "# nothing: the implicit local mirror folders are found by themselves\n")
	const version = "0.1.0"
	plugins := filepath.Join(w.Home, ".terraform.d", "plugins")
	out, err := exec.Command("cmake", "--install", harness.BuildDir(t), "--component", "terraform-plugin",
		"--prefix", plugins).CombinedOutput()
	if err != nil {
		t.Fatalf("cmake --install: %v\n%s", err, out)
	}
	want := filepath.Join(plugins, "registry.terraform.io", "drelm", "try-ostwyn-cloud", version,
		runtime.GOOS+"_"+runtime.GOARCH, "terraform-provider-try-ostwyn-cloud_v"+version)
	if st, err := os.Stat(want); err != nil || st.Mode()&0o111 == 0 {
		t.Fatalf("the install laid out no executable %s (%v); it wrote:\n%s", want, err, out)
	}
	w.Steps([]Step{
		{Name: "init", Args: []string{"init"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				if !strings.Contains(r.Stdout, "Installing drelm/try-ostwyn-cloud v"+version) {
					t.Errorf("init did not install the pinned version: %s", r.Stdout)
				}
				lock := w.ReadFile(".terraform.lock.hcl")
				for _, want := range []*regexp.Regexp{
					regexp.MustCompile(`provider "registry\.terraform\.io/drelm/try-ostwyn-cloud" \{`),
					regexp.MustCompile(`version\s*=\s*"` + regexp.QuoteMeta(version) + `"`),
					regexp.MustCompile(`constraints\s*=\s*"` + regexp.QuoteMeta(version) + `"`),
					regexp.MustCompile(`"h1:[A-Za-z0-9+/=]+"`),
				} {
					if !want.MatchString(lock) {
						t.Errorf("the lock file lacks %s:\n%s", want, lock)
					}
				}
			}},
		{Name: "plan", Args: []string{"plan", "-detailed-exitcode"}, Exit: 2,
			Check: func(t *testing.T, w *Workdir, r Result) {
				for _, want := range []string{"try-ostwyn-cloud_dns_record.www will be created", "1 to add, 0 to change, 0 to destroy"} {
					if !strings.Contains(r.Stdout, want) {
						t.Errorf("the plan does not say %q: %s", want, r.Stdout)
					}
				}
				if strings.Contains(r.Stdout+r.Stderr, "Provider development overrides") {
					t.Errorf("the installed provider is taken as a development override")
				}
			}},
		{Name: "a second init keeps the lock", Args: []string{"init"},
			Check: func(t *testing.T, w *Workdir, r Result) {
				if !strings.Contains(r.Stdout, "Reusing previous version of drelm/try-ostwyn-cloud from the dependency lock file") {
					t.Errorf("the second init did not reuse the locked version: %s", r.Stdout)
				}
			}},
	})
}
