package examples

import (
	"fmt"
	"regexp"
	"sort"
	"strings"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"

	"e2eproto/tfplugin5"
)

// A page documents its schema in two sections of list items, one item per attribute or block:
//
//   - `name` (Type, Required|Optional[, Computed][, Sensitive][, lower-case notes]) Text...
//
// "## Argument Reference" holds what a configuration may set, so each of its items says
// Required or Optional (and Computed when the provider fills it in when left out).
// "## Attribute Reference" holds what only the provider sets: Computed is implied there. The
// members of a block or of an object's type are items indented two spaces more than theirs.
const (
	argSection  = "## Argument Reference"
	attrSection = "## Attribute Reference"
)

// DocItem is one documented attribute or block.
type DocItem struct {
	Name    string
	Line    int // of the page
	Type    string
	Flags   map[string]bool // Required, Optional, Computed, Sensitive
	Notes   []string        // the lower-case rest, e.g. "immutable", "at most one"
	Members []*DocItem
	inArgs  bool
}

// Known capitalised flags; any other capitalised word in the parentheses is a misspelling.
var docFlags = map[string]bool{"Required": true, "Optional": true, "Computed": true, "Sensitive": true}

var itemLine = regexp.MustCompile("^( *)- `([a-z0-9_]+)` \\(([^()]*)\\)( .*)?$")

// ParsePage reads the documented attributes of a page's two reference sections, in order.
func ParsePage(page string) ([]*DocItem, []error) {
	var top []*DocItem
	var errs []error
	section := ""
	var stack []*DocItem // the last item at each depth
	inCode := false
	for i, line := range strings.Split(page, "\n") {
		n := i + 1
		if strings.HasPrefix(strings.TrimSpace(line), "```") {
			inCode = !inCode
			continue
		}
		if inCode {
			continue
		}
		if strings.HasPrefix(line, "## ") {
			section = strings.TrimSpace(line)
			stack = nil
			continue
		}
		if section != argSection && section != attrSection {
			continue
		}
		trimmed := strings.TrimLeft(line, " ")
		if !strings.HasPrefix(trimmed, "- ") {
			continue // text of the section or of the item above
		}
		m := itemLine.FindStringSubmatch(line)
		if m == nil {
			errs = append(errs, fmt.Errorf("line %d: not an item of the form - `name` (Type, flags) text: %q", n, line))
			continue
		}
		indent := len(m[1])
		if indent%2 != 0 || indent/2 > len(stack) {
			errs = append(errs, fmt.Errorf("line %d: `%s` is indented %d spaces, not under an item", n, m[2], indent))
			continue
		}
		it := &DocItem{Name: m[2], Line: n, Flags: map[string]bool{}, inArgs: section == argSection}
		parts := strings.Split(m[3], ",")
		it.Type = strings.TrimSpace(parts[0])
		for _, p := range parts[1:] {
			p = strings.TrimSpace(p)
			switch {
			case docFlags[p]:
				it.Flags[p] = true
			case p != "" && p[0] >= 'A' && p[0] <= 'Z':
				errs = append(errs, fmt.Errorf("line %d: `%s`: unknown flag %q", n, it.Name, p))
			default:
				it.Notes = append(it.Notes, p)
			}
		}
		depth := indent / 2
		stack = stack[:depth]
		if depth == 0 {
			top = append(top, it)
		} else {
			parent := stack[depth-1]
			parent.Members = append(parent.Members, it)
		}
		stack = append(stack, it)
	}
	return top, errs
}

// docType is how a page writes an attribute's type.
func docType(ty cty.Type) string {
	switch {
	case ty == cty.String:
		return "String"
	case ty == cty.Number:
		return "Number"
	case ty == cty.Bool:
		return "Boolean"
	case ty == cty.DynamicPseudoType:
		return "Dynamic"
	case ty.IsListType():
		return "List of " + docType(ty.ElementType())
	case ty.IsSetType():
		return "Set of " + docType(ty.ElementType())
	case ty.IsMapType():
		return "Map of " + docType(ty.ElementType())
	case ty.IsObjectType():
		return "Object"
	}
	return ty.FriendlyName()
}

