package examples

import (
	"os"
	"path/filepath"
	"sort"
	"strings"
	"testing"

	"e2e/harness"
)

// lostCreateTemplate is one text the section is written from.
type lostCreateTemplate struct{ path, text string }

func lostCreateTemplatesOf(t *testing.T, repo string) []lostCreateTemplate {
	t.Helper()
	files, err := filepath.Glob(filepath.Join(repo, lostCreateTemplates, "*.md"))
	if err != nil || len(files) == 0 {
		t.Fatalf("no templates in %s: %v", lostCreateTemplates, err)
	}
	sort.Strings(files)
	var out []lostCreateTemplate
	for _, f := range files {
		b, err := os.ReadFile(f)
		if err != nil {
			t.Fatal(err)
		}
		out = append(out, lostCreateTemplate{rel(repo, f), string(b)})
	}
	return out
}

// checkLostCreate holds one page's section to the template of the way the type's create
// settles a lost answer (the one named by it), with the type's own address, and an import
// identifier its importer takes. A section that follows another way's template promises what
// the create does not do.
func checkLostCreate(page, short string, d harness.TypeDefinition, templates []lostCreateTemplate) []string {
	text, ok := sectionText(page, lostCreateSection)
	if !ok {
		return []string{"no \"" + lostCreateSection + "\" section: copy one of " + lostCreateTemplates +
			"/*.md into it, filling in its placeholders"}
	}
	if d.LostCreate == "" {
		return []string{"the type declares no way its create settles a lost answer, so no template is its own"}
	}
	fixed := map[string]string{"type": prefix + "_" + short}
	var own, others []lostCreateTemplate
	for _, tm := range templates {
		if strings.TrimSuffix(filepath.Base(tm.path), ".md") == d.LostCreate {
			own = append(own, tm)
		} else {
			others = append(others, tm)
		}
	}
	if len(own) == 0 {
		return []string{"no template " + d.LostCreate + ".md in " + lostCreateTemplates + " for the way the type's create settles a lost answer"}
	}
	findings := matchLostCreate(text, d, own, fixed)
	if findings == nil {
		return nil
	}
	for _, tm := range others {
		if _, finding := MatchTemplate(tm.text, text, fixed); finding == "" {
			return []string{"the \"" + lostCreateSection + "\" section follows " + tm.path + ", but the type's create settles a lost answer by a " +
				d.LostCreate + ": write " + own[0].path + "'s text, filling in its placeholders"}
		}
	}
	return findings
}

// matchLostCreate holds the section's text to one of templates.
func matchLostCreate(text string, d harness.TypeDefinition, templates []lostCreateTemplate, fixed map[string]string) []string {
	var findings []string
	for _, tm := range templates {
		values, finding := MatchTemplate(tm.text, text, fixed)
		if finding == "" {
			if id, ok := values["id"]; ok {
				if why := checkID(d, id); why != "" {
					return []string{"the section's import identifier " + id + ": " + why}
				}
			}
			return nil
		}
		firstLine := strings.SplitN(strings.Trim(tm.text, "\n"), "\n", 2)[0]
		follows, _ := MatchTemplate(firstLine, strings.SplitN(text, "\n", 2)[0], fixed)
		if follows != nil {
			// The template it starts as: what differs is the fault.
			return []string{"the \"" + lostCreateSection + "\" section differs from " + tm.path + " at its " +
				finding + ": write the template's text, filling in its placeholders"}
		}
		findings = append(findings, tm.path+": "+finding)
	}
	return []string{"the \"" + lostCreateSection + "\" section follows none of the templates (" +
		strings.Join(findings, "; ") + "): write one of them, filling in its placeholders"}
}

// Every resource type's page explains a create whose answer is lost in one of the texts of
// the templates, not in words of its own.
func TestLostCreateSectionsFollowTheTemplates(t *testing.T) {
	repo := repoRoot(t)
	templates := lostCreateTemplatesOf(t, repo)
	for short, d := range harness.ProviderTypes(t).Resources {
		short, d := short, d
		t.Run(short, func(t *testing.T) {
			path := "docs/resources/" + short + ".md"
			for _, f := range checkLostCreate(readRepo(t, repo, path), short, d, templates) {
				t.Errorf("%s: %s", path, f)
			}
		})
	}
}

// The check must see each way a page's section can drift from its template.
func TestLostCreateCheckFindsDrift(t *testing.T) {
	templates := []lostCreateTemplate{
		{"look.md", "Only then does it look through {among} for a {noun}.\n\n" +
			"```text\nError: terraform import '{type}.<name>' {id}\n```\n" +
			"Run it with `{type}.{name}` in place of the {noun}'s address.\n"},
		{"read.md", "The configuration names the {noun}.\nA {noun} that was not there before is taken.\n"},
	}
	disk := harness.TypeDefinition{LostCreate: "look", Import: []harness.ImportPart{
		{Key: "customer_id", Kind: "attribute", Type: "string"}, {Key: "location", Kind: "attribute", Type: "string"},
		{Key: "disk_id", Kind: "id", Type: "int"}}}
	good := "# disk\n\n" + lostCreateSection + "\n\n" +
		"Only then does it look through the location's disks for a disk.\n\n" +
		"```text\nError: terraform import '" + prefix + "_disk.<name>' my-customer/loc1/77\n```\n" +
		"Run it with `" + prefix + "_disk.data` in place of the disk's address.\n\n## Next\n"
	cases := []struct {
		name  string
		edits []edit
		want  string
	}{
		{"as the template", nil, ""},
		{"a paragraph of its own after a blank line", []edit{{"address.\n\n## Next", "address.\n\nAlso this.\n\n## Next"}}, ""},
		{"the template of a way the type does not settle by", []edit{{"Only then does it look through the location's disks for a disk.\n\n" +
			"```text\nError: terraform import '" + prefix + "_disk.<name>' my-customer/loc1/77\n```\n" +
			"Run it with `" + prefix + "_disk.data` in place of the disk's address.\n",
			"The configuration names the disk.\nA disk that was not there before is taken.\n"}},
			"follows read.md, but the type's create settles a lost answer by a look: write look.md's text"},
		{"a word changed", []edit{{"Run it with", "Paste it with"}},
			"differs from look.md at its line 6: \"Paste it with"},
		{"one placeholder filled in two ways", []edit{{"the disk's address", "the record's address"}},
			`{noun} = "disk"`},
		{"another type's address", []edit{{prefix + "_disk.<name>", prefix + "_machine.<name>"}},
			"line 4"},
		{"an identifier the importer refuses", []edit{{"my-customer/loc1/77", "my-customer/77"}},
			"the section's import identifier my-customer/77: 2 parts"},
		{"a line left out", []edit{{"Run it with `" + prefix + "_disk.data` in place of the disk's address.\n", ""}},
			"line 6: the section ends"},
		{"text straight after the template's", []edit{{"address.\n\n## Next", "address.\nAlso this.\n\n## Next"}},
			"line 7: \"Also this.\" follows the template's last line without a blank line"},
		{"no template's start", []edit{{"Only then does it look", "It looks"}},
			"follows none of the templates"},
		{"no section", []edit{{lostCreateSection, "## When the answer is lost"}}, "no \"" + lostCreateSection + "\" section"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			expectFinding(t, checkLostCreate(edited(t, good, tc.edits), "disk", disk, templates), tc.want)
		})
	}
	t.Run("a type that declares no way", func(t *testing.T) {
		undeclared := disk
		undeclared.LostCreate = ""
		expectFinding(t, checkLostCreate(good, "disk", undeclared, templates), "declares no way")
	})
}
