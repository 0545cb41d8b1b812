//go:build terraformcli

package cli

import (
	"bytes"
	"context"
	"encoding/json"
	"flag"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"reflect"
	"regexp"
	"sort"
	"strings"
	"sync"
	"syscall"
	"testing"
	"time"

	"e2e/fake"
	"e2e/harness"
)

// terraformBin is the Terraform CLI under test: TERRAFORM, else terraform on PATH.
var terraformBin string

func TestMain(m *testing.M) {
	bin := os.Getenv("TERRAFORM")
	if bin == "" {
		found, err := exec.LookPath("terraform")
		if err != nil {
			fmt.Fprintln(os.Stderr, "cli: no terraform on PATH: set TERRAFORM=/path/to/terraform")
			os.Exit(1)
		}
		bin = found
	}
	abs, err := filepath.Abs(bin)
	if err == nil {
		bin = abs
	}
	if _, err := os.Stat(bin); err != nil {
		fmt.Fprintf(os.Stderr, "cli: terraform: %v\n", err)
		os.Exit(1)
	}
	terraformBin = bin
	code := m.Run()
	// A full run sees every tolerated finding: one it no longer sees is to be taken off the list.
	if f := flag.Lookup("test.run"); code == 0 && f != nil && f.Value.String() == "" {
		for i, tol := range tolerated {
			if seenTols[i] == 0 {
				fmt.Fprintf(os.Stderr, "cli: no command logged the tolerated finding %s for %s%s %q: take it off the list\n",
					tol.kind, rpfx, tol.typ, tol.problem)
				code = 1
			}
		}
	}
	os.Exit(code)
}

const (
	location  = "loc1"
	rpfx      = harness.ResourcePrefix // "try-ostwyn-cloud_"
	cmdBudget = 3 * time.Minute        // one terraform command, however slow the machine
)

// platform is a fake platform with what every configuration here refers to (a location with
// an image and an external network), and the variables that name them.
func platform(t *testing.T) (*fake.Platform, map[string]any) {
	t.Helper()
	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: location})
	image := p.AddImage(location, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	network := p.AddExternalNetwork(location, fake.ExternalNetwork{Name: "public"})
	return p, map[string]any{"customer_id": fake.DefaultCustomer, "location": location,
		"image_id": image, "network_id": network}
}

// Workdir is one Terraform working directory with its own home, CLI configuration and state.
// Every command runs at TF_LOG=trace into a log file of its own; each is checked for findings
// Terraform tolerates and for secrets as it ends.
type Workdir struct {
	T    *testing.T
	P    *fake.Platform
	Dir  string
	Home string
	vars map[string]any
	env  []string
	logs string
	n    int
	// The tokens the provider was given or may have renewed to; secrets seen in states.
	tokens []string
}

// devOverrides is the CLI configuration every test but the installation one uses: the provider
// straight from the build tree, no registry.
const devOverrides = `provider_installation {
  dev_overrides {
    "drelm/try-ostwyn-cloud" = %q
  }
  direct {}
}
`

