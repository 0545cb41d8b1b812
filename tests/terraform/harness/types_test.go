package harness

import (
	"strings"
	"testing"
)

// What drelm_provider_types prints is the tables' only source: a list printed empty or under
// another key would make every table built from it empty, and every check over it pass.
func TestParseTypesRefusesWhatWouldCheckNothing(t *testing.T) {
	const disk = `"disk": {"read": "getDiskInfo", "immutable": [], "replacing": [], "lost_create": "look", "import": null}`
	cases := []struct {
		name, out, err string
	}{
		{"whole", `{"resources": {` + disk + `}, "data_sources": ["disk"], "operations": ["getDiskInfo"]}`, ""},
		{"no resource types", `{"resources": {}, "data_sources": ["disk"], "operations": ["getDiskInfo"]}`,
			"0 resource types, 1 data sources and 1 operations"},
		{"no data sources", `{"resources": {` + disk + `}, "data_sources": [], "operations": ["getDiskInfo"]}`,
			"0 data sources"},
		{"no operations", `{"resources": {` + disk + `}, "data_sources": ["disk"]}`, "0 operations"},
		{"a list renamed", `{"resource_types": {` + disk + `}, "data_sources": ["disk"], "operations": ["getDiskInfo"]}`,
			`unknown field "resource_types"`},
		{"a type's key renamed", `{"resources": {"disk": {"refresh": "getDiskInfo", "immutable": [], "replacing": [], "lost_create": "look", "import": null}}, "data_sources": ["disk"], "operations": ["getDiskInfo"]}`,
			`unknown field "refresh"`},
		{"a type's key missing", `{"resources": {"disk": {"read": "getDiskInfo", "immutable": [], "import": null}}, "data_sources": ["disk"], "operations": ["getDiskInfo"]}`,
			`resource type disk has no "replacing"`},
		{"a type without a read", `{"resources": {"disk": {"read": null, "immutable": [], "replacing": [], "lost_create": "look", "import": null}}, "data_sources": ["disk"], "operations": ["getDiskInfo"]}`,
			"the provider declares no read for disk"},
		{"two values", `{"resources": {` + disk + `}, "data_sources": ["disk"], "operations": ["getDiskInfo"]} {}`,
			"more than one JSON value"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			got, err := parseTypes([]byte(c.out))
			if c.err == "" {
				if err != nil || got.Resources["disk"].Read != "getDiskInfo" {
					t.Fatalf("got %+v, %v", got, err)
				}
				return
			}
			if err == nil || !strings.Contains(err.Error(), c.err) {
				t.Fatalf("got error %v, want one saying %q", err, c.err)
			}
		})
	}
}
