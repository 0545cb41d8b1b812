package examples

import (
	"fmt"
	"os"
	"path/filepath"
	"strconv"
	"strings"
	"testing"

	"e2e/harness"
)

// docForm is how the pages write an import format: "<customer_id>/<domain_name>/<type>[/<value>]".
func docForm(format []harness.ImportPart) string {
	var b strings.Builder
	for i, p := range format {
		part := "<" + p.Key + ">"
		if i > 0 {
			part = "/" + part
		}
		if p.Kind == "optional" {
			part = "[" + part + "]"
		}
		b.WriteString(part)
	}
	return b.String()
}

// checkID says why id is no identifier the format's importer takes, or "" when it is one.
func checkID(d harness.TypeDefinition, id string) string {
	required := len(d.Import)
	if required > 0 && d.Import[required-1].Kind == "optional" {
		required--
	}
	parts := strings.Split(id, "/")
	if d.RestInLast {
		parts = strings.SplitN(id, "/", len(d.Import))
	}
	if len(parts) < required || len(parts) > len(d.Import) {
		return fmt.Sprintf("%d parts, want %s", len(parts), docForm(d.Import))
	}
	for i, part := range parts {
		if part == "" {
			return fmt.Sprintf("%s is empty", d.Import[i].Key)
		}
		if d.Import[i].Type == "int" {
			if _, err := strconv.ParseInt(part, 10, 64); err != nil {
				return fmt.Sprintf("%s %q is no integer", d.Import[i].Key, part)
			}
		}
	}
	return ""
}

// A resource type's page and its import.sh show the import format the type declares, with an
// identifier its importer takes, in the command and in the import block alike; a type that
// declares none shows no import.
func TestImportSectionsFollowTheDeclaredFormats(t *testing.T) {
	repo := repoRoot(t)
	for short, d := range harness.ProviderTypes(t).Resources {
		short, d := short, d
		t.Run(short, func(t *testing.T) {
			script := filepath.Join("examples/resources", short, "import.sh")
			_, err := os.Stat(filepath.Join(repo, script))
			if d.Import == nil {
				if err == nil {
					t.Errorf("%s, but the type declares no import format", script)
				}
				return
			}
			if err != nil {
				t.Fatalf("the type declares the import format %s, but has no %s", docForm(d.Import), script)
			}
			lines := strings.Split(strings.TrimSuffix(readRepo(t, repo, script), "\n"), "\n")
			if want := "# " + docForm(d.Import); len(lines) != 2 || lines[0] != want {
				t.Fatalf("%s: %q, want the format line %q and one terraform import command", script, lines, want)
			}
			words := strings.Fields(lines[1])
			addrPrefix := prefix + "_" + short + "."
			if len(words) != 4 || words[0] != "terraform" || words[1] != "import" || !strings.HasPrefix(words[2], addrPrefix) {
				t.Fatalf("%s: %q is no terraform import of a %s%s", script, lines[1], prefix+"_", short)
			}
			addr, id := words[2], words[3]
			if why := checkID(d, id); why != "" {
				t.Errorf("%s: the identifier %q: %s", script, id, why)
			}
			page := "docs/resources/" + short + ".md"
			blocks := sectionBlocks(readRepo(t, repo, page), "## Import", "terraform")
			want := fmt.Sprintf("import {\n  to = %s\n  id = %q\n}\n", addr, id)
			if len(blocks) == 0 || blocks[0] != want {
				t.Errorf("%s: the Import section's import block is %q, want %q as %s imports", page, blocks, want, script)
			}
		})
	}
}

// The checks above must see an identifier the importer would refuse.
func TestCheckIDRefusesWhatTheImporterRefuses(t *testing.T) {
	disk := harness.TypeDefinition{Import: []harness.ImportPart{
		{Key: "customer_id", Kind: "attribute", Type: "string"}, {Key: "location", Kind: "attribute", Type: "string"},
		{Key: "disk_id", Kind: "id", Type: "int"}}}
	record := harness.TypeDefinition{RestInLast: true, Import: []harness.ImportPart{
		{Key: "customer_id", Kind: "id", Type: "string"}, {Key: "domain_name", Kind: "attribute", Type: "string"},
		{Key: "type", Kind: "attribute", Type: "string"}, {Key: "value", Kind: "optional", Type: "string"}}}
	for _, c := range []struct {
		d    harness.TypeDefinition
		id   string
		fine bool
	}{
		{disk, "c/loc1/2001", true},
		{disk, "c/loc1/two", false},
		{disk, "c/2001", false},
		{disk, "c/loc1/2001/x", false},
		{disk, "c//2001", false},
		{record, "c/www.example.com/A", true},
		{record, "c/x.example.com/TXT/v=1; a/b", true},
		{record, "c/www.example.com", false},
		{record, "c/www.example.com/TXT/", false},
	} {
		if why := checkID(c.d, c.id); (why == "") != c.fine {
			t.Errorf("%q: %q, want fine %v", c.id, why, c.fine)
		}
	}
	if got := docForm(record.Import); got != "<customer_id>/<domain_name>/<type>[/<value>]" {
		t.Errorf("docForm: %q", got)
	}
}