// objectMembers is the object type an attribute's type holds, itself or as its elements.
func objectMembers(ty cty.Type) (map[string]cty.Type, bool) {
	for ty.IsListType() || ty.IsSetType() || ty.IsMapType() {
		ty = ty.ElementType()
	}
	if !ty.IsObjectType() {
		return nil, false
	}
	return ty.AttributeTypes(), true
}

var blockTypes = map[tfplugin5.Schema_NestedBlock_NestingMode]string{
	tfplugin5.Schema_NestedBlock_LIST:   "Block List",
	tfplugin5.Schema_NestedBlock_SET:    "Block Set",
	tfplugin5.Schema_NestedBlock_SINGLE: "Block",
	tfplugin5.Schema_NestedBlock_GROUP:  "Block",
	tfplugin5.Schema_NestedBlock_MAP:    "Block Map",
}

// CompareBlock reports every way the documented items differ from a schema block: attributes
// and blocks missing from the page or absent from the schema, a type, a flag, and the members
// of nested blocks and object types. where names the level in the messages.
func CompareBlock(items []*DocItem, b *tfplugin5.Schema_Block, where string) []string {
	var out []string
	byName := map[string]*DocItem{}
	for _, it := range items {
		if prev, ok := byName[it.Name]; ok {
			out = append(out, fmt.Sprintf("%s`%s`: documented twice (lines %d and %d)", where, it.Name, prev.Line, it.Line))
			continue
		}
		byName[it.Name] = it
	}
	// Each attribute and block of the schema, with the check of its documented item.
	type entry struct {
		name  string
		check func(*DocItem) []string
	}
	var entries []entry
	for _, a := range b.Attributes {
		a := a
		entries = append(entries, entry{a.Name, func(it *DocItem) []string { return compareAttr(it, a, where) }})
	}
	for _, nb := range b.BlockTypes {
		nb := nb
		entries = append(entries, entry{nb.TypeName, func(it *DocItem) []string { return compareNested(it, nb, where) }})
	}
	known := map[string]bool{}
	for _, e := range entries {
		known[e.name] = true
		it, ok := byName[e.name]
		if !ok {
			out = append(out, fmt.Sprintf("%s`%s`: not documented", where, e.name))
			continue
		}
		out = append(out, e.check(it)...)
	}
	for _, it := range items {
		if !known[it.Name] {
			out = append(out, fmt.Sprintf("%s`%s` (line %d): documented, but the schema has no such attribute or block", where, it.Name, it.Line))
		}
	}
	return out
}

// wantFlags is the set of flags a page states for a schema entry, and the section it goes in.
func wantFlags(required, optional, computed, sensitive bool) (want map[string]bool, section string) {
	want = map[string]bool{}
	set := func(name string, v bool) {
		if v {
			want[name] = true
		}
	}
	set("Required", required)
	set("Optional", optional)
	set("Computed", computed)
	set("Sensitive", sensitive)
	section = argSection
	if !required && !optional {
		section = attrSection
	}
	return want, section
}

func flagText(f map[string]bool) string {
	var names []string
	for _, n := range []string{"Required", "Optional", "Computed", "Sensitive"} {
		if f[n] {
			names = append(names, n)
		}
	}
	if len(names) == 0 {
		return "none"
	}
	return strings.Join(names, ", ")
}

// stated is what an item says of itself: in the attribute section Computed goes without saying.
func stated(it *DocItem) map[string]bool {
	got := map[string]bool{}
	for k, v := range it.Flags {
		got[k] = v
	}
	if !it.inArgs && !got["Required"] && !got["Optional"] {
		got["Computed"] = true
	}
	return got
}

func sameFlags(a, b map[string]bool) bool {
	return flagText(a) == flagText(b)
}

// placeAndFlags checks the section of a top-level item and the flags of every item. Members
// sit in their parent's section, where a member the provider alone sets says Computed.
func placeAndFlags(it *DocItem, want map[string]bool, section, where, name string) []string {
	if where == "" && it.inArgs != (section == argSection) {
		return []string{fmt.Sprintf("%s: belongs under %q", name, section)}
	}
	if got := stated(it); !sameFlags(got, want) {
		return []string{fmt.Sprintf("%s: flags %s, the schema's are %s", name, flagText(got), flagText(want))}
	}
	return nil
}

