package examples

import (
	"fmt"
	"regexp"
	"sort"
	"strings"
)

// The section of a resource type's page on a create whose answer is lost, and the folder of
// the templates it is written from, one text for each way a type settles such a create.
const (
	lostCreateSection   = "## When the create's answer is lost"
	lostCreateTemplates = "tests/terraform/examples/lost_create"
)

var placeholder = regexp.MustCompile(`\{([a-z]+)\}`)

// sectionText is the text of one "## " section of page, without its heading and the blank
// lines around it; false when the page has no such section.
func sectionText(page, heading string) (string, bool) {
	lines := strings.Split(page, "\n")
	for i, l := range lines {
		if strings.TrimSpace(l) != heading {
			continue
		}
		end := i + 1
		inCode := false
		for ; end < len(lines); end++ {
			if strings.HasPrefix(strings.TrimSpace(lines[end]), "```") {
				inCode = !inCode
			}
			if !inCode && strings.HasPrefix(lines[end], "## ") {
				break
			}
		}
		return strings.Trim(strings.Join(lines[i+1:end], "\n"), "\n"), true
	}
	return "", false
}

// MatchTemplate holds text to the template tmpl line by line. A placeholder "{name}" of the
// template stands for text on one line, the same wherever the name recurs; fixed gives the
// text of those the page has no choice in. The page may go on after the template's last line
// with paragraphs of its own, after a blank line. It gives the values the page filled in, or
// a finding naming the first line that differs.
func MatchTemplate(tmpl, text string, fixed map[string]string) (map[string]string, string) {
	want := strings.Split(strings.Trim(tmpl, "\n"), "\n")
	got := strings.Split(text, "\n")
	values := map[string]string{}
	for k, v := range fixed {
		values[k] = v
	}
	for i, w := range want {
		if i >= len(got) {
			return nil, fmt.Sprintf("line %d: the section ends, the template goes on with %q", i+1, w)
		}
		names := placeholder.FindAllStringSubmatch(w, -1)
		pattern := "^"
		// Each place of a placeholder not filled in yet is a group of its own: the regular
		// expressions have no back references, so what one name took at each is compared after.
		var groups []string
		for j, lit := range placeholder.Split(w, -1) {
			pattern += regexp.QuoteMeta(lit)
			if j < len(names) {
				if v, ok := values[names[j][1]]; ok {
					pattern += regexp.QuoteMeta(v)
				} else {
					pattern += "(.+?)"
					groups = append(groups, names[j][1])
				}
			}
		}
		m := regexp.MustCompile(pattern + "$").FindStringSubmatch(got[i])
		if m == nil {
			return nil, fmt.Sprintf("line %d: %q, the template's is %q%s", i+1, got[i], w, knownValues(values, fixed))
		}
		for k, name := range groups {
			if v, ok := values[name]; ok && v != m[k+1] {
				return nil, fmt.Sprintf("line %d: %q fills {%s} in with %q and with %q, the template's is %q", i+1, got[i], name, v, m[k+1], w)
			}
			values[name] = m[k+1]
		}
	}
	if len(got) > len(want) && strings.TrimSpace(got[len(want)]) != "" {
		return nil, fmt.Sprintf("line %d: %q follows the template's last line without a blank line", len(want)+1, got[len(want)])
	}
	return values, ""
}

// knownValues says what the placeholders filled in so far stand for on this page.
func knownValues(values, fixed map[string]string) string {
	var parts []string
	for k, v := range values {
		if _, isFixed := fixed[k]; !isFixed {
			parts = append(parts, fmt.Sprintf("{%s} = %q", k, v))
		}
	}
	for k, v := range fixed {
		parts = append(parts, fmt.Sprintf("{%s} = %q", k, v))
	}
	if len(parts) == 0 {
		return ""
	}
	sort.Strings(parts)
	return " (with " + strings.Join(parts, ", ") + ")"
}
