package examples

import (
	"os"
	"path/filepath"
	"sort"
	"strings"
	"testing"

	"e2eproto/tfplugin5"
)

// A page of docs/ and what it documents: the schema block and the files of examples/ its
// example sections show.
type page struct {
	path    string // under the repository
	block   *tfplugin5.Schema_Block
	example string // the .tf file of its Example Usage
	imports string // the import.sh of its Import section; "" when the type has none
}

// pages pairs every page of docs/ with the schema; a page without a schema entry, or an entry
// without a page, is an error.
func pages(t *testing.T, repo string, s *tfplugin5.GetProviderSchema_Response) []page {
	t.Helper()
	out := []page{{path: "docs/index.md", block: s.Provider.Block, example: "examples/provider/provider.tf"}}
	want := map[string]bool{"docs/index.md": true}
	for name, rs := range s.ResourceSchemas {
		short := strings.TrimPrefix(name, prefix+"_")
		p := page{path: "docs/resources/" + short + ".md", block: rs.Block,
			example: "examples/resources/" + short + "/resource.tf"}
		if _, err := os.Stat(filepath.Join(repo, "examples/resources", short, "import.sh")); err == nil {
			p.imports = "examples/resources/" + short + "/import.sh"
		}
		out = append(out, p)
		want[p.path] = true
	}
	for name, ds := range s.DataSourceSchemas {
		short := strings.TrimPrefix(name, prefix+"_")
		p := page{path: "docs/data-sources/" + short + ".md", block: ds.Block,
			example: "examples/data-sources/" + short + "/data-source.tf"}
		out = append(out, p)
		want[p.path] = true
	}
	found, _ := filepath.Glob(filepath.Join(repo, "docs", "*", "*.md"))
	found = append(found, filepath.Join(repo, "docs", "index.md"))
	for _, f := range found {
		if r := rel(repo, f); !want[r] {
			t.Errorf("%s: a page for nothing the provider's schema has", r)
		}
	}
	sort.Slice(out, func(i, j int) bool { return out[i].path < out[j].path })
	return out
}

func readRepo(t *testing.T, repo, path string) string {
	t.Helper()
	b, err := os.ReadFile(filepath.Join(repo, path))
	if err != nil {
		t.Fatal(err)
	}
	return string(b)
}

// Every page lists exactly the attributes and blocks of its schema, nested ones included,
// each with the schema's type and its required, optional, computed and sensitive flags. Its
// example is its file under examples/, which the other tests of this package decode and apply:
// a page cannot show a configuration that was never tried.
func TestPagesFollowSchemaAndExamples(t *testing.T) {
	c := checker(t)
	repo := repoRoot(t)
	for _, p := range pages(t, repo, c.Schema) {
		p := p
		t.Run(p.path, func(t *testing.T) {
			text := readRepo(t, repo, p.path)
			items, errs := ParsePage(text)
			for _, e := range errs {
				t.Errorf("%s: %v", p.path, e)
			}
			for _, d := range CompareBlock(items, p.block, "") {
				t.Errorf("%s: %s", p.path, d)
			}
			shown := strings.Join(sectionBlocks(text, "## Example Usage", "terraform"), "")
			if want := readRepo(t, repo, p.example); shown != want {
				t.Errorf("%s: the Example Usage differs from %s: copy the file into the section's terraform block\n--- page\n%s--- file\n%s",
					p.path, p.example, shown, want)
			}
			shell := sectionBlocks(text, "## Import", "shell")
			switch {
			case p.imports == "" && len(shell) > 0:
				t.Errorf("%s: an import command, but the type has no import.sh", p.path)
			case p.imports != "" && (len(shell) == 0 || shell[0] != readRepo(t, repo, p.imports)):
				t.Errorf("%s: the first shell block of the Import section differs from %s\n--- page\n%s--- file\n%s",
					p.path, p.imports, strings.Join(shell, ""), readRepo(t, repo, p.imports))
			}
		})
	}
}

