package examples

import (
	"context"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
	"time"

	"e2e/harness"
	"e2eproto/tfplugin5"
)

const prefix = "try-ostwyn-cloud"

// repoRoot finds the repository from this package's folder, which run.sh reaches through a
// link inside the build tree.
func repoRoot(t *testing.T) string {
	t.Helper()
	wd, err := os.Getwd()
	if err != nil {
		t.Fatal(err)
	}
	real, err := filepath.EvalSymlinks(wd)
	if err != nil {
		t.Fatal(err)
	}
	return filepath.Clean(filepath.Join(real, "..", "..", ".."))
}

func checker(t *testing.T) *Checker {
	t.Helper()
	p := harness.Start(t, harness.ProviderBinary(t), nil)
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	s, err := p.GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		t.Fatalf("GetSchema: %v", err)
	}
	for _, d := range s.Diagnostics {
		t.Fatalf("GetSchema diagnostic: %s: %s", d.Summary, d.Detail)
	}
	return &Checker{Schema: s, Prefix: prefix}
}

// Every example and every documented configuration decodes against the provider's own schema,
// references between them included.
func TestExamplesAndDocsDecode(t *testing.T) {
	c := checker(t)
	srcs, err := Sources(repoRoot(t))
	if err != nil {
		t.Fatal(err)
	}
	files, blocks := 0, 0
	for _, s := range srcs {
		if strings.HasPrefix(s.Name, "examples"+string(filepath.Separator)) {
			files++
		} else {
			blocks++
		}
	}
	// Guards against checking nothing, e.g. when the folders move.
	if files < len(c.Schema.ResourceSchemas) || blocks < len(c.Schema.ResourceSchemas) {
		t.Fatalf("found %d example files and %d documented blocks for %d resource types", files, blocks,
			len(c.Schema.ResourceSchemas))
	}
	for _, e := range c.CheckAll(srcs) {
		t.Error(e)
	}
	t.Logf("%d example files, %d documented blocks decoded", files, blocks)
}

// The checker itself must refuse what Terraform refuses, or the test above proves nothing.
func TestCheckerRefusesBadConfigurations(t *testing.T) {
	c := checker(t)
	cs := `resource "try-ostwyn-cloud_cloudspace" "web" {
  customer_id         = "c"
  location            = "loc1"
  name                = "web"
  private             = false
  external_network_id = 13
}
`
	cases := []struct {
		name, src, want string
	}{
		{"valid", cs, ""},
		{"unknown attribute", strings.Replace(cs, `name `, `nmae `, 1), "Unsupported argument"},
		{"missing required attribute", strings.Replace(cs, `  private             = false`+"\n", "", 1),
			`Missing required argument; The argument "private" is required`},
		{"wrong type", strings.Replace(cs, `= false`, `= [1]`, 1), "Incorrect attribute value type"},
		{"number from words", strings.Replace(cs, `= 13`, `= "thirteen"`, 1), "Incorrect attribute value type"},
		{"provider-set attribute", strings.Replace(cs, `name `, `status = "x"`+"\n  name ", 1), "Unsupported argument"},
		{"unknown block", strings.Replace(cs, `  name `, "  quota {\n  }\n  name ", 1), "Unsupported block type"},
		{"too many of a block", strings.Replace(cs, `  name `, "  resource_limits {\n  }\n  resource_limits {\n  }\n  name ", 1),
			"Too many resource_limits blocks"},
		{"unknown resource type", `resource "try-ostwyn-cloud_vm" "x" {}`, `The provider has no resource type "try-ostwyn-cloud_vm"`},
		{"unknown data source", `data "try-ostwyn-cloud_vm" "x" {}`, `The provider has no data source "try-ostwyn-cloud_vm"`},
		{"reference to a missing attribute", cs + `output "x" { value = try-ostwyn-cloud_cloudspace.web.no_such }`,
			"Unsupported attribute"},
		{"reference to an undeclared object", `output "x" { value = try-ostwyn-cloud_cloudspace.other.id }`,
			"Unknown variable"},
		{"reference of a wrong type", cs + strings.Replace(strings.Replace(cs, `"web"`, `"b"`, 1), `= 13`,
			`= try-ostwyn-cloud_cloudspace.web.resource_limits`, 1), "Incorrect attribute value type"},
		{"reference kept", cs + strings.Replace(strings.Replace(cs, `"web"`, `"b"`, 1), `"loc1"`,
			`try-ostwyn-cloud_cloudspace.web.location`, 1), ""},
		{"syntax error", `resource "try-ostwyn-cloud_cloudspace" "x" {`, "Unclosed configuration block"},
		{"import", cs + "import {\n  to = try-ostwyn-cloud_cloudspace.web\n  id = \"c/cs1\"\n}\n", ""},
		{"import into an unknown type", cs + "import {\n  to = try-ostwyn-cloud_vm.web\n  id = \"c/cs1\"\n}\n",
			`The provider has no resource type "try-ostwyn-cloud_vm" to import into`},
		{"import into an undeclared object", cs + "import {\n  to = try-ostwyn-cloud_cloudspace.other\n  id = \"c/cs1\"\n}\n",
			"Configuration for import target does not exist"},
		{"import without an identifier", cs + "import {\n  to = try-ostwyn-cloud_cloudspace.web\n}\n",
			`The argument "id" is required`},
		{"import with a numeric identifier", cs + "import {\n  to = try-ostwyn-cloud_cloudspace.web\n  id = [1]\n}\n",
			"Invalid import id argument"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			errs := c.CheckAll([]Source{{Name: "case.tf", Line: 1, Text: []byte(tc.src)}})
			if tc.want == "" {
				if len(errs) != 0 {
					t.Fatalf("unexpected errors: %q", errs)
				}
				return
			}
			if len(errs) == 0 || !strings.Contains(strings.Join(errs, "\n"), tc.want) {
				t.Fatalf("want an error with %q, got %q", tc.want, errs)
			}
		})
	}
}

