package harness

import (
	"bytes"
	"encoding/json"
	"fmt"
	"os"
	"path/filepath"
	"sort"
	"strings"
	"sync"
	"testing"
)

// ImportPart is one part of a resource type's import identifier, as the provider declares it:
// the attribute it is stored under, its kind ("attribute", "id" for the one that becomes the
// resource's identifier, "optional" for a last part that may be left out, "skipped") and the
// attribute's type ("string", "int", ...).
type ImportPart struct {
	Key  string `json:"key"`
	Kind string `json:"kind"`
	Type string `json:"type"`
}

// TypeDefinition is what the provider defines for one resource type.
type TypeDefinition struct {
	Import     []ImportPart `json:"import"`       // nil: the type declares no import format
	RestInLast bool         `json:"rest_in_last"` // the last part takes the rest, "/" and all
	// Read is the operation a refresh of an object of the type sends (its read, which is also
	// its existence check); "" when the type declares none.
	Read string `json:"read"`
	// How its create settles when the answer is lost: "look" (it takes no object it finds) or
	// "read" (it takes the named object that was not there before); "" when it declares none.
	LostCreate string `json:"lost_create"`
	// The top-level attributes its schema marks as refused on change of an existing object,
	// and as replacing the object when they change.
	Immutable []string `json:"immutable"`
	Replacing []string `json:"replacing"`
}

// Types are the provider's resource types and data sources as its definition lists them, by
// their names without ResourcePrefix, and the operation IDs its code calls, sorted.
type Types struct {
	Resources   map[string]TypeDefinition `json:"resources"`
	DataSources []string                  `json:"data_sources"`
	Operations  []string                  `json:"operations"`
}

var types struct {
	once sync.Once
	t    Types
	err  string
}

// ProviderTypes is what the build tree's drelm_provider_types prints: the types and import
// formats of the provider's own definition, from which tests build their tables instead of
// keeping copies. It runs once per test process.
func ProviderTypes(t testing.TB) Types {
	t.Helper()
	bin := filepath.Join(BuildDir(t), "drelm_provider_types")
	types.once.Do(func() {
		if _, err := os.Stat(bin); err != nil {
			if _, errExe := os.Stat(bin + ".exe"); errExe == nil {
				bin += ".exe"
			}
		}
		cmd := command(bin)
		cmd.Stderr = os.Stderr
		out, err := cmd.Output()
		if err != nil {
			types.err = bin + ": " + err.Error()
			return
		}
		if types.t, err = parseTypes(out); err != nil {
			types.err = bin + ": " + err.Error()
		}
	})
	if types.err != "" {
		t.Fatal(types.err)
	}
	return types.t
}

// parseTypes reads what drelm_provider_types printed. A table built from an empty list checks
// nothing and passes, so a list printed empty, a key renamed on one side (which a plain decode
// skips), or a resource type whose read or any other key is missing is refused.
func parseTypes(out []byte) (Types, error) {
	var got Types
	dec := json.NewDecoder(bytes.NewReader(out))
	dec.DisallowUnknownFields()
	if err := dec.Decode(&got); err != nil {
		return Types{}, err
	}
	if dec.More() {
		return Types{}, fmt.Errorf("more than one JSON value")
	}
	if len(got.Resources) == 0 || len(got.DataSources) == 0 || len(got.Operations) == 0 {
		return Types{}, fmt.Errorf("%d resource types, %d data sources and %d operations: none of them may be empty",
			len(got.Resources), len(got.DataSources), len(got.Operations))
	}
	// Which keys each type has, for those a missing one would leave at their zero value.
	var keys struct {
		Resources map[string]map[string]json.RawMessage `json:"resources"`
	}
	if err := json.Unmarshal(out, &keys); err != nil {
		return Types{}, err
	}
	var names []string
	for name := range got.Resources {
		names = append(names, name)
	}
	sort.Strings(names)
	for _, name := range names {
		for _, key := range []string{"read", "import", "immutable", "replacing", "lost_create"} {
			if _, ok := keys.Resources[name][key]; !ok {
				return Types{}, fmt.Errorf("resource type %s has no %q", name, key)
			}
		}
		if got.Resources[name].Read == "" {
			return Types{}, fmt.Errorf("the provider declares no read for %s: declare it with declareRead beside its import format in its drelm/resource_drelm_*.cpp", name)
		}
	}
	return got, nil
}

// ImportFormat is the import format the provider declares for resource type short.
func ImportFormat(t testing.TB, short string) []ImportPart {
	t.Helper()
	d, ok := ProviderTypes(t).Resources[short]
	if !ok || d.Import == nil {
		t.Fatalf("the provider declares no import format for %s", short)
	}
	return d.Import
}

// ImportID joins the value of each part of format with "/", as the importer takes them; an
// optional part whose value is "" is left out with its "/".
func ImportID(format []ImportPart, value func(p ImportPart) string) string {
	var parts []string
	for _, p := range format {
		v := value(p)
		if p.Kind == "optional" && v == "" {
			break
		}
		parts = append(parts, v)
	}
	return strings.Join(parts, "/")
}

// RefreshOp is the one request a refresh of an object of resource type short sends, as the
// provider declares it beside the type.
func RefreshOp(t testing.TB, short string) string {
	t.Helper()
	d, ok := ProviderTypes(t).Resources[short]
	if !ok || d.Read == "" {
		t.Fatalf("the provider declares no read for %s: declare it with declareRead beside its import format in its drelm/resource_drelm_*.cpp", short)
	}
	return d.Read
}