// sectionBlocks is the text of every fenced block of language lang in one "## " section.
func sectionBlocks(page, section, lang string) []string {
	var out []string
	in := false
	lines := strings.Split(page, "\n")
	for i := 0; i < len(lines); i++ {
		if strings.HasPrefix(lines[i], "## ") {
			in = strings.TrimSpace(lines[i]) == section
			continue
		}
		if !in || strings.TrimSpace(lines[i]) != "```"+lang {
			if strings.HasPrefix(strings.TrimSpace(lines[i]), "```") {
				for i++; i < len(lines) && strings.TrimSpace(lines[i]) != "```"; i++ {
				}
			}
			continue
		}
		var b strings.Builder
		for i++; i < len(lines) && strings.TrimSpace(lines[i]) != "```"; i++ {
			b.WriteString(lines[i] + "\n")
		}
		out = append(out, b.String())
	}
	return out
}

func attr(name, ty string, flags ...string) *tfplugin5.Schema_Attribute {
	a := &tfplugin5.Schema_Attribute{Name: name, Type: []byte(ty)}
	for _, f := range flags {
		switch f {
		case "R":
			a.Required = true
		case "O":
			a.Optional = true
		case "C":
			a.Computed = true
		case "S":
			a.Sensitive = true
		}
	}
	return a
}

