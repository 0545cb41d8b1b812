package harness

import (
	"testing"

	"github.com/zclconf/go-cty/cty"
)

// WantPlannedList checks a planned list attribute against the prior one: keep[i] is the index of
// the prior element that must be planned at i exactly as it was (known, so what refers to it
// needs no replacement), or -1 for an element known only after the apply. A nil keep wants the
// whole list unknown.
func WantPlannedList(t testing.TB, name string, prior, planned cty.Value, keep []int) {
	t.Helper()
	pl, pr := planned.GetAttr(name), prior.GetAttr(name)
	if keep == nil {
		if pl.IsKnown() {
			t.Errorf("%s planned %s, want it known after apply", name, pl.GoString())
		}
		return
	}
	if !pl.IsKnown() || pl.IsNull() || pl.LengthInt() != len(keep) {
		t.Errorf("%s planned %s, want %d elements", name, pl.GoString(), len(keep))
		return
	}
	for i, k := range keep {
		got := pl.Index(cty.NumberIntVal(int64(i)))
		switch {
		case k < 0 && got.IsKnown():
			t.Errorf("%s[%d] planned %s, want it known after apply", name, i, got.GoString())
		case k >= 0 && !got.RawEquals(pr.Index(cty.NumberIntVal(int64(k)))):
			t.Errorf("%s[%d] planned %s, want the prior %s[%d] %s", name, i, got.GoString(), name, k,
				pr.Index(cty.NumberIntVal(int64(k))).GoString())
		}
	}
}
