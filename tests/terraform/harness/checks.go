package harness

import (
	"fmt"
	"sort"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"

	"e2eproto/tfplugin5"
)

// Findings are the problems Terraform's own checks see in a plan or an apply result. Terraform
// turns Tolerated ones into log warnings for a provider that answers with legacy_type_system and
// into errors otherwise; Errors are errors either way.
type Findings struct {
	Errors    []string
	Tolerated []string
}

// Empty reports whether Terraform would have nothing to say.
func (f Findings) Empty() bool { return len(f.Errors) == 0 && len(f.Tolerated) == 0 }

func (f Findings) String() string {
	return fmt.Sprintf("errors: %q; tolerated under legacy_type_system: %q", f.Errors, f.Tolerated)
}

// ImpliedType is the value type of a schema block, as Terraform derives it.
func ImpliedType(b *tfplugin5.Schema_Block) cty.Type {
	attrs := map[string]cty.Type{}
	for _, a := range b.Attributes {
		ty, err := ctyjson.UnmarshalType(a.Type)
		if err != nil {
			panic(fmt.Sprintf("attribute %s: type %s: %v", a.Name, a.Type, err))
		}
		attrs[a.Name] = ty
	}
	for _, nb := range b.BlockTypes {
		et := ImpliedType(nb.Block)
		switch nb.Nesting {
		case tfplugin5.Schema_NestedBlock_SET:
			attrs[nb.TypeName] = cty.Set(et)
		case tfplugin5.Schema_NestedBlock_MAP:
			attrs[nb.TypeName] = cty.Map(et)
		case tfplugin5.Schema_NestedBlock_SINGLE, tfplugin5.Schema_NestedBlock_GROUP:
			attrs[nb.TypeName] = et
		default:
			attrs[nb.TypeName] = cty.List(et)
		}
	}
	return cty.Object(attrs)
}

// ProposedNewState is what Terraform sends as proposed_new_state: the configuration, with
// computed attributes that it leaves null taken from the prior state (unknown on create).
func ProposedNewState(b *tfplugin5.Schema_Block, prior, config cty.Value) cty.Value {
	if config.IsNull() || !config.IsKnown() {
		return config
	}
	vals := map[string]cty.Value{}
	for _, a := range b.Attributes {
		cv := config.GetAttr(a.Name)
		switch {
		case a.Computed && cv.IsNull() && prior.IsNull():
			vals[a.Name] = cty.UnknownVal(cv.Type())
		case a.Computed && cv.IsNull():
			vals[a.Name] = prior.GetAttr(a.Name)
		default:
			vals[a.Name] = cv
		}
	}
	for _, nb := range b.BlockTypes {
		vals[nb.TypeName] = config.GetAttr(nb.TypeName)
	}
	return cty.ObjectVal(vals)
}

// CheckPlan applies Terraform's plan checks: a configured value must be planned as configured;
// a non-computed attribute left out of the configuration must be planned null.
func CheckPlan(b *tfplugin5.Schema_Block, config, planned cty.Value) Findings {
	var f Findings
	checkPlanBlock(b, cty.Path{}, config, planned, &f)
	return f
}

func checkPlanBlock(b *tfplugin5.Schema_Block, path cty.Path, config, planned cty.Value, f *Findings) {
	if config.IsNull() || !config.IsKnown() || planned.IsNull() || !planned.IsKnown() {
		if config.IsNull() != planned.IsNull() {
			f.Errors = append(f.Errors, fmt.Sprintf("%s: planned %s for configuration %s", fmtPath(path), planned.GoString(), config.GoString()))
		}
		return
	}
	for _, a := range b.Attributes {
		p := path.GetAttr(a.Name)
		cv, pv := config.GetAttr(a.Name), planned.GetAttr(a.Name)
		switch {
		case !cv.IsNull():
			if !pv.RawEquals(cv) {
				f.Errors = append(f.Errors, fmt.Sprintf("%s: planned value %s does not match config value %s", fmtPath(p), pv.GoString(), cv.GoString()))
			}
		case !a.Computed && !pv.IsNull():
			f.Tolerated = append(f.Tolerated, fmt.Sprintf("%s: planned value %s for a non-computed attribute", fmtPath(p), pv.GoString()))
		}
	}
	for _, nb := range b.BlockTypes {
		p := path.GetAttr(nb.TypeName)
		cv, pv := config.GetAttr(nb.TypeName), planned.GetAttr(nb.TypeName)
		if !cv.IsKnown() || !pv.IsKnown() || cv.IsNull() || pv.IsNull() {
			continue
		}
		if cv.LengthInt() == 0 && pv.LengthInt() > 0 {
			// An optional and computed block the configuration leaves out keeps what the platform
			// reported: Terraform lets that type system off with a warning.
			f.Tolerated = append(f.Tolerated, fmt.Sprintf("%s: %d blocks planned for none configured", fmtPath(p), pv.LengthInt()))
			continue
		}
		if cv.LengthInt() != pv.LengthInt() {
			f.Errors = append(f.Errors, fmt.Sprintf("%s: block count changed from %d to %d", fmtPath(p), cv.LengthInt(), pv.LengthInt()))
			continue
		}
		if nb.Nesting != tfplugin5.Schema_NestedBlock_LIST {
			continue
		}
		for i := 0; i < cv.LengthInt(); i++ {
			idx := cty.NumberIntVal(int64(i))
			checkPlanBlock(nb.Block, p.Index(idx), cv.Index(idx), pv.Index(idx), f)
		}
	}
}

