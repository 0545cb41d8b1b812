package fake

import (
	"fmt"
	"net/http"
	"strconv"
	"strings"
)

type disk struct {
	id                                   int64
	name, description, diskType, status  string
	location, cloudspaceID, order, model string
	size                                 int64
	iops                                 float64
	vmID                                 int64
}

type diskModel struct {
	CloudspaceID string         `json:"cloudspace_id,omitempty"`
	Description  string         `json:"description,omitempty"`
	DiskID       int64          `json:"disk_id,omitempty"`
	DiskName     string         `json:"disk_name,omitempty"`
	DiskSize     int64          `json:"disk_size,omitempty"`
	DiskType     string         `json:"disk_type,omitempty"`
	Exposed      bool           `json:"exposed,omitempty"`
	Iotune       map[string]any `json:"iotune,omitempty"`
	Model        string         `json:"model,omitempty"`
	Order        string         `json:"order,omitempty"`
	Port         int64          `json:"port,omitempty"`
	Status       string         `json:"status,omitempty"`
	VMID         int64          `json:"vm_id,omitempty"`
}

func withDisk(h func(*request, *disk) response) func(*request) response {
	return func(rq *request) response {
		if bad := needLocation(rq); bad != nil {
			return *bad
		}
		d := rq.cust.disk(rq.path("location"), rq.pathInt("disk_id"))
		if d == nil {
			return errorf(http.StatusNotFound, "disk %s not found", rq.path("disk_id"))
		}
		return h(rq, d)
	}
}

func createDisk(rq *request) response {
	if bad := needLocation(rq); bad != nil {
		return *bad
	}
	loc := rq.path("location")
	d := &disk{name: rq.text("disk_name"), description: rq.text("description"), diskType: "DATA",
		size: rq.int("disk_size"), iops: 2000, location: loc, status: "CREATED", model: "virtio"}
	if rq.has("disk_type") {
		d.diskType = rq.text("disk_type")
	}
	if rq.has("iops") {
		d.iops = float64(rq.int("iops"))
	}
	if v := rq.text("vm_id"); v != "" && v != "0" {
		id, err := strconv.ParseInt(v, 10, 64)
		if err != nil {
			return errorf(http.StatusBadRequest, "invalid vm_id %q", v)
		}
		cs, m := rq.cust.machine(id)
		if m == nil || m.deleted || cs.location != loc {
			return errorf(http.StatusNotFound, "virtual machine %d not found in %s", id, loc)
		}
		d.vmID, d.cloudspaceID, d.status = id, cs.id, "ASSIGNED"
		d.order = strconv.Itoa(len(rq.cust.machineDisks(id)))
	}
	d.id = rq.p.st.next("disk", 2000)
	rq.cust.disks = append(rq.cust.disks, d)
	return ok(map[string]int64{"disk_id": d.id})
}

func (d *disk) answer() diskModel {
	return diskModel{CloudspaceID: d.cloudspaceID, Description: d.description, DiskID: d.id, DiskName: d.name,
		DiskSize: d.size, DiskType: d.diskType, Iotune: map[string]any{"iops": d.iops}, Model: d.model,
		Order: d.order, Status: d.status, VMID: d.vmID}
}

func getDiskInfo(rq *request, d *disk) response { return ok(d.answer()) }

// listDisks answers every disk of the location (deleted disks are gone at once, so the
// deleted filters change nothing).
func listDisks(rq *request) response {
	if bad := needLocation(rq); bad != nil {
		return *bad
	}
	out := []diskModel{}
	for _, d := range rq.cust.disks {
		if d.location == rq.path("location") {
			out = append(out, d.answer())
		}
	}
	return ok(map[string]any{"result": out})
}

func resizeDisk(rq *request, d *disk) response {
	if n := rq.int("disk_size"); n < d.size {
		return errorf(http.StatusBadRequest, "disk %d cannot shrink from %d to %d", d.id, d.size, n)
	}
	d.size = rq.int("disk_size")
	return success()
}

func setDiskLimitIO(rq *request, d *disk) response {
	if rq.has("iops") {
		d.iops = float64(rq.int("iops"))
	}
	return success()
}

func deleteDisk(rq *request, d *disk) response {
	if d.vmID != 0 && !rq.flag("detach", false) {
		return errorf(http.StatusConflict, "disk %d is attached to machine %d", d.id, d.vmID)
	}
	if d.diskType == "BOOT" && d.vmID != 0 {
		return errorf(http.StatusConflict, "disk %d is the boot disk of machine %d", d.id, d.vmID)
	}
	rq.cust.disks = without(rq.cust.disks, d)
	return success()
}

type objectspace struct {
	id, name, location, status, accessKey, secret, domain string
	created, updated, deletionTime                        string
	diskID                                                int64
	links                                                 []osLink
	buckets                                               []*bucket
}

type osLink struct{ cloudspaceID, ip string }

type bucket struct {
	name         string
	limit        int64
	deleted      bool
	deletionTime string
}