// newWorkdir lays out a working directory with the configuration files of testdata/<config>
// and the variables they share (none when config is empty), and their values in
// terraform.tfvars.json; the token reaches
// Terraform as TF_VAR_jwt, never as a file. cliConfig is the CLI configuration's text.
func newWorkdir(t *testing.T, p *fake.Platform, config string, vars map[string]any, cliConfig string) *Workdir {
	t.Helper()
	root := t.TempDir()
	w := &Workdir{T: t, P: p, Dir: filepath.Join(root, "work"), Home: filepath.Join(root, "home"),
		logs: filepath.Join(root, "logs"), vars: map[string]any{}}
	for _, d := range []string{w.Dir, w.Home, w.logs} {
		if err := os.MkdirAll(d, 0o755); err != nil {
			t.Fatal(err)
		}
	}
	if config != "" {
		files, _ := filepath.Glob(filepath.Join("testdata", config, "*.tf"))
		if len(files) == 0 {
			t.Fatalf("no configuration in testdata/%s", config)
		}
		for _, f := range append(files, filepath.Join("testdata", "variables.tf")) {
			b, err := os.ReadFile(f)
			if err != nil {
				t.Fatal(err)
			}
			w.WriteFile(filepath.Base(f), string(b))
		}
	}
	for k, v := range vars {
		w.vars[k] = v
	}
	w.writeVars()
	if cliConfig == "" {
		cliConfig = fmt.Sprintf(devOverrides, harness.BuildDir(t))
	}
	rc := filepath.Join(root, "terraformrc")
	if err := os.WriteFile(rc, []byte(cliConfig), 0o644); err != nil {
		t.Fatal(err)
	}
	// The trace logs of a failed test are kept in the build tree, one folder per test.
	t.Cleanup(func() {
		if !t.Failed() {
			return
		}
		kept := filepath.Join(harness.BuildDir(t), "terraform-cli-logs",
			regexp.MustCompile(`[^A-Za-z0-9_.-]+`).ReplaceAllString(t.Name(), "_"))
		os.RemoveAll(kept)
		if err := os.MkdirAll(filepath.Dir(kept), 0o755); err == nil && os.Rename(w.logs, kept) == nil {
			t.Logf("Terraform's logs are kept in %s", kept)
		} else if err := exec.Command("cp", "-r", w.logs, kept).Run(); err == nil {
			t.Logf("Terraform's logs are kept in %s", kept)
		}
	})
	tok := p.Token()
	w.tokens = append(w.tokens, tok)
	w.env = append([]string{"PATH=" + os.Getenv("PATH"), "HOME=" + w.Home, "TF_CLI_CONFIG_FILE=" + rc,
		"CHECKPOINT_DISABLE=1", "TF_IN_AUTOMATION=1", "TF_INPUT=0", "TF_VAR_jwt=" + tok}, p.Env()...)
	return w
}

func (w *Workdir) WriteFile(name, text string) {
	w.T.Helper()
	if err := os.WriteFile(filepath.Join(w.Dir, name), []byte(text), 0o644); err != nil {
		w.T.Fatal(err)
	}
}

func (w *Workdir) ReadFile(name string) string {
	w.T.Helper()
	b, err := os.ReadFile(filepath.Join(w.Dir, name))
	if err != nil {
		w.T.Fatal(err)
	}
	return string(b)
}

// SetVar changes one variable of terraform.tfvars.json for the commands after it.
func (w *Workdir) SetVar(name string, v any) {
	w.vars[name] = v
	w.writeVars()
}

func (w *Workdir) writeVars() {
	b, err := json.MarshalIndent(w.vars, "", "  ")
	if err != nil {
		w.T.Fatal(err)
	}
	w.WriteFile("terraform.tfvars.json", string(b))
}

// Result is one finished terraform command.
type Result struct {
	Args           []string
	Exit           int
	Stdout, Stderr string
	LogPath        string
	secrets        map[string]string // what String never prints
}

func (r Result) String() string {
	s := fmt.Sprintf("terraform %s: exit %d\n--- stdout\n%s\n--- stderr\n%s", strings.Join(r.Args, " "),
		r.Exit, tail(r.Stdout, 6000), tail(r.Stderr, 6000))
	for name, v := range r.secrets {
		s = strings.ReplaceAll(s, v, "<"+name+">")
	}
	return s
}

func tail(s string, n int) string {
	if len(s) > n {
		return "..." + s[len(s)-n:]
	}
	return s
}

// Running is a terraform command that has been started.
type Running struct {
	w              *Workdir
	cmd            *exec.Cmd
	res            Result
	stdout, stderr bytes.Buffer
	cancel         context.CancelFunc
}

// Flags every run adds after the subcommand: plain text, and as many operations at once as a
// configuration allows.
var (
	noColor     = map[string]bool{"init": true, "validate": true, "plan": true, "apply": true, "destroy": true, "import": true, "show": true}
	parallelism = map[string]bool{"plan": true, "apply": true, "destroy": true}
)

