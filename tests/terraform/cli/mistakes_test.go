//go:build terraformcli

package cli

import (
	"encoding/json"
	"fmt"
	"sort"
	"strings"
	"testing"

	"e2e/fake"
)

// cliDiag is one diagnostic as terraform validate -json and plan -json write it.
type cliDiag struct {
	Severity string `json:"severity"`
	Summary  string `json:"summary"`
	Detail   string `json:"detail"`
	Address  string `json:"address"`
	Range    *struct {
		Filename string `json:"filename"`
		Start    struct {
			Line int `json:"line"`
		} `json:"start"`
	} `json:"range"`
}

// where is "file:line" of d, or "" when Terraform points at no place.
func (d cliDiag) where() string {
	if d.Range == nil {
		return ""
	}
	return fmt.Sprintf("%s:%d", d.Range.Filename, d.Range.Start.Line)
}

// errorDiags reads the error diagnostics of validate -json (one document) or plan -json (one
// message a line), sorted by place.
func errorDiags(t *testing.T, stdout string) []cliDiag {
	t.Helper()
	var out []cliDiag
	var doc struct {
		Diagnostics []cliDiag `json:"diagnostics"`
	}
	if err := json.Unmarshal([]byte(stdout), &doc); err == nil {
		out = doc.Diagnostics
	} else {
		for _, line := range strings.Split(stdout, "\n") {
			var msg struct {
				Type       string  `json:"type"`
				Diagnostic cliDiag `json:"diagnostic"`
			}
			if json.Unmarshal([]byte(line), &msg) == nil && msg.Type == "diagnostic" {
				out = append(out, msg.Diagnostic)
			}
		}
	}
	var errs []cliDiag
	for _, d := range out {
		if d.Severity == "error" {
			errs = append(errs, d)
		}
	}
	sort.Slice(errs, func(i, j int) bool { return errs[i].where() < errs[j].where() })
	return errs
}

// lineOf is "main.tf:N" of the first line of the working directory's main.tf that starts with
// prefix once indented.
func lineOf(t *testing.T, w *Workdir, prefix string) string {
	t.Helper()
	for i, l := range strings.Split(w.ReadFile("main.tf"), "\n") {
		if strings.HasPrefix(strings.TrimSpace(l), prefix) {
			return fmt.Sprintf("main.tf:%d", i+1)
		}
	}
	t.Fatalf("no line %q in main.tf", prefix)
	return ""
}

func noPlatformCalls(t *testing.T, w *Workdir) {
	t.Helper()
	if calls := w.P.AllCalls(); len(calls) != 0 {
		t.Errorf("%d platform calls, the first %s %s", len(calls), calls[0].Method, calls[0].Path)
	}
}

// Numbers an integer cannot hold and a value for what only the platform sets: each was taken
// and the plan never emptied. Validation refuses every one at its line, and so does the plan,
// before anything reaches the platform. (Terraform validates no resource of a provider whose
// own block is refused, so that mistake has a configuration of its own.)
func TestValueMistakesRefusedAtValidation(t *testing.T) {
	t.Parallel()
	whole := func(what, got string) string { return what + " must be a whole number, got " + got + "." }
	type want struct{ line, summary, detail string }
	cases := []struct {
		config string
		want   []want
	}{
		{"mistakes", []want{
			{"vcpus", "Invalid integer value", whole(`"vcpus"`, "1.5")},
			{"memory", "Invalid integer value", whole(`"memory"`, "1024.7")},
			{"data_disks", "Invalid integer value", whole(`element 0 of "data_disks"`, "2.5")},
			{"hostname", "Value for a computed attribute",
				`The argument "hostname" is computed by the provider and cannot be set in the configuration: remove it.`},
		}},
		{"provider_mistake", []want{
			{"client_api_timeout", "Invalid integer value", whole(`"client_api_timeout"`, "2.5")},
		}},
	}
	for _, c := range cases {
		c := c
		t.Run(c.config, func(t *testing.T) {
			t.Parallel()
			p, vars := platform(t)
			w := newWorkdir(t, p, c.config, vars, "")
			for _, args := range [][]string{{"validate", "-json"}, {"plan", "-json"}} {
				got := errorDiags(t, w.Terraform(1, args...).Stdout)
				if len(got) != len(c.want) {
					t.Fatalf("%s: %d errors, want %d: %+v", args[0], len(got), len(c.want), got)
				}
				for i, d := range got {
					wt := c.want[i]
					if d.Summary != wt.summary || d.Detail != wt.detail || d.where() != lineOf(t, w, wt.line) {
						t.Errorf("%s: error %d: %q %q at %s\nwant %q %q at %s", args[0], i, d.Summary, d.Detail,
							d.where(), wt.summary, wt.detail, lineOf(t, w, wt.line))
					}
				}
			}
			noPlatformCalls(t, w)
		})
	}
}

