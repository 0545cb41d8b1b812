package locations

import (
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

// Answers a naive reader would crash on or misread: null rows are skipped, absent lists and
// nested objects read as empty, and a number an integer cannot hold is an error.
func TestAwkwardAnswers(t *testing.T) {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	s.p.ResetCalls()
	inLoc := map[string]cty.Value{"customer_id": str(customer), "location": str("loc1")}
	os := map[string]cty.Value{"customer_id": str(customer), "objectspace_id": str("os1")}
	cases := []struct {
		name, ds, op, body string
		config             map[string]cty.Value
		check              func(t *testing.T, st cty.Value)
		wantErr            string
	}{
		{name: "null image rows", ds: "images", op: "listCustomerImages", config: inLoc,
			body: `{"result": [null, {"image_id": 5, "name": "a"}, null]}`,
			check: func(t *testing.T, st cty.Value) {
				if got := column(st.GetAttr("entities"), "name"); len(got) != 1 || got[0] != "a" {
					t.Errorf("names %q", got)
				}
			}},
		{name: "null image rows are not candidates", ds: "image", op: "listCustomerImages", config: inLoc,
			body:  `{"result": [null, {"image_id": 5, "name": "a"}]}`,
			check: func(t *testing.T, st cty.Value) { expectAttrs(t, st, map[string]cty.Value{"id": str("5")}) }},
		{name: "no result list", ds: "images", op: "listCustomerImages", config: inLoc, body: `{}`,
			check: func(t *testing.T, st cty.Value) { emptyList(t, st, "entities") }},
		{name: "an empty body", ds: "external_networks", op: "listExternalNetworks", config: inLoc, body: ``,
			check: func(t *testing.T, st cty.Value) { emptyList(t, st, "entities") }},
		{name: "null network rows", ds: "external_networks", op: "listExternalNetworks", config: inLoc,
			body: `{"result": [null]}`, check: func(t *testing.T, st cty.Value) { emptyList(t, st, "entities") }},
		{name: "null network rows in a name lookup", ds: "external_network", op: "listExternalNetworks",
			config: with(inLoc, "name", str("n")), body: `{"result": [null, {"name": "n", "external_network_id": 3}]}`,
			check: func(t *testing.T, st cty.Value) {
				expectAttrs(t, st, map[string]cty.Value{"id": str("3"), "external_network_id": num(3)})
			}},
		{name: "null connection rows", ds: "objectspaces", op: "listObjectspaces",
			config: map[string]cty.Value{"customer_id": str(customer)},
			body:   `{"result": [null, {"objectspace_id": "o", "cloudspaces": [null]}, {"objectspace_id": "p", "cloudspaces": null}]}`,
			check: func(t *testing.T, st cty.Value) {
				e := st.GetAttr("entities")
				if got := column(e, "objectspace_id"); strings.Join(got, ",") != "o,p" {
					t.Fatalf("ids %q", got)
				}
				for i := int64(0); i < 2; i++ {
					emptyList(t, e.Index(num(i)), "cloudspaces")
				}
			}},
		{name: "null limits and connections", ds: "objectspace", op: "getObjectspace", config: os,
			body: `{"limits": [null, {"bucket_name": "b"}], "cloudspaces": [null]}`,
			check: func(t *testing.T, st cty.Value) {
				emptyList(t, st, "cloudspaces")
				expectAttrs(t, st, map[string]cty.Value{"limits": cty.ListVal([]cty.Value{strRecord("bucket_name", "b", "limit", "0")})})
			}},
		{name: "null bucket rows", ds: "objectspace_buckets", op: "listBuckets", config: os,
			body: `{"result": [null, {"bucket_name": "b"}]}`,
			check: func(t *testing.T, st cty.Value) {
				if got := column(st.GetAttr("entities"), "name"); len(got) != 1 || got[0] != "b" {
					t.Errorf("names %q", got)
				}
			}},
		{name: "an empty bucket answer", ds: "objectspace_bucket", op: "getBucket", config: with(os, "name", str("b")), body: `{}`,
			check: func(t *testing.T, st cty.Value) {
				expectAttrs(t, st, map[string]cty.Value{"id": str("b"), "limit": num(0), "deleted": boolean(false)})
			}},
		{name: "a float beyond int64", ds: "images", op: "listCustomerImages", config: inLoc,
			body: `{"result": [{"image_id": 1e300, "name": "a"}]}`, wantErr: "json: cannot unmarshal number 1e300 into field ImagesModel.image_id of type int64"},
		{name: "a fraction for an integer", ds: "objectspace_bucket", op: "getBucket", config: with(os, "name", str("b")),
			body: `{"limit": 2.5}`, wantErr: "json: cannot unmarshal number 2.5 into field GetBucketModel.limit of type int64"},
		{name: "a limit beyond int64", ds: "objectspace", op: "getObjectspace", config: os,
			body: `{"limits": [{"bucket_name": "b", "limit": 9223372036854775808}]}`, wantErr: "json: cannot unmarshal number 9223372036854775808 into field GetObjectspaceModelLimits.limit of type int64"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			s.answer(c.op, c.body)
			st, errs := s.read(t, c.ds, c.config)
			if c.wantErr != "" {
				if len(errs) != 1 || errs[0] != c.wantErr {
					t.Errorf("errors %q, want [%q]", errs, c.wantErr)
				}
				return
			}
			if len(errs) > 0 {
				t.Fatalf("errors %q", errs)
			}
			c.check(t, st)
		})
	}
	s.p.ResetCalls()
}

func with(m map[string]cty.Value, k string, v cty.Value) map[string]cty.Value {
	return merge(m, map[string]cty.Value{k: v})
}

func emptyList(t *testing.T, v cty.Value, attr string) {
	t.Helper()
	if l := v.GetAttr(attr); l.IsNull() || l.LengthInt() != 0 {
		t.Errorf("%s = %s, want an empty list", attr, l.GoString())
	}
}