// Start runs terraform with args in the working directory, in a process group of its own (what
// a terminal's Ctrl-C reaches is the group).
func (w *Workdir) Start(args ...string) *Running {
	w.T.Helper()
	full := append([]string{}, args...)
	if len(args) > 0 {
		var extra []string
		if noColor[args[0]] {
			extra = append(extra, "-no-color")
		}
		if parallelism[args[0]] {
			extra = append(extra, "-parallelism=50")
		}
		full = append(append([]string{args[0]}, extra...), args[1:]...)
	}
	w.n++
	name := fmt.Sprintf("%02d-%s.log", w.n, strings.Join(strings.Fields(strings.Join(args, "_")), "_"))
	name = regexp.MustCompile(`[^A-Za-z0-9_.-]+`).ReplaceAllString(name, "_")
	if len(name) > 80 {
		name = name[:76] + ".log"
	}
	r := &Running{w: w, res: Result{Args: full, LogPath: filepath.Join(w.logs, name)}}
	ctx, cancel := context.WithTimeout(context.Background(), cmdBudget)
	r.cancel = cancel
	r.cmd = exec.CommandContext(ctx, terraformBin, full...)
	r.cmd.Dir = w.Dir
	r.cmd.Env = append(append([]string{}, w.env...), "TF_LOG=trace", "TF_LOG_PATH="+r.res.LogPath)
	r.cmd.Stdout, r.cmd.Stderr = &r.stdout, &r.stderr
	r.cmd.SysProcAttr = &syscall.SysProcAttr{Setpgid: true}
	if err := r.cmd.Start(); err != nil {
		cancel()
		w.T.Fatalf("terraform %s: %v", strings.Join(full, " "), err)
	}
	return r
}

// Interrupt sends SIGINT to the command's process group, as Ctrl-C at a terminal does.
func (r *Running) Interrupt() {
	if err := syscall.Kill(-r.cmd.Process.Pid, syscall.SIGINT); err != nil {
		r.w.T.Fatalf("SIGINT: %v", err)
	}
}

// LogHas says whether the command's log holds s so far.
func (r *Running) LogHas(s string) bool {
	b, _ := os.ReadFile(r.res.LogPath)
	return bytes.Contains(b, []byte(s))
}

// Wait waits for the command, then checks its log and output.
func (r *Running) Wait() Result {
	r.w.T.Helper()
	defer r.cancel()
	err := r.cmd.Wait()
	r.res.Stdout, r.res.Stderr = r.stdout.String(), r.stderr.String()
	r.res.Exit = r.cmd.ProcessState.ExitCode()
	if err != nil && r.res.Exit < 0 {
		r.w.T.Errorf("terraform %s: %v (budget %v)", strings.Join(r.res.Args, " "), err, cmdBudget)
	}
	r.w.check(&r.res)
	return r.res
}

// Run runs one command to its end.
func (w *Workdir) Run(args ...string) Result {
	w.T.Helper()
	return w.Start(args...).Wait()
}

// Terraform runs one command and fails the test unless it exits with want.
func (w *Workdir) Terraform(want int, args ...string) Result {
	w.T.Helper()
	r := w.Run(args...)
	if r.Exit != want {
		w.T.Fatalf("want exit %d from %s", want, r)
	}
	return r
}

// Step is one command of a test's sequence, with the exit status it must end with and what
// must hold after it.
type Step struct {
	Name   string
	Before func(w *Workdir)
	Args   []string
	Exit   int
	Check  func(t *testing.T, w *Workdir, r Result)
}

// Steps runs a sequence in order, stopping at the first step that fails.
func (w *Workdir) Steps(steps []Step) {
	w.T.Helper()
	for _, s := range steps {
		if s.Before != nil {
			s.Before(w)
		}
		r := w.Run(s.Args...)
		if r.Exit != s.Exit {
			w.T.Fatalf("step %q: want exit %d from %s", s.Name, s.Exit, r)
		}
		if s.Check != nil {
			s.Check(w.T, w, r)
		}
		if w.T.Failed() {
			w.T.Fatalf("step %q failed; its command: %s", s.Name, r)
		}
	}
}

// --- What Terraform tolerates from a legacy-type-system provider ---

// A finding is one problem Terraform logs, at TF_LOG=trace, under "produced an invalid plan" or
// "produced an unexpected new value" for a resource it then keeps using.
type finding struct {
	kind, typ, problem string
}

// toleratedFinding names a finding the provider is known to cause and why it is harmless.
// problem matches the whole problem text.
type toleratedFinding struct {
	kind, typ string
	problem   *regexp.Regexp
	reason    string
}

var findingHead = regexp.MustCompile(`\[WARN\] +Provider ".*" produced (an invalid plan|an unexpected new value) for ([a-z0-9_-]+)\.`)

