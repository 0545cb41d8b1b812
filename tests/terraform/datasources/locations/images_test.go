package locations

import (
	"fmt"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const imagesCall = "listCustomerImages " + api + "/locations/loc1/vm-images"

// imageNames are the images of the pattern table, in the platform's order.
var imageNames = []string{"ubuntu-20.04", "my-ubuntu", "Ubuntu-22.04", "xen", "box", "", "windows|2022",
	strings.Repeat("a", 64) + "b"}

// The name filter: which names each pattern keeps, in the answer's order. A name passes when the
// pattern matches anywhere in it, even where the match is empty.
var patternCases = []struct {
	pattern string
	keeps   []string
	err     string
}{
	{pattern: "", keeps: imageNames},
	{pattern: "ubuntu", keeps: []string{"ubuntu-20.04", "my-ubuntu"}},
	{pattern: "^ubuntu", keeps: []string{"ubuntu-20.04"}},
	{pattern: "Ubuntu", keeps: []string{"Ubuntu-22.04"}},
	{pattern: "(?i)ubuntu-2", keeps: []string{"ubuntu-20.04", "Ubuntu-22.04"}},
	{pattern: "^", keeps: imageNames},
	{pattern: "x*", keeps: imageNames},
	{pattern: ".*", keeps: imageNames},
	{pattern: ".+", keeps: without(imageNames, "")},
	{pattern: "^$", keeps: []string{""}},
	{pattern: `x$|^b`, keeps: []string{"box"}},
	{pattern: `windows\|2022`, keeps: []string{"windows|2022"}},
	{pattern: `^\d+\.\d+$`, keeps: nil},
	// Exponential for a backtracking engine on the long name; linear here. The read's deadline
	// bounds it.
	{pattern: `^(a+)+$`, keeps: nil},
	{pattern: `(a|aa)+c`, keeps: nil},
	{pattern: `(a*)*b$`, keeps: []string{strings.Repeat("a", 64) + "b"}},
	{pattern: "(", err: `invalid name_regex "(": missing ): (`},
	{pattern: `a{2,1}`, err: `invalid name_regex "a{2,1}": invalid repetition size: {2,1}`},
	{pattern: `(\w)\1`, err: `invalid name_regex "(\\w)\\1": invalid escape sequence: \1`},
	{pattern: `(?<=a)b`, err: `invalid name_regex "(?<=a)b": invalid perl operator: (?<`},
}

func without(list []string, drop string) []string {
	var out []string
	for _, s := range list {
		if s != drop {
			out = append(out, s)
		}
	}
	return out
}

func seedImages(s *session, names ...string) []int64 {
	var ids []int64
	for i, n := range names {
		ids = append(ids, s.p.AddImage("loc1", fake.Image{Name: n, BootDiskSize: int64(10 + i), Description: "image " + n,
			OsType: "Linux", Size: int64(2 + i), Memory: int64(512 * (i + 1)), Tags: "t", Public: i%2 == 0}))
	}
	s.p.ResetCalls()
	return ids
}

func TestNameFilterPatterns(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	seedImages(s, imageNames...)
	for _, c := range patternCases {
		t.Run(fmt.Sprintf("%q", c.pattern), func(t *testing.T) {
			cfg := map[string]cty.Value{"customer_id": str(customer), "location": str("loc1"), "name_regex": str(c.pattern)}
			st, errs := s.read(t, "images", cfg)
			s.expectCalls(t, imagesCall)
			if c.err != "" {
				if len(errs) != 1 || errs[0] != c.err {
					t.Errorf("errors %q, want [%q]", errs, c.err)
				}
				return
			}
			if len(errs) > 0 {
				t.Fatalf("errors %q", errs)
			}
			if got := column(st.GetAttr("entities"), "name"); strings.Join(got, "\n") != strings.Join(c.keeps, "\n") {
				t.Errorf("keeps %q, want %q", got, c.keeps)
			}
		})
	}
	// A bad pattern is the read's error and nothing else: no line of the regular-expression
	// library on the provider's output. gRPC's note of a port another test's process took
	// between the probe and the bind (the host then tries the next one) is not the read's, nor
	// is the line of the first request's read of the certificates.
	for _, l := range s.prov.StderrLines() {
		if !strings.Contains(l, "providerConfigure") && !strings.Contains(l, "Address already in use") &&
			!strings.Contains(l, "Read the CA certificates: ") {
			t.Errorf("provider output: %q", l)
		}
	}
}

// A pattern that does not compile is refused pointing at name_regex, in each data source that
// takes one, so that Terraform shows that line rather than the data block's first one.
func TestInvalidNameRegexPointsAtIt(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	seedImages(s, "ubuntu")
	const want = `invalid name_regex "(ubuntu": missing ): (ubuntu`
	for _, ds := range []string{"image", "images", "location"} {
		cfg := map[string]cty.Value{"customer_id": str(customer), "name_regex": str("(ubuntu")}
		if ds != "location" {
			cfg["location"] = str("loc1")
		}
		_, diags := s.readDiags(t, ds, cfg)
		if len(diags) != 1 || diags[0].Summary != want || harness.PathText(diags[0]) != ".name_regex" {
			t.Errorf("read %s: %v, want one error %q at name_regex", ds, diags, want)
		}
	}
}

func TestImageLookups(t *testing.T) {
	cases := []struct {
		name       string
		images     []string
		ids        []int64 // explicit identifiers, when the case is about them
		pattern    *string
		mostRecent *bool
		want       string // the chosen image's name
		wantErr    string
	}{
		{name: "default pattern, one image", images: []string{"only"}, want: "only"},
		{name: "default pattern, two images", images: []string{"a", "b"},
			wantErr: "more than one image matches given criteria. Try more specific criteria or set `most_recent` attribute to true"},
		{name: "two images, most recent false", images: []string{"a", "b"}, mostRecent: ptr(false),
			wantErr: "more than one image matches given criteria. Try more specific criteria or set `most_recent` attribute to true"},
		{name: "most recent takes the highest id", images: []string{"u-12", "u-40", "u-7", "other"}, ids: []int64{12, 40, 7, 99},
			pattern: ptr("^u-"), mostRecent: ptr(true), want: "u-40"},
		{name: "equal highest ids: the first in the answer", images: []string{"first", "second"}, ids: []int64{5, 5},
			mostRecent: ptr(true), want: "first"},
		{name: "most recent is not consulted for one match", images: []string{"u-1", "v-2"}, ids: []int64{1, 2},
			pattern: ptr("u"), mostRecent: ptr(true), want: "u-1"},
		{name: "unanchored", images: []string{"my-ubuntu", "debian"}, pattern: ptr("ubuntu"), want: "my-ubuntu"},
		{name: "a caret keeps every name", images: []string{"solo"}, pattern: ptr("^"), want: "solo"},
		{name: "an empty match keeps the name", images: []string{"box"}, pattern: ptr("x*"), want: "box"},
		{name: "no match", images: []string{"debian"}, pattern: ptr("ubuntu"), wantErr: "no images were found with given criteria"},
		{name: "no images", wantErr: "no images were found with given criteria"},
		{name: "invalid pattern", images: []string{"a"}, pattern: ptr("[a"), wantErr: `invalid name_regex "[a": missing ]: [a`},
	}
	// One provider; each case reads its own location.
	s := start(t)
	for i, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			loc := fmt.Sprintf("case-%d", i)
			s.p.AddLocation(fake.Location{Name: loc})
			ids := map[string]int64{}
			for j, n := range c.images {
				im := fake.Image{Name: n}
				if c.ids != nil {
					im.ID = c.ids[j]
				}
				ids[n] = s.p.AddImage(loc, im)
			}
			s.p.ResetCalls()
			cfg := map[string]cty.Value{"customer_id": str(customer), "location": str(loc)}
			if c.pattern != nil {
				cfg["name_regex"] = str(*c.pattern)
			}
			if c.mostRecent != nil {
				cfg["most_recent"] = boolean(*c.mostRecent)
			}
			st, errs := s.read(t, "image", cfg)
			s.expectCalls(t, "listCustomerImages "+api+"/locations/"+loc+"/vm-images")
			if c.wantErr != "" {
				if len(errs) != 1 || errs[0] != c.wantErr {
					t.Errorf("errors %q, want [%q]", errs, c.wantErr)
				}
				return
			}
			if len(errs) > 0 {
				t.Fatalf("errors %q", errs)
			}
			id := ids[c.want]
			expectAttrs(t, st, map[string]cty.Value{"id": str(fmt.Sprint(id)), "image_id": num(id), "name": str(c.want)})
		})
	}
}

