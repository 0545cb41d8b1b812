// Package examples checks what users copy: every configuration under examples/ and every
// terraform block in docs/ is parsed and decoded against the schema the provider reports, the
// way Terraform decodes a configuration before it plans anything.
package examples

import (
	"fmt"
	"os"
	"path/filepath"
	"sort"
	"strings"

	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hcldec"
	"github.com/hashicorp/hcl/v2/hclsyntax"
	"github.com/zclconf/go-cty/cty"
	"github.com/zclconf/go-cty/cty/convert"
	ctyjson "github.com/zclconf/go-cty/cty/json"

	"e2e/harness"
	"e2eproto/tfplugin5"
)

// Source is one configuration: a .tf file or a terraform block of a Markdown page.
type Source struct {
	Name string // file name, as diagnostics print it
	Line int    // line of the file where Text starts
	Text []byte
}

// Sources reads every .tf file under examples/ and every ```terraform block under docs/ of repo.
func Sources(repo string) ([]Source, error) {
	var out []Source
	err := filepath.Walk(filepath.Join(repo, "examples"), func(path string, info os.FileInfo, err error) error {
		if err != nil || info.IsDir() || !strings.HasSuffix(path, ".tf") {
			return err
		}
		b, err := os.ReadFile(path)
		if err != nil {
			return err
		}
		out = append(out, Source{Name: rel(repo, path), Line: 1, Text: b})
		return nil
	})
	if err != nil {
		return nil, err
	}
	err = filepath.Walk(filepath.Join(repo, "docs"), func(path string, info os.FileInfo, err error) error {
		if err != nil || info.IsDir() || !strings.HasSuffix(path, ".md") {
			return err
		}
		b, err := os.ReadFile(path)
		if err != nil {
			return err
		}
		blocks, err := fenced(rel(repo, path), string(b))
		out = append(out, blocks...)
		return err
	})
	return out, err
}

func rel(repo, path string) string {
	if r, err := filepath.Rel(repo, path); err == nil {
		return r
	}
	return path
}

// fenced cuts the ```terraform and ```hcl blocks out of a Markdown page.
func fenced(name, page string) ([]Source, error) {
	var out []Source
	lines := strings.Split(page, "\n")
	for i := 0; i < len(lines); i++ {
		lang := strings.TrimSpace(strings.TrimPrefix(strings.TrimSpace(lines[i]), "```"))
		if !strings.HasPrefix(strings.TrimSpace(lines[i]), "```") || (lang != "terraform" && lang != "hcl" && lang != "tf") {
			continue
		}
		start := i + 1
		j := start
		for j < len(lines) && strings.TrimSpace(lines[j]) != "```" {
			j++
		}
		if j == len(lines) {
			return out, fmt.Errorf("%s:%d: code block never closed", name, i+1)
		}
		out = append(out, Source{Name: name, Line: start + 1, Text: []byte(strings.Join(lines[start:j], "\n") + "\n")})
		i = j
	}
	return out, nil
}

// Checker decodes configurations against one provider schema.
type Checker struct {
	Schema *tfplugin5.GetProviderSchema_Response
	Prefix string // the provider's type name prefix, e.g. "try-ostwyn-cloud"
}

var fileSchema = &hcl.BodySchema{Blocks: []hcl.BlockHeaderSchema{
	{Type: "terraform"},
	{Type: "provider", LabelNames: []string{"name"}},
	{Type: "resource", LabelNames: []string{"type", "name"}},
	{Type: "data", LabelNames: []string{"type", "name"}},
	{Type: "variable", LabelNames: []string{"name"}},
	{Type: "output", LabelNames: []string{"name"}},
	{Type: "locals"},
	{Type: "import"},
}}

// What Terraform itself takes out of a resource or data block before the provider's schema
// sees the rest.
var metaSchema = &hcl.BodySchema{
	Attributes: []hcl.AttributeSchema{{Name: "count"}, {Name: "for_each"}, {Name: "depends_on"}, {Name: "provider"}},
	Blocks:     []hcl.BlockHeaderSchema{{Type: "lifecycle"}, {Type: "provisioner", LabelNames: []string{"type"}}, {Type: "connection"}},
}

// An import block: the resource it imports into and the identifier, as Terraform reads it.
var importSchema = &hcl.BodySchema{Attributes: []hcl.AttributeSchema{
	{Name: "to", Required: true}, {Name: "id", Required: true}, {Name: "provider"},
}}

var outputSchema = &hcl.BodySchema{Attributes: []hcl.AttributeSchema{
	{Name: "value", Required: true}, {Name: "description"}, {Name: "sensitive"}, {Name: "depends_on"},
}}