// findings reads the findings of one command's log.
func findings(log string) []finding {
	var out []finding
	lines := strings.Split(log, "\n")
	for i := 0; i < len(lines); i++ {
		m := findingHead.FindStringSubmatch(lines[i])
		if m == nil {
			continue
		}
		kind := strings.TrimPrefix(m[1], "an ")
		for j := i + 1; j < len(lines); j++ {
			l := strings.TrimSpace(lines[j])
			if lines[j] == "" || (lines[j][0] != ' ' && lines[j][0] != '\t') {
				break
			}
			if strings.HasPrefix(l, "- ") {
				out = append(out, finding{kind, strings.TrimPrefix(m[2], rpfx), strings.TrimPrefix(l, "- ")})
			}
		}
	}
	return out
}

var (
	seenMu   sync.Mutex
	seenTols = map[int]int{} // tolerated index -> times seen, over the whole run
)

func (w *Workdir) checkFindings(r *Result, log string) {
	for _, f := range findings(log) {
		ok := false
		for i, tol := range tolerated {
			if tol.kind == f.kind && tol.typ == f.typ && tol.problem.MatchString(f.problem) {
				ok = true
				seenMu.Lock()
				seenTols[i]++
				seenMu.Unlock()
				break
			}
		}
		if !ok {
			w.T.Errorf("terraform %s: Terraform found %s for %s: %q, which no tolerated finding names",
				strings.Join(r.Args, " "), f.kind, rpfx+f.typ, f.problem)
		}
	}
}

// --- Secrets ---

// secrets names every secret this working directory has met: the tokens and their signature
// parts, and each password and secret that a state file holds.
func (w *Workdir) secrets() map[string]string {
	out := map[string]string{}
	if tok := w.P.Token(); tok != w.tokens[len(w.tokens)-1] {
		w.tokens = append(w.tokens, tok)
	}
	for i, tok := range w.tokens {
		out[fmt.Sprintf("token %d", i)] = tok
		if parts := strings.Split(tok, "."); len(parts) == 3 {
			out[fmt.Sprintf("signature of token %d", i)] = parts[2]
		}
	}
	files, _ := filepath.Glob(filepath.Join(w.Dir, "terraform.tfstate*"))
	for _, f := range files {
		b, err := os.ReadFile(f)
		if err != nil {
			continue
		}
		var st any
		if json.Unmarshal(b, &st) != nil {
			continue
		}
		walkSecrets(st, "", out)
	}
	for k, v := range out {
		if len(v) < 6 { // too short to tell apart from ordinary text
			delete(out, k)
		}
	}
	return out
}

func walkSecrets(v any, path string, out map[string]string) {
	switch x := v.(type) {
	case map[string]any:
		for k, e := range x {
			if s, ok := e.(string); ok && (k == "secret" || k == "password") && s != "" {
				out[path+"."+k] = s
				continue
			}
			walkSecrets(e, path+"."+k, out)
		}
	case []any:
		for i, e := range x {
			walkSecrets(e, fmt.Sprintf("%s[%d]", path, i), out)
		}
	}
}

// showsState: commands whose output is the state itself, secrets and all.
func showsState(args []string) bool {
	return len(args) > 0 && (args[0] == "show" || (args[0] == "state" && len(args) > 1 && args[1] == "pull"))
}

func (w *Workdir) check(r *Result) {
	w.T.Helper()
	b, err := os.ReadFile(r.LogPath)
	if err != nil {
		w.T.Errorf("terraform %s wrote no log: %v", strings.Join(r.Args, " "), err)
	}
	log := string(b)
	w.checkFindings(r, log)
	// Terraform shows the provider's own fault (a key its schema lacks, used by an apply that
	// succeeded) as a warning and goes on: it fails the test as the harness fails it.
	for _, out := range []string{r.Stdout, r.Stderr} {
		for _, l := range strings.Split(out, "\n") {
			if l = strings.TrimLeft(l, " │╷╵"); strings.HasPrefix(l, "Warning: Provider fault") {
				w.T.Errorf("terraform %s: %s", strings.Join(r.Args, " "), l)
			}
		}
	}
	where := map[string]string{"its TF_LOG=trace log": log}
	if !showsState(r.Args) {
		where["its standard output"], where["its standard error"] = r.Stdout, r.Stderr
	}
	r.secrets = w.secrets()
	for name, s := range r.secrets {
		for place, text := range where {
			if strings.Contains(text, s) {
				w.T.Errorf("terraform %s: %s holds the %s", strings.Join(r.Args, " "), place, name)
			}
		}
	}
}