func ptr[T any](v T) *T { return &v }

func TestImages(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	ids := seedImages(s, "ubuntu-a", "debian", "ubuntu-b", "alpine", "ubuntu")
	st := s.mustRead(t, "images", map[string]cty.Value{"customer_id": str(customer), "location": str("loc1"),
		"name_regex": str(`^ubuntu-`)})
	s.expectCalls(t, imagesCall)
	rec := func(i int, name string) cty.Value {
		return cty.ObjectVal(map[string]cty.Value{"image_id": num(ids[i]), "status": str("CREATED"), "name": str(name),
			"description": str("image " + name), "os_type": str("Linux"), "boot_disk_size": num(int64(10 + i)),
			"size": num(int64(2 + i)), "memory": num(int64(512 * (i + 1))), "tags": str("t"), "public": boolean(i%2 == 0)})
	}
	expectAttrs(t, st, map[string]cty.Value{"id": str(customer), "name_regex": str(`^ubuntu-`),
		"entities": cty.ListVal([]cty.Value{rec(0, "ubuntu-a"), rec(2, "ubuntu-b")})})

	// A caret keeps every name; a listing error is reported before the pattern is looked at.
	st = s.mustRead(t, "images", map[string]cty.Value{"customer_id": str(customer), "location": str("loc1"), "name_regex": str("^")})
	s.expectCalls(t, imagesCall)
	if n := st.GetAttr("entities").LengthInt(); n != 5 {
		t.Errorf("^ keeps %d images, want 5", n)
	}
	s.readFails(t, "images", map[string]cty.Value{"customer_id": str(customer), "location": str("nowhere"), "name_regex": str("(")},
		`unexpected response: 404 Not Found: {"message":"location nowhere not found","status":404} (status 404): {}`)
	s.expectCalls(t, "listCustomerImages "+api+"/locations/nowhere/vm-images")
}