// Settable is what a configuration may set in a schema block, of which type, in the form the
// HCL decoder takes. Attributes the provider alone sets are left out, so setting one is an
// unknown argument.
func Settable(b *tfplugin5.Schema_Block) (hcldec.ObjectSpec, error) {
	fields := hcldec.ObjectSpec{}
	for _, a := range b.Attributes {
		if a.Computed && !a.Optional && !a.Required {
			continue
		}
		ty, err := ctyjson.UnmarshalType(a.Type)
		if err != nil {
			return nil, fmt.Errorf("attribute %s: type %s: %v", a.Name, a.Type, err)
		}
		fields[a.Name] = &hcldec.AttrSpec{Name: a.Name, Type: ty, Required: a.Required}
	}
	for _, nb := range b.BlockTypes {
		nested, err := Settable(nb.Block)
		if err != nil {
			return nil, fmt.Errorf("block %s: %v", nb.TypeName, err)
		}
		switch nb.Nesting {
		case tfplugin5.Schema_NestedBlock_SINGLE:
			fields[nb.TypeName] = &hcldec.BlockSpec{TypeName: nb.TypeName, Nested: nested, Required: nb.MinItems > 0}
		case tfplugin5.Schema_NestedBlock_GROUP:
			fields[nb.TypeName] = &hcldec.BlockSpec{TypeName: nb.TypeName, Nested: nested}
		case tfplugin5.Schema_NestedBlock_LIST:
			fields[nb.TypeName] = &hcldec.BlockListSpec{TypeName: nb.TypeName, Nested: nested,
				MinItems: int(nb.MinItems), MaxItems: int(nb.MaxItems)}
		case tfplugin5.Schema_NestedBlock_SET:
			fields[nb.TypeName] = &hcldec.BlockSetSpec{TypeName: nb.TypeName, Nested: nested,
				MinItems: int(nb.MinItems), MaxItems: int(nb.MaxItems)}
		case tfplugin5.Schema_NestedBlock_MAP:
			fields[nb.TypeName] = &hcldec.BlockMapSpec{TypeName: nb.TypeName, LabelNames: []string{"key"}, Nested: nested}
		default:
			return nil, fmt.Errorf("block %s: nesting %v", nb.TypeName, nb.Nesting)
		}
	}
	return fields, nil
}

// Parsed is one source's top-level blocks.
type Parsed struct {
	Source  Source
	Content *hcl.BodyContent
}

// Parse reads the source's top-level structure.
func Parse(src Source) (*Parsed, hcl.Diagnostics) {
	f, diags := hclsyntax.ParseConfig(src.Text, src.Name, hcl.Pos{Line: src.Line, Column: 1, Byte: 0})
	if diags.HasErrors() {
		return nil, diags
	}
	content, more := f.Body.Content(fileSchema)
	diags = append(diags, more...)
	if diags.HasErrors() {
		return nil, diags
	}
	return &Parsed{Source: src, Content: content}, diags
}

// Context makes every resource, data source, variable and local that one of the configurations
// declares referable, each as an unknown value of the type the schema gives it: a reference
// to an attribute the schema does not have fails as it fails in Terraform.
func (c *Checker) Context(all []*Parsed) *hcl.EvalContext {
	resources := map[string]map[string]cty.Value{}
	data := map[string]map[string]cty.Value{}
	vars := map[string]cty.Value{}
	locals := map[string]cty.Value{}
	for _, p := range all {
		for _, b := range p.Content.Blocks {
			switch b.Type {
			case "resource", "data":
				schemas, into := c.Schema.ResourceSchemas, resources
				if b.Type == "data" {
					schemas, into = c.Schema.DataSourceSchemas, data
				}
				s, ok := schemas[b.Labels[0]]
				if !ok {
					continue // Check reports it
				}
				if into[b.Labels[0]] == nil {
					into[b.Labels[0]] = map[string]cty.Value{}
				}
				into[b.Labels[0]][b.Labels[1]] = cty.UnknownVal(harness.ImpliedType(s.Block))
			case "variable":
				vars[b.Labels[0]] = cty.DynamicVal
			case "locals":
				attrs, _ := b.Body.JustAttributes()
				for name := range attrs {
					locals[name] = cty.DynamicVal
				}
			}
		}
	}
	ctx := &hcl.EvalContext{Variables: map[string]cty.Value{}}
	for ty, names := range resources {
		ctx.Variables[ty] = cty.ObjectVal(names)
	}
	dataTypes := map[string]cty.Value{}
	for ty, names := range data {
		dataTypes[ty] = cty.ObjectVal(names)
	}
	ctx.Variables["data"] = cty.ObjectVal(dataTypes)
	ctx.Variables["var"] = cty.ObjectVal(vars)
	ctx.Variables["local"] = cty.ObjectVal(locals)
	return ctx
}