// --- State and plan as Terraform writes them ---

// Instance is one resource instance of the state file.
type Instance struct {
	Address, Mode, Type, Name string
	Tainted                   bool
	Attrs                     map[string]any
}

// State reads terraform.tfstate (numbers kept as their text).
func (w *Workdir) State() []Instance {
	w.T.Helper()
	b, err := os.ReadFile(filepath.Join(w.Dir, "terraform.tfstate"))
	if err != nil {
		w.T.Fatal(err)
	}
	var st struct {
		Resources []struct {
			Mode, Type, Name string
			Instances        []struct {
				Status     string         `json:"status"`
				Attributes map[string]any `json:"attributes"`
			}
		}
	}
	dec := json.NewDecoder(bytes.NewReader(b))
	dec.UseNumber()
	if err := dec.Decode(&st); err != nil {
		w.T.Fatal(err)
	}
	var out []Instance
	for _, r := range st.Resources {
		for _, in := range r.Instances {
			addr := r.Type + "." + r.Name
			if r.Mode == "data" {
				addr = "data." + addr
			}
			out = append(out, Instance{addr, r.Mode, r.Type, r.Name, in.Status == "tainted", in.Attributes})
		}
	}
	return out
}

// Managed is the managed instances of the state, by address.
func (w *Workdir) Managed() map[string]Instance {
	out := map[string]Instance{}
	for _, in := range w.State() {
		if in.Mode == "managed" {
			out[in.Address] = in
		}
	}
	return out
}

// Change is one resource change of a saved plan.
type Change struct {
	Address, Mode, Type string
	Actions             []string
	Before, After       map[string]any
	AfterUnknown        map[string]any
	Importing           bool
}

// Plan saves a plan with args as tfplan, and reads it back.
func (w *Workdir) Plan(wantExit int, args ...string) []Change {
	w.T.Helper()
	w.Terraform(wantExit, append([]string{"plan", "-out=tfplan", "-detailed-exitcode"}, args...)...)
	return w.showPlan()
}

// readPlan reads the resource changes of terraform show -json over a saved plan.
func (w *Workdir) readPlan(planJSON string) []Change {
	w.T.Helper()
	var plan struct {
		ResourceChanges []struct {
			Address, Mode, Type string
			Change              struct {
				Actions      []string       `json:"actions"`
				Before       map[string]any `json:"before"`
				After        map[string]any `json:"after"`
				AfterUnknown map[string]any `json:"after_unknown"`
				Importing    any            `json:"importing"`
			}
		} `json:"resource_changes"`
	}
	dec := json.NewDecoder(strings.NewReader(planJSON))
	dec.UseNumber()
	if err := dec.Decode(&plan); err != nil {
		w.T.Fatalf("plan JSON: %v", err)
	}
	var out []Change
	for _, c := range plan.ResourceChanges {
		out = append(out, Change{c.Address, c.Mode, c.Type, c.Change.Actions, c.Change.Before, c.Change.After,
			c.Change.AfterUnknown, c.Change.Importing != nil})
	}
	return out
}

// Action is a change's actions as one word ("create", "update", "delete-create", "no-op", ...).
func (c Change) Action() string { return strings.Join(c.Actions, "-") }

// Changed names the top-level attributes whose planned value differs from the prior one
// (unknown counts as different).
func (c Change) Changed() []string {
	var out []string
	keys := map[string]bool{}
	for k := range c.Before {
		keys[k] = true
	}
	for k := range c.After {
		keys[k] = true
	}
	for k := range c.AfterUnknown {
		keys[k] = true
	}
	for k := range keys {
		if u, _ := c.AfterUnknown[k].(bool); u || !reflect.DeepEqual(c.Before[k], c.After[k]) {
			out = append(out, k)
		}
	}
	sort.Strings(out)
	return out
}

// Text of a state or plan value: strings as they are, numbers as their JSON text.
func text(v any) string {
	switch x := v.(type) {
	case nil:
		return ""
	case string:
		return x
	default:
		return fmt.Sprint(x)
	}
}

// NothingLeft fails unless the platform holds none of the customer's objects.
func NothingLeft(t *testing.T, p *fake.Platform) {
	t.Helper()
	if left := p.Inventory(fake.DefaultCustomer); len(left) > 0 {
		t.Errorf("left on the platform: %v", left)
	}
}
