package locations

import (
	"net/http"
	"testing"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
)

const listObjectspacesCall = "listObjectspaces " + api + "/objectspaces"

func getObjectspaceCall(id string) string { return "getObjectspace " + api + "/objectspaces/" + id }

// objectspaceFixture: two locations, objectspaces in both (one name taken twice across them), a
// cloudspace connected to the first, and two buckets of which one is deleted.
type objectspaceFixture struct {
	s                   *session
	web, bare, cs       string
	webState            map[string]cty.Value
	webCloudspaceRecord cty.Value
}

func newObjectspaceFixture(t *testing.T) *objectspaceFixture {
	s := start(t)
	s.p.AddLocation(fake.Location{Name: "loc1"})
	s.p.AddLocation(fake.Location{Name: "loc2"})
	net := s.p.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "public"})
	f := &objectspaceFixture{s: s}
	f.web = s.p.SeedObjectspace(t, "loc1", "web")
	f.bare = s.p.SeedObjectspace(t, "loc2", "bare")
	s.p.SeedObjectspace(t, "loc1", "shared")
	s.p.SeedObjectspace(t, "loc2", "shared")
	f.cs = s.p.SeedCloudspace(t, "loc1", "front", net)
	if code, body := s.p.Do(http.MethodPost, "/customers/"+customer+"/cloudspaces/"+f.cs+"/objectspaces?objectspace_id="+f.web, nil); code != 200 {
		t.Fatalf("connect: %d %s", code, body)
	}
	s.p.SeedBucket(t, f.web, "logs", 2000)
	s.p.SeedBucket(t, f.web, "old", 50)
	if code, body := s.p.Do(http.MethodDelete, "/customers/"+customer+"/objectspaces/"+f.web+"/buckets/old", nil); code != 200 {
		t.Fatalf("delete bucket: %d %s", code, body)
	}

	var got struct {
		AccessKey    string `json:"access_key"`
		Secret       string `json:"secret"`
		CreationTime string `json:"creation_time"`
		UpdateTime   string `json:"update_time"`
		Cloudspaces  []struct {
			IP       string `json:"ip_address"`
			External string `json:"external_ip_address"`
		} `json:"cloudspaces"`
	}
	s.p.DoJSON(t, http.MethodGet, "/customers/"+customer+"/objectspaces/"+f.web, nil, &got)
	if len(got.Cloudspaces) != 1 || got.Secret == "" {
		t.Fatalf("fixture objectspace: %+v", got)
	}
	f.webCloudspaceRecord = strRecord("name", "front", "cloudspace_id", f.cs, "ip_address", got.Cloudspaces[0].IP,
		"external_ip_address", got.Cloudspaces[0].External, "status", "CONNECTED", "mode", "private")
	f.webState = map[string]cty.Value{
		"id": str(f.web), "objectspace_id": str(f.web), "objectspace_name": str("web"), "customer_id": str(customer),
		"status": str("DEPLOYED"), "access_key": str(got.AccessKey), "secret": str(got.Secret),
		"creation_time": str(got.CreationTime), "update_time": str(got.UpdateTime), "location": str("loc1"),
		"cloudspaces": cty.ListVal([]cty.Value{f.webCloudspaceRecord}),
		// Only the live bucket has a limit; the limit is text here.
		"limits": cty.ListVal([]cty.Value{strRecord("bucket_name", "logs", "limit", "2000")}),
	}
	s.p.ResetCalls()
	return f
}

func TestObjectspaceLookups(t *testing.T) {
	f := newObjectspaceFixture(t)
	s := f.s
	common := map[string]cty.Value{"customer_id": str(customer)}
	by := func(own map[string]cty.Value) map[string]cty.Value { return merge(common, own) }

	t.Run("by id: one call", func(t *testing.T) {
		st := s.mustRead(t, "objectspace", by(map[string]cty.Value{"objectspace_id": str(f.web)}))
		s.expectCalls(t, getObjectspaceCall(f.web))
		expectAttrs(t, st, f.webState)
	})
	t.Run("by name: the list, then the one match", func(t *testing.T) {
		st := s.mustRead(t, "objectspace", by(map[string]cty.Value{"objectspace_name": str("web")}))
		s.expectCalls(t, listObjectspacesCall, getObjectspaceCall(f.web))
		expectAttrs(t, st, f.webState)
	})
	t.Run("by id: the configured id is kept, not the answer's", func(t *testing.T) {
		s.answer("getObjectspace", `{"objectspace_id": "other", "objectspace_name": "renamed", "secret": "s3cr3t",
			"limits": null}`)
		st := s.mustRead(t, "objectspace", by(map[string]cty.Value{"objectspace_id": str(f.bare)}))
		s.expectCalls(t, getObjectspaceCall(f.bare))
		expectAttrs(t, st, map[string]cty.Value{"id": str(f.bare), "objectspace_id": str(f.bare),
			"objectspace_name": str("renamed"), "secret": str("s3cr3t"), "status": str(""),
			"cloudspaces": cty.ListValEmpty(f.webCloudspaceRecord.Type()),
			"limits":      cty.ListValEmpty(cty.Object(map[string]cty.Type{"bucket_name": cty.String, "limit": cty.String}))})
	})

	s.expectFailures(t, "objectspace", common, []failingRead{
		{"no match", map[string]cty.Value{"objectspace_name": str("Web")},
			`no objectspace with name "Web" was found for customer "test-customer"`, []string{listObjectspacesCall}},
		{"one name in two locations", map[string]cty.Value{"objectspace_name": str("shared")},
			`more than one objectspace was found with name "shared"`, []string{listObjectspacesCall}},
		{"neither given", map[string]cty.Value{},
			`either "objectspace_name" or "objectspace_id" should be given to define objectspace datasource`, nil},
		{"an empty name counts as not given", map[string]cty.Value{"objectspace_name": str("")},
			`either "objectspace_name" or "objectspace_id" should be given to define objectspace datasource`, nil},
		{"both given", map[string]cty.Value{"objectspace_name": str("web"), "objectspace_id": str(f.web)},
			"Conflicting configuration arguments", nil},
		{"unknown id", map[string]cty.Value{"objectspace_id": str("os-none")},
			`unexpected response: 404 Not Found: {"message":"objectspace os-none not found","status":404} (status 404): {}`,
			[]string{getObjectspaceCall("os-none")}},
	})
	t.Run("a failed list is the error", func(t *testing.T) {
		s.p.FailNth("listObjectspaces", 1, 500, "oops")
		s.readFails(t, "objectspace", by(map[string]cty.Value{"objectspace_name": str("web")}),
			"unexpected response: 500 Internal Server Error: oops (status 500): {}")
		s.expectCalls(t, listObjectspacesCall)
	})
}