func priceBlock(mu, nu, ou, piu, su, tu, vcu, wu float64) cty.Value {
	return cty.ListVal([]cty.Value{cty.ObjectVal(map[string]cty.Value{"mu": flt(mu), "nu": flt(nu), "ou": flt(ou),
		"piu": flt(piu), "su": flt(su), "tu": flt(tu), "vcu": flt(vcu), "wu": flt(wu)})})
}

func TestLocation(t *testing.T) {
	s := start(t)
	s.p.Set(func(st *fake.Settings) { st.Currency = "CHF" })
	s.p.AddLocation(fake.Location{Name: "ch-gen-1", Prices: fake.Prices{Fsu: 9, Mu: 1.5, Nu: 2, Ou: 3, Piu: 4, Su: 5, Tu: 6, Vcu: 7, Vgu: 8, Wu: 0.25}})
	s.p.ResetCalls()
	const call = "listCustomerLocations " + api + "/locations"
	cfg := func(pattern string) map[string]cty.Value {
		return map[string]cty.Value{"customer_id": str(customer), "name_regex": str(pattern)}
	}

	st := s.mustRead(t, "location", cfg(""))
	s.expectCalls(t, call)
	expectAttrs(t, st, map[string]cty.Value{"id": str(customer), "location": str("ch-gen-1"), "currency": str("CHF"),
		"resources": priceBlock(1.5, 2, 3, 4, 5, 6, 7, 0.25)})

	s.p.AddLocation(fake.Location{Name: "nl-rmd-1", Inactive: true, Prices: fake.Prices{Mu: 1}})
	s.p.ResetCalls()
	st = s.mustRead(t, "location", cfg("nl"))
	s.expectCalls(t, call)
	// Inactive locations are chosen like active ones; an absent piu reads 0.
	expectAttrs(t, st, map[string]cty.Value{"location": str("nl-rmd-1"), "resources": priceBlock(1, 0, 0, 0, 0, 0, 0, 0)})

	for _, c := range []struct{ pattern, want string }{
		{"", "more than one location matches given criteria, try more specific criteria"},
		{"-1$", "more than one location matches given criteria, try more specific criteria"},
		{"^us", "no locations were found with given criteria"},
		{"*", `invalid name_regex "*": no argument for repetition operator: *`},
	} {
		s.readFails(t, "location", cfg(c.pattern), c.want)
		s.expectCalls(t, call)
	}

	// An entry without a name is never chosen, not even by the empty pattern; one with an empty
	// name is, and prices the answer leaves out read as 0.
	s.answer("listCustomerLocations", `{"currency": "EUR", "locations": [
		{"location": null, "is_active": true, "resources": {"mu": 1}},
		{"is_active": true, "resources": {"mu": 2}},
		{"location": "", "is_active": true, "resources": {"nu": 3}}]}`)
	st = s.mustRead(t, "location", cfg(""))
	s.expectCalls(t, call)
	expectAttrs(t, st, map[string]cty.Value{"location": str(""), "currency": str("EUR"), "resources": priceBlock(0, 3, 0, 0, 0, 0, 0, 0)})

	s.p.FailNth("listCustomerLocations", 1, 503, "down")
	s.readFails(t, "location", cfg("("), "unexpected response: 503 Service Unavailable: down (status 503): {}")
}

