package examples

import "testing"

// A placeholder stands for the same text wherever it recurs, on one line as across lines, and
// each placeholder of a line takes its own text.
func TestMatchTemplateHoldsEachPlaceholderToOneText(t *testing.T) {
	cases := []struct {
		name, tmpl, text string
		want             map[string]string // nil: a finding is expected
	}{
		{"recurring on one line, the same text", "{a} and {a} then {b}.", "x and x then z.",
			map[string]string{"a": "x", "b": "z"}},
		{"recurring on one line, two texts", "{a} and {a} then {b}.", "x and y then z.", nil},
		{"recurring across lines, two texts", "{a} and\n{a} then {b}.", "x and\ny then z.", nil},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			got, finding := MatchTemplate(tc.tmpl, tc.text, nil)
			if tc.want == nil {
				if finding == "" {
					t.Fatalf("no finding; filled in %q", got)
				}
				return
			}
			if finding != "" {
				t.Fatalf("finding: %s", finding)
			}
			for k, v := range tc.want {
				if got[k] != v {
					t.Errorf("{%s} = %q, want %q", k, got[k], v)
				}
			}
		})
	}
}
