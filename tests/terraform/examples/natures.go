package examples

import (
	"fmt"
	"regexp"
	"strings"
)

// The notes a page gives an attribute for what a change of it on an existing object does.
const (
	immutableNote = "immutable"          // the plan refuses the change
	replacingNote = "forces replacement" // the plan makes the object anew
)

// The guard's refusal as pages quote it, for one attribute or for "<name>".
var refusalText = regexp.MustCompile("`cannot change \"([a-z0-9_<>]+)\" value on existing resource`")

// CompareNatures finds where a page's items and wording disagree with what the schema says a
// change does: each argument of an attribute the schema marks immutable carries the note
// "immutable", each one that only forces a replacement "forces replacement" (immutable wins when
// both are marked: the plan refuses a known change, and a replacement follows only from a value
// not known yet), and no other item carries either. A page with an immutable attribute quotes
// the refusal; one with an attribute that forces a replacement does not say none does.
func CompareNatures(page string, items []*DocItem, immutable, replacing []string) []string {
	var out []string
	want := map[string]string{}
	for _, k := range replacing {
		want[k] = replacingNote
	}
	for _, k := range immutable {
		want[k] = immutableNote
	}
	for _, it := range items {
		if !it.inArgs {
			continue // no configuration sets it, so no change of it is asked for
		}
		var got []string
		for _, n := range it.Notes {
			if n == immutableNote || n == replacingNote {
				got = append(got, n)
			}
		}
		w := want[it.Name]
		switch {
		case w == "" && len(got) > 0:
			out = append(out, fmt.Sprintf("`%s` (line %d): noted %q, but the schema lets it change in place",
				it.Name, it.Line, strings.Join(got, ", ")))
		case w != "" && (len(got) != 1 || got[0] != w):
			out = append(out, fmt.Sprintf("`%s` (line %d): noted %q, the schema's mark says %q",
				it.Name, it.Line, strings.Join(got, ", "), w))
		}
		out = append(out, memberNotes(it, it.Name+".", want)...)
	}
	if len(immutable) > 0 && !refusalText.MatchString(page) {
		out = append(out, "the page never quotes the refusal of an immutable attribute's change: "+
			"`cannot change \"<name>\" value on existing resource`")
	}
	onlyReplacing := false
	for _, k := range replacing {
		onlyReplacing = onlyReplacing || want[k] == replacingNote
	}
	if onlyReplacing && strings.Contains(page, "No attribute forces a replacement") {
		out = append(out, "the page says no attribute forces a replacement, but the schema marks some")
	}
	return out
}

// A block's member is never refused on its own: the guard looks at top-level attributes only.
// A change of one the schema marks ForceNew (want holds its path) makes the object anew, and is
// noted so like a top-level one.
func memberNotes(it *DocItem, where string, want map[string]string) []string {
	var out []string
	for _, m := range it.Members {
		w := want[where+m.Name]
		var got []string
		for _, n := range m.Notes {
			if n == immutableNote || n == replacingNote {
				got = append(got, n)
			}
		}
		switch {
		case w == "" && len(got) > 0:
			for _, n := range got {
				what := "only a top-level attribute is"
				if n == replacingNote {
					what = "the schema lets it change in place"
				}
				out = append(out, fmt.Sprintf("%s`%s` (line %d): noted %q, but %s", where, m.Name, m.Line, n, what))
			}
		case w != "" && (len(got) != 1 || got[0] != w):
			out = append(out, fmt.Sprintf("%s`%s` (line %d): noted %q, the schema's mark says %q",
				where, m.Name, m.Line, strings.Join(got, ", "), w))
		}
		out = append(out, memberNotes(m, where+m.Name+".", want)...)
	}
	return out
}