func TestLocations(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "b-loc", Prices: fake.Prices{Mu: 1, Nu: 2, Ou: 3, Piu: 4, Su: 5, Tu: 6, Vcu: 7, Wu: 8}})
	s.p.AddLocation(fake.Location{Name: "a-loc", Inactive: true, Prices: fake.Prices{Mu: 0.5}})
	s.p.ResetCalls()
	const call = "listCustomerLocations " + api + "/locations"
	cfg := map[string]cty.Value{"customer_id": str(customer)}
	rec := func(name string, prices cty.Value) cty.Value {
		return cty.ObjectVal(map[string]cty.Value{"location": str(name), "resources": prices})
	}

	st := s.mustRead(t, "locations", cfg)
	s.expectCalls(t, call)
	expectAttrs(t, st, map[string]cty.Value{"id": str(customer), "currency": str("EUR"), "locations": cty.ListVal([]cty.Value{
		rec("b-loc", priceBlock(1, 2, 3, 4, 5, 6, 7, 8)), rec("a-loc", priceBlock(0.5, 0, 0, 0, 0, 0, 0, 0))})})

	// A null location lists with an empty name; a null entry and an absent price object are no
	// reason to fail.
	s.answer("listCustomerLocations", `{"currency": "USD", "locations": [null, {"location": null, "is_active": false}]}`)
	st = s.mustRead(t, "locations", cfg)
	s.expectCalls(t, call)
	expectAttrs(t, st, map[string]cty.Value{"currency": str("USD"), "locations": cty.ListVal([]cty.Value{
		rec("", priceBlock(0, 0, 0, 0, 0, 0, 0, 0))})})
}