// refusedAt checks that errs are one error a resource, each at the line that opens the resource
// (block, named "<type>.<name>" without the prefix) with want[block] as its summary; or, for a
// refusal about one attribute ("<type>.<name> <attribute>"), at the attribute's first line.
func refusedAt(t *testing.T, w *Workdir, what string, errs []cliDiag, want map[string]string) {
	t.Helper()
	byLine := map[string]string{}
	for key, summary := range want {
		block, attr, _ := strings.Cut(key, " ")
		name := strings.SplitN(block, ".", 2)
		line := lineOf(t, w, fmt.Sprintf("resource %q %q", rpfx+name[0], name[1]))
		if attr != "" {
			line = lineOf(t, w, attr)
		}
		byLine[line] = summary
	}
	if len(errs) != len(want) {
		t.Errorf("%s: %d errors, want %d: %+v", what, len(errs), len(want), errs)
	}
	for _, d := range errs {
		if summary, ok := byLine[d.where()]; !ok || d.Summary != summary || d.Detail != "" {
			t.Errorf("%s: %q %q at %s, want %q there", what, d.Summary, d.Detail, d.where(), summary)
		}
	}
}

// Creates sure to fail for what the configuration alone says, which is wrong for any object it
// could describe, new, made earlier or imported: validation refuses each with the create's own
// text, pointing at the resource, and so does the plan. Nothing reaches the platform.
func TestCreatesSureToFailRefusedAtValidation(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "validate_checks", vars, "")
	want := map[string]string{
		"cloudspace.nowhere":     `"external_network_id" or "parent_cloudspace_id" should be set`,
		"machine.cdrom":          "os_type is required when using cdrom image or creating an empty VM",
		"machine.both":           "only cdrom ID or image ID can be defined, not both",
		"port_forwarding.nobody": `"vm_id" or "nested_cs_id" should be set`,
	}
	refusedAt(t, w, "validate", errorDiags(t, w.Terraform(1, "validate", "-json").Stdout), want)
	refusedAt(t, w, "plan", errorDiags(t, w.Terraform(1, "plan", "-json").Stdout), want)
	noPlatformCalls(t, w)
}

// Creates sure to fail for what the configuration says, which validation lets pass: the same
// configuration is right for an object that exists already (a machine keeps the image it
// reports, 0 included; an update sends a quota as it is), or validation cannot know a value yet
// (a variable's). The plan of each new object refuses it with the create's own text, pointing
// at the resource (at the attribute, where it is about one), and nothing reaches the platform.
func TestCreatesSureToFailRefusedAtPlan(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "create_checks", vars, "")
	w.Terraform(0, "validate")
	const noImage = "no cdrom ID or an image ID has been defined"
	refusedAt(t, w, "plan", errorDiags(t, w.Terraform(1, "plan", "-json").Stdout), map[string]string{
		"machine.no_image":                   noImage,
		"machine.image_zero":                 noImage,
		"cloudspace.huge_quota memory_quota": "memory_quota value 1e+300 is outside the integer range",
		"machine.both_later":                 "only cdrom ID or image ID can be defined, not both",
	})
	noPlatformCalls(t, w)
}

// A change the platform cannot make in place is refused at its line, and the refusal says how
// to go on: apply -replace is refused the same way, while a tainted object is planned as a new
// one, so taint then apply makes the machine anew with the new image (and what refers to it
// follows), and the plan after that is empty.
func TestImmutableChangeRefusedWithTheWayToReplace(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "drift", vars, "")
	addr := rpfx + "machine.web"
	w.Terraform(0, "apply", "-auto-approve")
	before := text(w.Managed()[addr].Attrs["vm_id"])
	other := p.AddImage(location, fake.Image{Name: "debian", BootDiskSize: 10})
	w.SetVar("image_id", other)

	const summary = `cannot change "image_id" value on existing resource`
	refused := func(args ...string) {
		t.Helper()
		got := errorDiags(t, w.Terraform(1, append(args, "-json")...).Stdout)
		if len(got) != 1 || got[0].Summary != summary || got[0].where() != lineOf(t, w, "image_id") ||
			!strings.Contains(got[0].Detail, "terraform taint ADDRESS") {
			t.Fatalf("%s: %+v, want %q at the image_id line with the way to replace", args[0], got, summary)
		}
	}
	refused("plan")
	refused("apply", "-auto-approve", "-replace="+addr)
	if now := text(w.Managed()[addr].Attrs["vm_id"]); now != before {
		t.Fatalf("machine %s became %s after refused commands", before, now)
	}

	w.Terraform(0, "taint", addr)
	w.Terraform(0, "apply", "-auto-approve")
	m := w.Managed()[addr].Attrs
	if text(m["vm_id"]) == before || text(m["image_id"]) != fmt.Sprint(other) {
		t.Errorf("after taint and apply: vm_id %s (was %s), image_id %s, want %d", text(m["vm_id"]), before,
			text(m["image_id"]), other)
	}
	w.Terraform(0, "plan", "-detailed-exitcode")
	w.Terraform(0, "destroy", "-auto-approve")
	NothingLeft(t, p)
}