// The comparison must see each kind of drift a hand-written page has had, or the test above
// passes over it.
func TestPageComparisonFindsDrift(t *testing.T) {
	schema := &tfplugin5.Schema_Block{
		Attributes: []*tfplugin5.Schema_Attribute{
			attr("id", `"string"`, "C"),
			attr("name", `"string"`, "R"),
			attr("size", `"number"`, "O", "C"),
			attr("token", `"string"`, "O", "S"),
			attr("tags", `["list","string"]`, "O"),
			attr("status", `"string"`, "C"),
			attr("disks", `["list",["object",{"disk_id":"number","exposed":"bool","parts":["list",["object",{"size":"number"}]]}]]`, "C"),
		},
		BlockTypes: []*tfplugin5.Schema_NestedBlock{{
			TypeName: "limits", Nesting: tfplugin5.Schema_NestedBlock_LIST, MaxItems: 1,
			Block: &tfplugin5.Schema_Block{Attributes: []*tfplugin5.Schema_Attribute{
				attr("memory", `"number"`, "O", "C"), attr("quota", `"number"`, "C"),
			}},
		}},
	}
	good := "# t\n\n" + argSection + "\n\n" +
		"- `name` (String, Required, immutable) Name.\n" +
		"- `size` (Number, Optional, Computed) Size,\n  continued.\n" +
		"- `token` (String, Optional, Sensitive) Token.\n" +
		"- `tags` (List of String, Optional) Tags.\n" +
		"- `limits` (Block List, Optional, at most one) Limits.\n" +
		"  - `memory` (Number, Optional, Computed) Memory.\n" +
		"  - `quota` (Number, Computed) Quota.\n" +
		"\n" + attrSection + "\n\n" +
		"- `id` (String) Identifier.\n" +
		"- `status` (String) Status.\n" +
		"- `disks` (List of Object) Disks:\n" +
		"  - `disk_id` (Number) Disk.\n" +
		"  - `exposed` (Boolean) Exposed.\n" +
		"  - `parts` (List of Object) Parts:\n" +
		"    - `size` (Number) Size.\n" +
		"\n## Import\n\n- `name` is not an attribute item here\n"
	type edit struct{ from, to string }
	cases := []struct {
		name  string
		edits []edit
		want  string
	}{
		{"as documented", nil, ""},
		{"attribute left out", []edit{{"- `tags` (List of String, Optional) Tags.\n", ""}}, "`tags`: not documented"},
		{"attribute the schema lacks", []edit{{"- `tags`", "- `tag`"}},
			"`tag` (line 9): documented, but the schema has no such attribute"},
		{"optional and computed as optional only", []edit{{"(Number, Optional, Computed) Size", "(Number, Optional) Size"}},
			"`size` (line 6): flags Optional, the schema's are Optional, Computed"},
		{"sensitive left out", []edit{{"(String, Optional, Sensitive)", "(String, Optional)"}},
			"flags Optional, the schema's are Optional, Sensitive"},
		{"required as optional", []edit{{"(String, Required, immutable)", "(String, Optional, immutable)"}},
			"flags Optional, the schema's are Required"},
		{"provider's attribute among the arguments", []edit{{"- `status` (String) Status.\n", ""},
			{"- `tags`", "- `status` (String, Computed) Status.\n- `tags`"}},
			"`status` (line 9): belongs under \"## Attribute Reference\""},
		{"argument among the provider's attributes", []edit{{"- `token` (String, Optional, Sensitive) Token.\n", ""},
			{"- `status`", "- `token` (String, Optional, Sensitive) Token.\n- `status`"}},
			"`token` (line 16): belongs under \"## Argument Reference\""},
		{"documented twice", []edit{{"- `status` (String) Status.\n", "- `status` (String) Status.\n- `status` (String) Again.\n"}},
			"`status`: documented twice (lines 17 and 18)"},
		{"type", []edit{{"(List of String, Optional)", "(List of Number, Optional)"}},
			`type "List of Number", the schema's is "List of String"`},
		{"block member left out", []edit{{"  - `quota` (Number, Computed) Quota.\n", ""}}, "limits.`quota`: not documented"},
		{"block member flag", []edit{{"  - `memory` (Number, Optional, Computed)", "  - `memory` (Number, Optional)"}},
			"limits.`memory` (line 11): flags Optional, the schema's are Optional, Computed"},
		{"block as at most one", []edit{{", at most one) Limits", ") Limits"}},
			`"at most one" stated false, the schema allows at most 1`},
		{"block as an attribute", []edit{{"(Block List, Optional, at most one)", "(List of Object, Optional, at most one)"}},
			`type "List of Object", the schema's is "Block List"`},
		{"object member left out", []edit{{"  - `exposed` (Boolean) Exposed.\n", ""}}, "disks.`exposed`: not documented"},
		{"object member type", []edit{{"  - `exposed` (Boolean)", "  - `exposed` (String)"}},
			`type "String", the schema's is "Boolean"`},
		{"member of a member left out", []edit{{"    - `size` (Number) Size.\n", ""}}, "disks.parts.`size`: not documented"},
		{"object member with flags", []edit{{"  - `exposed` (Boolean)", "  - `exposed` (Boolean, Optional)"}},
			"disks.`exposed` (line 20): an object's member has no flags of its own"},
		{"two attributes in one item", []edit{{"- `status` (String) Status.", "- `status` (String), `id` (String) Status."}},
			"not an item of the form"},
		{"misspelt flag", []edit{{"(String, Optional, Sensitive)", "(String, Optional, Sensitve)"}}, `unknown flag "Sensitve"`},
		{"item under nothing", []edit{{"- `tags`", "    - `tags`"}}, "indented 4 spaces, not under an item"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			text := good
			for _, e := range tc.edits {
				if !strings.Contains(text, e.from) {
					t.Fatalf("the page has no %q", e.from)
				}
				text = strings.Replace(text, e.from, e.to, 1)
			}
			items, errs := ParsePage(text)
			var got []string
			for _, e := range errs {
				got = append(got, e.Error())
			}
			got = append(got, CompareBlock(items, schema, "")...)
			if tc.want == "" {
				if len(got) != 0 {
					t.Fatalf("unexpected findings: %q", got)
				}
				return
			}
			if !strings.Contains(strings.Join(got, "\n"), tc.want) {
				t.Fatalf("want a finding with %q, got %q", tc.want, got)
			}
		})
	}
}

func TestSectionBlocks(t *testing.T) {
	page := "# t\n```terraform\nx = 0\n```\n## Example Usage\n\n```terraform\na = 1\n```\n\n```shell\nls\n```\n" +
		"```terraform\nb = 2\n```\n## Import\n```terraform\nc = 3\n```\n```shell\ncmd\n```\n"
	if got := strings.Join(sectionBlocks(page, "## Example Usage", "terraform"), ""); got != "a = 1\nb = 2\n" {
		t.Errorf("example: %q", got)
	}
	if got := sectionBlocks(page, "## Import", "shell"); len(got) != 1 || got[0] != "cmd\n" {
		t.Errorf("import: %q", got)
	}
}