type osCloudspace struct {
	CloudspaceID      string `json:"cloudspace_id,omitempty"`
	ExternalIPAddress string `json:"external_ip_address,omitempty"`
	IPAddress         string `json:"ip_address,omitempty"`
	Mode              string `json:"mode,omitempty"`
	Name              string `json:"name,omitempty"`
	Status            string `json:"status,omitempty"`
}

type osLimit struct {
	BucketName string `json:"bucket_name,omitempty"`
	Limit      int64  `json:"limit,omitempty"`
}

type objectspaceModel struct {
	AccessKey       string         `json:"access_key,omitempty"`
	Cloudspaces     []osCloudspace `json:"cloudspaces"`
	CreationTime    string         `json:"creation_time,omitempty"`
	DiskID          int64          `json:"disk_id,omitempty"`
	Domain          string         `json:"domain,omitempty"`
	Limits          []osLimit      `json:"limits"`
	Location        string         `json:"location,omitempty"`
	ObjectspaceID   string         `json:"objectspace_id,omitempty"`
	ObjectspaceName string         `json:"objectspace_name,omitempty"`
	Secret          string         `json:"secret,omitempty"`
	Status          string         `json:"status,omitempty"`
	UpdateTime      string         `json:"update_time,omitempty"`
}

type objectspaceRow struct {
	Cloudspaces     []osCloudspace `json:"cloudspaces"`
	DeletionTime    string         `json:"deletion_time,omitempty"`
	Location        string         `json:"location,omitempty"`
	ObjectspaceID   string         `json:"objectspace_id,omitempty"`
	ObjectspaceName string         `json:"objectspace_name,omitempty"`
	Status          string         `json:"status,omitempty"`
}

func (o *objectspace) cloudspaces(cust *customer) []osCloudspace {
	out := []osCloudspace{}
	for _, l := range o.links {
		row := osCloudspace{CloudspaceID: l.cloudspaceID, IPAddress: l.ip, Mode: "private", Status: "CONNECTED"}
		if cs := cust.cloudspace(l.cloudspaceID); cs != nil {
			row.Name, row.ExternalIPAddress = cs.name, cs.externalIP
		}
		out = append(out, row)
	}
	return out
}

func withObjectspace(h func(*request, *objectspace) response) func(*request) response {
	return func(rq *request) response {
		o := rq.cust.objectspace(rq.path("objectspace_id"))
		if o == nil || o.status == StatusDestroyed {
			return errorf(http.StatusNotFound, "objectspace %s not found", rq.path("objectspace_id"))
		}
		return h(rq, o)
	}
}

func createObjectspace(rq *request) response {
	loc := rq.text("location")
	if rq.p.st.location(loc) == nil {
		return errorf(http.StatusNotFound, "location %s not found", loc)
	}
	var body struct {
		Domain *string `json:"domain"`
	}
	if !rq.decode(&body) {
		return errorf(http.StatusBadRequest, "malformed objectspace body")
	}
	n := rq.p.st.next("objectspace", 7000)
	o := &objectspace{id: fmt.Sprintf("os%d", n), name: rq.text("name"), location: loc, status: "DEPLOYED",
		accessKey: fmt.Sprintf("AK%012d", n), secret: fmt.Sprintf("secret-%d-%s", n, strings.Repeat("x", 8)),
		domain: deref(body.Domain), created: nowText(), diskID: rq.p.st.next("disk", 2000)}
	o.updated = o.created
	rq.cust.objectspaces = append(rq.cust.objectspaces, o)
	return ok(map[string]string{"objectspace_id": o.id})
}

func getObjectspace(rq *request, o *objectspace) response {
	out := objectspaceModel{AccessKey: o.accessKey, Cloudspaces: o.cloudspaces(rq.cust), CreationTime: o.created,
		DiskID: o.diskID, Domain: o.domain, Limits: []osLimit{}, Location: o.location, ObjectspaceID: o.id,
		ObjectspaceName: o.name, Secret: o.secret, Status: o.status, UpdateTime: o.updated}
	for _, b := range o.buckets {
		if !b.deleted {
			out.Limits = append(out.Limits, osLimit{BucketName: b.name, Limit: b.limit})
		}
	}
	return ok(out)
}

func listObjectspaces(rq *request) response {
	includeDeleted, onlyDeleted := rq.flag("include_deleted", false), rq.flag("only_deleted", false)
	rows := []objectspaceRow{}
	for _, o := range rq.cust.objectspaces {
		deleted := o.status == "DELETED"
		if o.status == StatusDestroyed || (onlyDeleted && !deleted) || (deleted && !includeDeleted && !onlyDeleted) {
			continue
		}
		rows = append(rows, objectspaceRow{Cloudspaces: o.cloudspaces(rq.cust), DeletionTime: o.deletionTime,
			Location: o.location, ObjectspaceID: o.id, ObjectspaceName: o.name, Status: o.status})
	}
	locs := []locationStatus{}
	for _, l := range rq.p.st.locations {
		locs = append(locs, locationStatus{Location: l.Name, Status: "OK"})
	}
	return ok(map[string]any{"locations": locs, "result": rows})
}

