package common

import (
	"os"
	"path/filepath"
	"strings"
	"testing"

	"e2e/harness"
)

// The cases here cover what the types share; each type also has a file of its own in one of
// the group packages beside this one, which drives it by name.
func TestEveryTypeHasTestsOfItsOwn(t *testing.T) {
	wd, err := os.Getwd()
	if err != nil {
		t.Fatal(err)
	}
	here, err := filepath.EvalSymlinks(wd)
	if err != nil {
		t.Fatal(err)
	}
	files, err := filepath.Glob(filepath.Join(filepath.Dir(here), "*", "*_test.go"))
	if err != nil {
		t.Fatal(err)
	}
	var groups strings.Builder
	for _, f := range files {
		if filepath.Dir(f) == here {
			continue
		}
		b, err := os.ReadFile(f)
		if err != nil {
			t.Fatal(err)
		}
		groups.Write(b)
	}
	if groups.Len() == 0 {
		t.Fatalf("no group package beside %s", here)
	}
	for ty := range harness.ProviderTypes(t).Resources {
		if !strings.Contains(groups.String(), `Resource("`+ty+`")`) {
			t.Errorf("no test drives %s: add tests/terraform/resources/<group>/%s_test.go", ty, ty)
		}
	}
}