func TestObjectspaces(t *testing.T) {
	f := newObjectspaceFixture(t)
	s := f.s
	st := s.mustRead(t, "objectspaces", map[string]cty.Value{"customer_id": str(customer)})
	s.expectCalls(t, listObjectspacesCall)
	noCloudspaces := cty.ListValEmpty(f.webCloudspaceRecord.Type())
	rec := func(id, name, location string, cloudspaces cty.Value) cty.Value {
		return cty.ObjectVal(map[string]cty.Value{"objectspace_id": str(id), "objectspace_name": str(name),
			"status": str("DEPLOYED"), "location": str(location), "cloudspaces": cloudspaces})
	}
	entities := st.GetAttr("entities")
	if entities.LengthInt() != 4 {
		t.Fatalf("entities: %s", entities.GoString())
	}
	expectAttrs(t, st, map[string]cty.Value{"id": str(customer)})
	want := []cty.Value{rec(f.web, "web", "loc1", cty.ListVal([]cty.Value{f.webCloudspaceRecord})), rec(f.bare, "bare", "loc2", noCloudspaces)}
	for i, w := range want {
		if got := entities.Index(num(int64(i))); !got.RawEquals(w) {
			t.Errorf("entities[%d] = %s, want %s", i, got.GoString(), w.GoString())
		}
	}
	if got := column(entities, "objectspace_name"); len(got) != 4 || got[2] != "shared" || got[3] != "shared" {
		t.Errorf("names %q", got)
	}
}

func TestObjectspaceBuckets(t *testing.T) {
	f := newObjectspaceFixture(t)
	s := f.s
	in := func(own map[string]cty.Value) map[string]cty.Value {
		return merge(map[string]cty.Value{"customer_id": str(customer), "objectspace_id": str(f.web)}, own)
	}
	bucketCall := func(name string) string { return "getBucket " + api + "/objectspaces/" + f.web + "/buckets/" + name }

	st := s.mustRead(t, "objectspace_bucket", in(map[string]cty.Value{"name": str("logs")}))
	s.expectCalls(t, bucketCall("logs"))
	expectAttrs(t, st, map[string]cty.Value{"id": str("logs"), "name": str("logs"), "limit": num(2000), "deleted": boolean(false)})

	st = s.mustRead(t, "objectspace_bucket", in(map[string]cty.Value{"name": str("old")}))
	s.expectCalls(t, bucketCall("old"))
	expectAttrs(t, st, map[string]cty.Value{"id": str("old"), "limit": num(50), "deleted": boolean(true)})

	// The id is the configured name whatever the answer calls the bucket.
	s.answer("getBucket", `{"name": "other", "limit": 7}`)
	st = s.mustRead(t, "objectspace_bucket", in(map[string]cty.Value{"name": str("logs")}))
	s.expectCalls(t, bucketCall("logs"))
	expectAttrs(t, st, map[string]cty.Value{"id": str("logs"), "name": str("logs"), "limit": num(7)})

	s.readFails(t, "objectspace_bucket", in(map[string]cty.Value{"name": str("nope")}),
		`unexpected response: 404 Not Found: {"message":"bucket nope not found","status":404} (status 404): {}`)
	s.expectCalls(t, bucketCall("nope"))

	// Deleted buckets too, asked for explicitly.
	st = s.mustRead(t, "objectspace_buckets", in(map[string]cty.Value{}))
	s.expectCalls(t, "listBuckets "+api+"/objectspaces/"+f.web+"/buckets?include_deleted=true")
	rec := func(name string, deleted bool, limit int64) cty.Value {
		return cty.ObjectVal(map[string]cty.Value{"name": str(name), "deleted": boolean(deleted), "limit": num(limit)})
	}
	expectAttrs(t, st, map[string]cty.Value{"id": str(customer), "objectspace_id": str(f.web),
		"entities": cty.ListVal([]cty.Value{rec("logs", false, 2000), rec("old", true, 50)})})

	s.readFails(t, "objectspace_buckets", map[string]cty.Value{"customer_id": str(customer), "objectspace_id": str("os-none")},
		`unexpected response: 404 Not Found: {"message":"objectspace os-none not found","status":404} (status 404): {}`)
}

func TestObjectspaceSecretIsSensitive(t *testing.T) {
	s := start(t)
	for _, ds := range []string{"external_network", "external_networks", "image", "images", "location", "locations",
		"objectspace", "objectspaces", "objectspace_bucket", "objectspace_buckets"} {
		for _, a := range s.block(t, ds).Attributes {
			if want := ds == "objectspace" && a.Name == "secret"; a.Sensitive != want {
				t.Errorf("%s.%s sensitive %v, want %v", ds, a.Name, a.Sensitive, want)
			}
		}
	}
}