func compareAttr(it *DocItem, a *tfplugin5.Schema_Attribute, where string) []string {
	var out []string
	ty, err := ctyjson.UnmarshalType(a.Type)
	if err != nil {
		return []string{fmt.Sprintf("%s`%s`: schema type %s: %v", where, a.Name, a.Type, err)}
	}
	name := fmt.Sprintf("%s`%s` (line %d)", where, a.Name, it.Line)
	if want := docType(ty); it.Type != want {
		out = append(out, fmt.Sprintf("%s: type %q, the schema's is %q", name, it.Type, want))
	}
	want, section := wantFlags(a.Required, a.Optional, a.Computed, a.Sensitive)
	out = append(out, placeAndFlags(it, want, section, where, name)...)
	members, isObject := objectMembers(ty)
	if !isObject {
		if len(it.Members) > 0 {
			out = append(out, fmt.Sprintf("%s: members listed under an attribute of type %s", name, docType(ty)))
		}
		return out
	}
	return append(out, compareObject(it.Members, members, where+a.Name+".")...)
}

// compareObject checks the members documented under an attribute of object type, or of a list,
// set or map of objects: their names and types, members of members included. An object's
// members carry no flags of their own.
func compareObject(items []*DocItem, members map[string]cty.Type, where string) []string {
	var out []string
	byName := map[string]*DocItem{}
	for _, m := range items {
		byName[m.Name] = m
		if _, ok := members[m.Name]; !ok {
			out = append(out, fmt.Sprintf("%s`%s` (line %d): documented, but the object has no such member", where, m.Name, m.Line))
		}
		if len(m.Flags) > 0 {
			out = append(out, fmt.Sprintf("%s`%s` (line %d): an object's member has no flags of its own", where, m.Name, m.Line))
		}
	}
	var names []string
	for n := range members {
		names = append(names, n)
	}
	sort.Strings(names)
	for _, n := range names {
		m, ok := byName[n]
		if !ok {
			out = append(out, fmt.Sprintf("%s`%s`: not documented", where, n))
			continue
		}
		if want := docType(members[n]); m.Type != want {
			out = append(out, fmt.Sprintf("%s`%s` (line %d): type %q, the schema's is %q", where, n, m.Line, m.Type, want))
		}
		if inner, isObject := objectMembers(members[n]); isObject {
			out = append(out, compareObject(m.Members, inner, where+n+".")...)
		} else if len(m.Members) > 0 {
			out = append(out, fmt.Sprintf("%s`%s` (line %d): members listed under a member of type %s", where, n, m.Line, m.Type))
		}
	}
	return out
}

func compareNested(it *DocItem, nb *tfplugin5.Schema_NestedBlock, where string) []string {
	var out []string
	name := fmt.Sprintf("%s`%s` (line %d)", where, nb.TypeName, it.Line)
	if want := blockTypes[nb.Nesting]; it.Type != want {
		out = append(out, fmt.Sprintf("%s: type %q, the schema's is %q", name, it.Type, want))
	}
	// A block is set by the configuration unless every attribute of it is the provider's.
	settable := len(nb.Block.BlockTypes) > 0
	for _, a := range nb.Block.Attributes {
		settable = settable || a.Required || a.Optional
	}
	required := nb.MinItems > 0
	want, section := wantFlags(required, settable && !required, !settable, false)
	out = append(out, placeAndFlags(it, want, section, where, name)...)
	atMostOne := false
	for _, n := range it.Notes {
		atMostOne = atMostOne || n == "at most one"
	}
	if atMostOne != (nb.MaxItems == 1) {
		out = append(out, fmt.Sprintf("%s: \"at most one\" stated %v, the schema allows at most %d", name, atMostOne, nb.MaxItems))
	}
	return append(out, CompareBlock(it.Members, nb.Block, where+nb.TypeName+".")...)
}
