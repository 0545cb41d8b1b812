package examples

import (
	"strings"
	"testing"

	"e2e/harness"
)

// A resource type's page notes what a change of each attribute does as the provider's schema
// marks it: refused ("immutable", the guard's refusal quoted) or a replacement.
func TestPagesNoteWhatAChangeDoes(t *testing.T) {
	repo := repoRoot(t)
	for short, d := range harness.ProviderTypes(t).Resources {
		short, d := short, d
		t.Run(short, func(t *testing.T) {
			path := "docs/resources/" + short + ".md"
			text := readRepo(t, repo, path)
			items, _ := ParsePage(text) // its form is TestPagesFollowSchemaAndExamples' concern
			for _, f := range CompareNatures(text, items, d.Immutable, d.Replacing) {
				t.Errorf("%s: %s", path, f)
			}
		})
	}
}

// The comparison must see each way a page can misstate what a change does.
func TestNatureComparisonFindsDrift(t *testing.T) {
	good := "# t\n\nA plan that changes one fails with `cannot change \"<name>\" value on existing resource`.\n\n" +
		argSection + "\n\n" +
		"- `customer_id` (String, Required, immutable) Customer.\n" +
		"- `zone` (String, Required, immutable) Zone.\n" +
		"- `port` (Number, Required, forces replacement) Port.\n" +
		"- `name` (String, Optional) Name.\n" +
		"- `rules` (Block List, Optional) Rules.\n" +
		"  - `size` (Number, Optional) Size.\n" +
		"  - `kind` (String, Optional, forces replacement) Kind.\n"
	immutable := []string{"customer_id", "zone"}
	replacing := []string{"zone", "port", "rules.kind"} // zone: both, refused first
	cases := []struct {
		name  string
		edits []edit
		want  string
	}{
		{"as the schema marks it", nil, ""},
		{"immutable left out", []edit{{"(String, Required, immutable) Customer", "(String, Required) Customer"}},
			"`customer_id` (line 7): noted \"\", the schema's mark says \"immutable\""},
		{"immutable and replacing noted as replacing", []edit{{"(String, Required, immutable) Zone", "(String, Required, forces replacement) Zone"}},
			"`zone` (line 8): noted \"forces replacement\", the schema's mark says \"immutable\""},
		{"both noted", []edit{{"(String, Required, immutable) Zone", "(String, Required, immutable, forces replacement) Zone"}},
			"noted \"immutable, forces replacement\""},
		{"replacement left out", []edit{{"(Number, Required, forces replacement)", "(Number, Required)"}},
			"`port` (line 9): noted \"\", the schema's mark says \"forces replacement\""},
		{"a changeable attribute noted immutable", []edit{{"(String, Optional) Name", "(String, Optional, immutable) Name"}},
			"`name` (line 10): noted \"immutable\", but the schema lets it change in place"},
		{"a member noted", []edit{{"(Number, Optional) Size", "(Number, Optional, forces replacement) Size"}},
			"rules.`size` (line 12): noted \"forces replacement\", but the schema lets it change in place"},
		{"a member noted immutable", []edit{{"(Number, Optional) Size", "(Number, Optional, immutable) Size"}},
			"rules.`size` (line 12): noted \"immutable\", but only a top-level attribute is"},
		{"a replacing member left out", []edit{{"(String, Optional, forces replacement) Kind", "(String, Optional) Kind"}},
			"rules.`kind` (line 13): noted \"\", the schema's mark says \"forces replacement\""},
		{"refusal not quoted", []edit{{"`cannot change \"<name>\" value on existing resource`", "an error"}},
			"never quotes the refusal"},
		{"refusal quoted in other words", []edit{{"value on existing resource", "value of an existing resource"}},
			"never quotes the refusal"},
		{"replacement denied", []edit{{"fails with", "fails; no attribute forces a replacement. No attribute forces a replacement. It fails with"}},
			"says no attribute forces a replacement"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			text := edited(t, good, tc.edits)
			items, errs := ParsePage(text)
			if len(errs) != 0 {
				t.Fatalf("page: %v", errs)
			}
			expectFinding(t, CompareNatures(text, items, immutable, replacing), tc.want)
		})
	}
	// What only the provider sets is asked for by no configuration, so its items need no note.
	computed := good + "\n" + attrSection + "\n\n- `serial` (Number) Serial.\n"
	items, _ := ParsePage(computed)
	if got := CompareNatures(computed, items, append(immutable, "serial"), replacing); len(got) != 0 {
		t.Errorf("a computed attribute: %q", got)
	}
	// A type whose attributes all change in place may say that none forces a replacement.
	plain := "# t\n\nNo attribute forces a replacement.\n\n" + argSection + "\n\n- `name` (String, Optional) Name.\n"
	items, _ = ParsePage(plain)
	if got := CompareNatures(plain, items, nil, nil); len(got) != 0 {
		t.Errorf("a page without marks: %q", got)
	}
}

// edit replaces the first from of a text with to.
type edit struct{ from, to string }

// edited is text with each edit made in turn; the test stops when one finds nothing to replace.
func edited(t *testing.T, text string, edits []edit) string {
	t.Helper()
	for _, e := range edits {
		if !strings.Contains(text, e.from) {
			t.Fatalf("the page has no %q", e.from)
		}
		text = strings.Replace(text, e.from, e.to, 1)
	}
	return text
}

// expectFinding fails unless one of the findings holds want, or, for want "", there is none.
func expectFinding(t *testing.T, findings []string, want string) {
	t.Helper()
	if want == "" {
		if len(findings) != 0 {
			t.Fatalf("unexpected findings: %q", findings)
		}
		return
	}
	if !strings.Contains(strings.Join(findings, "\n"), want) {
		t.Fatalf("want a finding with %q, got %q", want, findings)
	}
}