// deleteObjectspace removes a permanently deleted objectspace at once (it answers 404 from then
// on); otherwise it is kept as "DELETED".
func deleteObjectspace(rq *request, o *objectspace) response {
	if rq.flag("permanently", false) {
		rq.cust.objectspaces = without(rq.cust.objectspaces, o)
	} else {
		o.status, o.deletionTime = "DELETED", nowText()
	}
	return success()
}

func (o *objectspace) link(csID string) (osLink, bool) {
	return find(o.links, func(l osLink) bool { return l.cloudspaceID == csID })
}

func withConnectedObjectspace(h func(*request, *cloudspace, *objectspace) response) func(*request) response {
	return withCloudspace(func(rq *request, cs *cloudspace) response {
		o := rq.cust.objectspace(rq.text("objectspace_id"))
		if o == nil || o.status != "DEPLOYED" {
			return errorf(http.StatusNotFound, "objectspace %s not found", rq.text("objectspace_id"))
		}
		return h(rq, cs, o)
	})
}

func connectObjectspace(rq *request, cs *cloudspace, o *objectspace) response {
	if _, linked := o.link(cs.id); linked {
		return errorf(http.StatusConflict, "objectspace %s is already connected to %s", o.id, cs.id)
	}
	o.links = append(o.links, osLink{cloudspaceID: cs.id, ip: cs.allocPrivateIP()})
	o.updated = nowText()
	return success()
}

func disconnectObjectspace(rq *request, cs *cloudspace, o *objectspace) response {
	l, linked := o.link(cs.id)
	if !linked {
		return errorf(http.StatusNotFound, "objectspace %s is not connected to %s", o.id, cs.id)
	}
	o.links = without(o.links, l)
	o.updated = nowText()
	return success()
}

func listCloudspaceObjectspaces(rq *request, cs *cloudspace) response {
	type row struct {
		IPAddress       string `json:"ip_address,omitempty"`
		ObjectspaceID   string `json:"objectspace_id,omitempty"`
		ObjectspaceName string `json:"objectspace_name,omitempty"`
	}
	out := []row{}
	for _, o := range rq.cust.objectspaces {
		if l, linked := o.link(cs.id); linked {
			out = append(out, row{IPAddress: l.ip, ObjectspaceID: o.id, ObjectspaceName: o.name})
		}
	}
	return ok(map[string]any{"result": out})
}

func (o *objectspace) bucket(name string) *bucket {
	b, _ := find(o.buckets, func(b *bucket) bool { return b.name == name })
	return b
}

func withBucket(h func(*request, *objectspace, *bucket) response) func(*request) response {
	return withObjectspace(func(rq *request, o *objectspace) response {
		b := o.bucket(rq.path("bucket_id"))
		if b == nil {
			return errorf(http.StatusNotFound, "bucket %s not found", rq.path("bucket_id"))
		}
		return h(rq, o, b)
	})
}

func listBuckets(rq *request, o *objectspace) response {
	type row struct {
		BucketName   string `json:"bucket_name,omitempty"`
		Deleted      bool   `json:"deleted,omitempty"`
		DeletionTime string `json:"deletion_time,omitempty"`
		Limit        int64  `json:"limit,omitempty"`
	}
	includeDeleted, onlyDeleted := rq.flag("include_deleted", false), rq.flag("only_deleted", false)
	out := []row{}
	for _, b := range o.buckets {
		if (onlyDeleted && !b.deleted) || (b.deleted && !includeDeleted && !onlyDeleted) {
			continue
		}
		out = append(out, row{BucketName: b.name, Deleted: b.deleted, DeletionTime: b.deletionTime, Limit: b.limit})
	}
	return ok(map[string]any{"result": out})
}

func createBucket(rq *request, o *objectspace) response {
	name := rq.path("bucket_id")
	if name == "" {
		return errorf(http.StatusBadRequest, "bucket name must not be empty")
	}
	if b := o.bucket(name); b != nil && !b.deleted {
		return errorf(http.StatusConflict, "bucket %s already exists", name)
	} else if b != nil {
		o.buckets = without(o.buckets, b)
	}
	limit := int64(2000)
	if rq.has("limit") {
		limit = rq.int("limit")
	}
	o.buckets = append(o.buckets, &bucket{name: name, limit: limit})
	return success()
}

func getBucket(rq *request, o *objectspace, b *bucket) response {
	type model struct {
		Deleted bool   `json:"deleted,omitempty"`
		Limit   int64  `json:"limit,omitempty"`
		Name    string `json:"name,omitempty"`
	}
	return ok(model{Deleted: b.deleted, Limit: b.limit, Name: b.name})
}

func setBucketLimit(rq *request, o *objectspace, b *bucket) response {
	if b.deleted {
		return errorf(http.StatusNotFound, "bucket %s not found", b.name)
	}
	b.limit = rq.int("limit")
	return success()
}

func deleteBucket(rq *request, o *objectspace, b *bucket) response {
	if rq.flag("permanently", false) {
		o.buckets = without(o.buckets, b)
	} else {
		b.deleted, b.deletionTime = true, nowText()
	}
	return success()
}
