// The reference for the machine-row memory bench: a listing of 20,000 machines with every
// field the list model has, decoded by the standard library into structs of the same shape.
// With -write it writes the document instead; otherwise it prints the growth of the process's
// peak resident memory over the decode, per row, in bytes.
package main

import (
	"encoding/json"
	"flag"
	"fmt"
	"os"
	"strconv"
	"strings"
)

type VmsModelDevices struct {
	Description string `json:"description,omitempty"`
	ReferenceID string `json:"reference_id,omitempty"`
	Type        string `json:"type,omitempty"`
}

type VmsModelNetworkInterfaces struct {
	DeviceName           string `json:"device_name,omitempty"`
	ExternalCloudspaceID string `json:"external_cloudspace_id,omitempty"`
	ExternalNetworkType  string `json:"external_network_type,omitempty"`
	IPAddress            string `json:"ip_address,omitempty"`
	MacAddress           string `json:"mac_address,omitempty"`
	Model                string `json:"model,omitempty"`
	NetworkID            int64  `json:"network_id,omitempty"`
}

type VmsModel struct {
	Appliance         bool                         `json:"appliance,omitempty"`
	BackupStatus      string                       `json:"backup_status,omitempty"`
	CloudspaceID      int64                        `json:"cloudspace_id,omitempty"`
	CreationTime      float64                      `json:"creation_time,omitempty"`
	DeletionTime      string                       `json:"deletion_time,omitempty"`
	Devices           []*VmsModelDevices           `json:"devices"`
	Disks             []int64                      `json:"disks"`
	ImageID           int64                        `json:"image_id,omitempty"`
	Memory            int64                        `json:"memory,omitempty"`
	Name              string                       `json:"name,omitempty"`
	NetworkInterfaces []*VmsModelNetworkInterfaces `json:"network_interfaces"`
	ReferenceID       string                       `json:"reference_id,omitempty"`
	StackID           int64                        `json:"stack_id,omitempty"`
	Status            string                       `json:"status,omitempty"`
	Storage           int64                        `json:"storage,omitempty"`
	TpmEnabled        bool                         `json:"tpm_enabled,omitempty"`
	UpdateTime        float64                      `json:"update_time,omitempty"`
	Vcpus             int64                        `json:"vcpus,omitempty"`
	VMID              int64                        `json:"vm_id,omitempty"`
}

type VirtualMachines struct {
	Result []*VmsModel `json:"result"`
}

const rows = 20000

func document() []byte {
	var b strings.Builder
	b.WriteString(`{"result":[`)
	for i := 0; i < rows; i++ {
		if i > 0 {
			b.WriteByte(',')
		}
		fmt.Fprintf(&b, `{"appliance":false,"backup_status":"NONE","cloudspace_id":%d,"creation_time":%d.25,`+
			`"deletion_time":"","devices":[{"description":"boot disk of machine-%d","reference_id":"dev-%08d","type":"DISK"}],`+
			`"disks":[%d,%d],"image_id":%d,"memory":4096,"name":"machine-%d","network_interfaces":[`+
			`{"device_name":"eth0","external_cloudspace_id":"","external_network_type":"","ip_address":"10.1.%d.%d",`+
			`"mac_address":"52:54:00:%02x:%02x:%02x","model":"virtio","network_id":%d},`+
			`{"device_name":"eth1","external_cloudspace_id":"cs-%08d","external_network_type":"external","ip_address":"185.0.%d.%d",`+
			`"mac_address":"52:54:01:%02x:%02x:%02x","model":"virtio","network_id":%d}],`+
			`"reference_id":"4f1b6c2e-%04x-4a5b-9c8d-%012x","stack_id":%d,"status":"RUNNING","storage":40,"tpm_enabled":false,`+
			`"update_time":%d.75,"vcpus":2,"vm_id":%d}`,
			1000+i%50, 1700000000+i, i, i, 2*i+1, 2*i+2, 100+i%9, i,
			i/250, i%250, i>>16&255, i>>8&255, i&255, 10+i%3,
			i, i/250, i%250, i>>16&255, i>>8&255, i&255, 20+i%3,
			i&0xffff, i, 7+i%4, 1700000100+i, 5000+i)
	}
	b.WriteString("]}")
	return []byte(b.String())
}

// peakRSS is the process's peak resident memory in bytes (VmHWM).
func peakRSS() int64 {
	raw, err := os.ReadFile("/proc/self/status")
	if err != nil {
		panic(err)
	}
	for _, l := range strings.Split(string(raw), "\n") {
		if f := strings.Fields(l); len(f) >= 2 && f[0] == "VmHWM:" {
			kb, err := strconv.ParseInt(f[1], 10, 64)
			if err != nil {
				panic(err)
			}
			return kb << 10
		}
	}
	panic("no VmHWM")
}

func main() {
	write := flag.String("write", "", "write the document to this file and exit")
	read := flag.String("read", "", "decode the document in this file")
	flag.Parse()
	if *write != "" {
		if err := os.WriteFile(*write, document(), 0o644); err != nil {
			panic(err)
		}
		return
	}
	doc, err := os.ReadFile(*read)
	if err != nil {
		panic(err)
	}
	before := peakRSS()
	var vms VirtualMachines
	if err := json.Unmarshal(doc, &vms); err != nil || len(vms.Result) != rows {
		panic(fmt.Sprint("decode failed: ", err))
	}
	grown := peakRSS() - before
	fmt.Printf("%d %d\n", len(doc), grown/int64(len(vms.Result)))
}