// CheckApply applies Terraform's apply check: every known planned value must be the value of
// the new state. Terraform lets a legacy-type-system provider off with a warning, and some
// findings are how that type system works: a configured value the platform stores in its own
// form, a non-computed attribute the provider writes, the blocks of an optional and computed
// nested block filled in. A computed attribute that the configuration leaves to the provider
// is another matter: the plan could have said "known after apply" (unknown) and promised a
// value instead, so a change there is an error.
func CheckApply(b *tfplugin5.Schema_Block, config, planned, newState cty.Value) Findings {
	var f Findings
	checkApplyBlock(b, cty.Path{}, config, planned, newState, &f)
	return f
}

func checkApplyBlock(b *tfplugin5.Schema_Block, path cty.Path, config, planned, actual cty.Value, f *Findings) {
	if !planned.IsKnown() {
		return
	}
	if planned.IsNull() || actual.IsNull() || !actual.IsKnown() {
		if !planned.RawEquals(actual) {
			f.Tolerated = append(f.Tolerated, fmt.Sprintf("%s: was %s, but now %s", fmtPath(path), planned.GoString(), actual.GoString()))
		}
		return
	}
	configAttr := func(name string) cty.Value {
		if config.IsNull() || !config.IsKnown() {
			return cty.NullVal(cty.DynamicPseudoType)
		}
		return config.GetAttr(name)
	}
	for _, a := range b.Attributes {
		promised := a.Computed && configAttr(a.Name).IsNull()
		var af Findings
		checkCompatible(path.GetAttr(a.Name), planned.GetAttr(a.Name), actual.GetAttr(a.Name), &af)
		if promised {
			f.Errors = append(f.Errors, af.Tolerated...)
		} else {
			f.Tolerated = append(f.Tolerated, af.Tolerated...)
		}
	}
	for _, nb := range b.BlockTypes {
		p := path.GetAttr(nb.TypeName)
		cv, pv, av := configAttr(nb.TypeName), planned.GetAttr(nb.TypeName), actual.GetAttr(nb.TypeName)
		if nb.Nesting != tfplugin5.Schema_NestedBlock_LIST || !pv.IsKnown() || pv.IsNull() || av.IsNull() ||
			pv.LengthInt() != av.LengthInt() {
			checkCompatible(p, pv, av, f)
			continue
		}
		for i := 0; i < pv.LengthInt(); i++ {
			idx := cty.NumberIntVal(int64(i))
			ce := cty.NullVal(cty.DynamicPseudoType)
			if cv.IsKnown() && !cv.IsNull() && i < cv.LengthInt() {
				ce = cv.Index(idx)
			}
			checkApplyBlock(nb.Block, p.Index(idx), ce, pv.Index(idx), av.Index(idx), f)
		}
	}
}

// checkCompatible records each difference between a planned value and the applied one as
// tolerated; the caller decides what they are.
func checkCompatible(path cty.Path, planned, actual cty.Value, f *Findings) {
	if !planned.IsKnown() {
		return
	}
	if planned.IsNull() || actual.IsNull() || !actual.IsKnown() || planned.Type().IsPrimitiveType() {
		if !planned.RawEquals(actual) {
			f.Tolerated = append(f.Tolerated, fmt.Sprintf("%s: was %s, but now %s", fmtPath(path), planned.GoString(), actual.GoString()))
		}
		return
	}
	ty := planned.Type()
	switch {
	case ty.IsObjectType():
		names := make([]string, 0, len(ty.AttributeTypes()))
		for n := range ty.AttributeTypes() {
			names = append(names, n)
		}
		sort.Strings(names)
		for _, n := range names {
			checkCompatible(path.GetAttr(n), planned.GetAttr(n), actual.GetAttr(n), f)
		}
	case ty.IsListType() || ty.IsMapType():
		if planned.LengthInt() != actual.LengthInt() {
			f.Tolerated = append(f.Tolerated, fmt.Sprintf("%s: length was %d, but now %d", fmtPath(path), planned.LengthInt(), actual.LengthInt()))
			return
		}
		it := planned.ElementIterator()
		for it.Next() {
			k, v := it.Element()
			checkCompatible(path.Index(k), v, actual.Index(k), f)
		}
	default:
		if planned.IsWhollyKnown() && !planned.RawEquals(actual) {
			f.Tolerated = append(f.Tolerated, fmt.Sprintf("%s: was %s, but now %s", fmtPath(path), planned.GoString(), actual.GoString()))
		}
	}
}

func fmtPath(p cty.Path) string {
	if len(p) == 0 {
		return "(root)"
	}
	s := ""
	for _, step := range p {
		switch st := step.(type) {
		case cty.GetAttrStep:
			s += "." + st.Name
		case cty.IndexStep:
			if st.Key.Type() == cty.Number {
				bf := st.Key.AsBigFloat()
				i, _ := bf.Int64()
				s += fmt.Sprintf("[%d]", i)
			} else {
				s += fmt.Sprintf("[%q]", st.Key.AsString())
			}
		}
	}
	return s
}