// Blocks of Markdown pages keep their place in the page, so an error points at the page's line.
func TestFencedBlocks(t *testing.T) {
	page := "# t\n```terraform\nresource \"a\" \"b\" {}\n```\ntext\n```shell\nls\n```\n```hcl\nx = 1\n```\n"
	got, err := fenced("p.md", page)
	if err != nil {
		t.Fatal(err)
	}
	if len(got) != 2 || got[0].Line != 3 || string(got[0].Text) != "resource \"a\" \"b\" {}\n" ||
		got[1].Line != 10 || string(got[1].Text) != "x = 1\n" {
		t.Fatalf("got %+v", got)
	}
	if _, err := fenced("p.md", "```terraform\nx = 1\n"); err == nil {
		t.Fatal("an unclosed block was accepted")
	}
}

// The demo is made of every resource type, as the repository's README says it is.
func TestDemoUsesEveryResourceType(t *testing.T) {
	name := filepath.Join("examples", "demo", "main.tf")
	b, err := os.ReadFile(filepath.Join(repoRoot(t), name))
	if err != nil {
		t.Fatal(err)
	}
	p, diags := Parse(Source{Name: name, Line: 1, Text: b})
	if diags.HasErrors() {
		t.Fatal(diags.Error())
	}
	used := map[string]bool{}
	for _, blk := range p.Content.Blocks {
		if blk.Type == "resource" && len(blk.Labels) > 0 {
			used[blk.Labels[0]] = true
		}
	}
	for ty := range harness.ProviderTypes(t).Resources {
		if !used[harness.ResourcePrefix+ty] {
			t.Errorf("%s makes no %s: add one to it", name, harness.ResourcePrefix+ty)
		}
	}
}

// The changelog's first release lists every resource type and data source the provider has, and
// none it does not.
func TestChangelogListsEveryType(t *testing.T) {
	b, err := os.ReadFile(filepath.Join(repoRoot(t), "CHANGELOG.md"))
	if err != nil {
		t.Fatal(err)
	}
	types := harness.ProviderTypes(t)
	resources := make([]string, 0, len(types.Resources))
	for ty := range types.Resources {
		resources = append(resources, ty)
	}
	for _, c := range []struct {
		item string
		want []string
	}{{"- Resources:", resources}, {"- Data sources:", types.DataSources}} {
		listed, ok := changelogItemNames(string(b), c.item)
		if !ok {
			t.Errorf("CHANGELOG.md has no item %q", c.item)
			continue
		}
		for _, ty := range c.want {
			if !listed[ty] {
				t.Errorf("CHANGELOG.md: %q names no `%s`: add it there", c.item, ty)
			}
			delete(listed, ty)
		}
		for ty := range listed {
			t.Errorf("CHANGELOG.md: %q names `%s`, which the provider does not have", c.item, ty)
		}
	}
}

// changelogItemNames gives the `names` in backticks of the list item that starts with prefix,
// over its continuation lines.
func changelogItemNames(text, prefix string) (map[string]bool, bool) {
	lines := strings.Split(text, "\n")
	for i, l := range lines {
		if !strings.HasPrefix(l, prefix) {
			continue
		}
		item := l
		for _, next := range lines[i+1:] {
			if !strings.HasPrefix(next, "  ") {
				break
			}
			item += " " + next
		}
		names := map[string]bool{}
		for _, m := range regexp.MustCompile("`([a-z_]+)`").FindAllStringSubmatch(item, -1) {
			names[m[1]] = true
		}
		return names, true
	}
	return nil, false
}
