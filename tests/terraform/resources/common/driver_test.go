// Package common drives what the provider's resource types share, end to end against the fake
// platform: what a create does with an answer that names no object, how Terraform's Stop ends
// calls and waits, the immutable-attribute guard and the import mark, plans that say which
// computed values an update changes, imports of every type that plan no change for the
// configuration that made the object, and a membership whose machine was deleted outside
// Terraform.
package common

import (
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const (
	loc      = "loc1"
	customer = fake.DefaultCustomer
)

// world is one platform holding a location with an image and two external networks, two
// deployed cloudspaces, the first with one machine in it, and one configured provider.
type world struct {
	*harness.Driver
	imageID, netID, net2ID int64
	csID, cs2ID            string
	vmID                   int64
}

func start(t *testing.T, opts harness.Options) *world {
	t.Helper()
	p := fake.Start(t)
	p.AddLocation(fake.Location{Name: loc})
	w := &world{}
	w.imageID = p.AddImage(loc, fake.Image{Name: "ubuntu", BootDiskSize: 10})
	w.netID = p.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "public"})
	w.net2ID = p.AddExternalNetwork(loc, fake.ExternalNetwork{Name: "backup"})
	w.csID = p.SeedCloudspace(t, loc, "cs", w.netID)
	w.cs2ID = p.SeedCloudspace(t, loc, "cs2", w.net2ID)
	w.vmID = p.SeedMachine(t, w.csID, "vm", w.imageID)
	opts.Env = append(opts.Env, "TF_LOG=DEBUG")
	if opts.ProviderConfig == nil {
		opts.ProviderConfig = map[string]cty.Value{"client_api_timeout": num(10)}
	}
	if opts.CallTimeout == 0 {
		opts.CallTimeout = time.Minute
	}
	w.Driver = harness.Drive(t, p, opts)
	return w
}

func str(s string) cty.Value { return cty.StringVal(s) }
func num(n int64) cty.Value  { return cty.NumberIntVal(n) }
func strs(list ...string) cty.Value {
	var out []cty.Value
	for _, s := range list {
		out = append(out, cty.StringVal(s))
	}
	return cty.ListVal(out)
}

// kind is one resource type with a configuration that creates an object of it in w, and the
// operation that creates it.
type kind struct {
	short, createOp string
	config          func(w *world, r *harness.Resource) cty.Value
}

// The resource types whose identifier comes from the create call's answer.
var answerIdentified = []kind{
	{"machine", "createVirtualMachine", func(w *world, r *harness.Resource) cty.Value {
		return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
			"name": str("web"), "description": str("web server"), "vcpus": num(2), "memory": num(2048),
			"image_id": num(w.imageID), "iops": num(500), "external_networks": cty.ListVal([]cty.Value{num(w.netID)})})
	}},
	{"disk", "createDisk", func(w *world, r *harness.Resource) cty.Value {
		return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "vm_id": num(w.vmID),
			"disk_name": str("data"), "description": str("data disk"), "size": num(20), "type": str("DATA")})
	}},
	{"cloudspace", "createCloudspace", func(w *world, r *harness.Resource) cty.Value {
		return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc), "name": str("web"),
			"private": cty.False, "external_network_id": num(w.netID)})
	}},
	{"port_forwarding", "createPortforward", func(w *world, r *harness.Resource) cty.Value {
		return r.Config(map[string]cty.Value{"customer_id": str(customer), "cloudspace_id": str(w.csID),
			"protocol": str("tcp"), "local_port": num(22), "public_port": num(2222), "public_ip": str("185.0.0.9"),
			"vm_id": num(w.vmID)})
	}},
	{"objectspace", "createObjectspace", func(w *world, r *harness.Resource) cty.Value {
		return r.Config(map[string]cty.Value{"customer_id": str(customer), "location": str(loc),
			"objectspace_name": str("store"), "cloudspace_connections": strs(w.csID)})
	}},
}