// Check decodes every block of one parsed source: resources and data sources against their
// schemas, outputs and locals as expressions over ctx.
func (c *Checker) Check(p *Parsed, ctx *hcl.EvalContext) hcl.Diagnostics {
	var diags hcl.Diagnostics
	for _, b := range p.Content.Blocks {
		switch b.Type {
		case "resource", "data":
			schemas, kind := c.Schema.ResourceSchemas, "resource type"
			if b.Type == "data" {
				schemas, kind = c.Schema.DataSourceSchemas, "data source"
			}
			s, ok := schemas[b.Labels[0]]
			if !ok {
				diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError,
					Summary: fmt.Sprintf("The provider has no %s %q", kind, b.Labels[0]), Subject: b.LabelRanges[0].Ptr()})
				continue
			}
			diags = append(diags, c.decode(b.Body, s.Block, ctx)...)
		case "provider":
			if b.Labels[0] != c.Prefix {
				diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError,
					Summary: fmt.Sprintf("Unknown provider %q", b.Labels[0]), Subject: b.LabelRanges[0].Ptr()})
				continue
			}
			diags = append(diags, c.decode(b.Body, c.Schema.Provider.Block, ctx)...)
		case "output":
			content, more := b.Body.Content(outputSchema)
			diags = append(diags, more...)
			for _, a := range content.Attributes {
				_, more := a.Expr.Value(ctx)
				diags = append(diags, more...)
			}
		case "import":
			diags = append(diags, c.checkImport(b, ctx)...)
		case "locals":
			attrs, more := b.Body.JustAttributes()
			diags = append(diags, more...)
			for _, a := range attrs {
				_, more := a.Expr.Value(ctx)
				diags = append(diags, more...)
			}
		}
	}
	return diags
}

// checkImport reads an import block: its target must be a resource of the provider that one of
// the configurations declares, its identifier a value that converts to a string.
func (c *Checker) checkImport(b *hcl.Block, ctx *hcl.EvalContext) hcl.Diagnostics {
	content, diags := b.Body.Content(importSchema)
	if diags.HasErrors() {
		return diags
	}
	to := content.Attributes["to"]
	target, more := hcl.AbsTraversalForExpr(to.Expr)
	diags = append(diags, more...)
	if !more.HasErrors() {
		if _, ok := c.Schema.ResourceSchemas[target.RootName()]; !ok || len(target) != 2 {
			diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError,
				Summary: fmt.Sprintf("The provider has no resource type %q to import into", target.RootName()),
				Subject: to.Expr.Range().Ptr()})
		} else if _, more := to.Expr.Value(ctx); more.HasErrors() {
			diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError,
				Summary: "Configuration for import target does not exist", Subject: to.Expr.Range().Ptr()})
		}
	}
	id := content.Attributes["id"]
	v, more := id.Expr.Value(ctx)
	diags = append(diags, more...)
	if _, err := convert.Convert(v, cty.String); !more.HasErrors() && (v.IsNull() || err != nil) {
		diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError,
			Summary: "Invalid import id argument", Detail: "The import ID must be a string.", Subject: id.Expr.Range().Ptr()})
	}
	return diags
}

func (c *Checker) decode(body hcl.Body, block *tfplugin5.Schema_Block, ctx *hcl.EvalContext) hcl.Diagnostics {
	fields, err := Settable(block)
	if err != nil {
		return hcl.Diagnostics{{Severity: hcl.DiagError, Summary: "Schema unusable", Detail: err.Error()}}
	}
	meta, rest, diags := body.PartialContent(metaSchema)
	for _, a := range meta.Attributes {
		if a.Name == "count" || a.Name == "for_each" {
			_, more := a.Expr.Value(ctx)
			diags = append(diags, more...)
		}
	}
	_, more := hcldec.Decode(rest, fields, ctx)
	return append(diags, more...)
}

// CheckAll parses and decodes a set of sources that may refer to one another, and returns
// the error diagnostics as text lines, sorted.
func (c *Checker) CheckAll(srcs []Source) []string {
	var errs []string
	var parsed []*Parsed
	add := func(diags hcl.Diagnostics) {
		for _, d := range diags {
			if d.Severity != hcl.DiagError {
				continue
			}
			where := ""
			if d.Subject != nil {
				where = d.Subject.String() + ": "
			}
			errs = append(errs, fmt.Sprintf("%s%s; %s", where, d.Summary, d.Detail))
		}
	}
	for _, src := range srcs {
		p, diags := Parse(src)
		add(diags)
		if p != nil {
			parsed = append(parsed, p)
		}
	}
	ctx := c.Context(parsed)
	for _, p := range parsed {
		add(c.Check(p, ctx))
	}
	sort.Strings(errs)
	return errs
}
