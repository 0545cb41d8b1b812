package harness

import (
	"fmt"
	"strings"

	"e2eproto/tfplugin5"
)

// PathText is the attribute path of d as cty writes it (.resource_limits[0].memory_quota), or
// "" when d points at no attribute.
func PathText(d *tfplugin5.Diagnostic) string {
	if d.Attribute == nil {
		return ""
	}
	var b strings.Builder
	for _, s := range d.Attribute.Steps {
		switch sel := s.Selector.(type) {
		case *tfplugin5.AttributePath_Step_AttributeName:
			b.WriteString("." + sel.AttributeName)
		case *tfplugin5.AttributePath_Step_ElementKeyInt:
			b.WriteString(fmt.Sprintf("[%d]", sel.ElementKeyInt))
		case *tfplugin5.AttributePath_Step_ElementKeyString:
			b.WriteString("[\"" + sel.ElementKeyString + "\"]")
		}
	}
	return b.String()
}
