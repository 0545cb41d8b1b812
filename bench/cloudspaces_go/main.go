// The reference for the Cloudspaces decode benchmark: the standard library's JSON decoder
// into structs of the same shape. With -write it writes the document instead.
package main

import (
	"encoding/json"
	"flag"
	"fmt"
	"os"
	"strings"
	"time"
)

type LocationStatus struct {
	Location string `json:"location,omitempty"`
	Status   string `json:"status,omitempty"`
}

type CloudspacesModelExternalNetworks struct {
	ID     int64  `json:"id,omitempty"`
	IP     string `json:"ip,omitempty"`
	Metric int64  `json:"metric,omitempty"`
	Type   string `json:"type,omitempty"`
}

type CloudspacesModel struct {
	CloudspaceID      string                                `json:"cloudspace_id,omitempty"`
	CloudspaceMode    string                                `json:"cloudspace_mode,omitempty"`
	CreationTime      int64                                 `json:"creation_time,omitempty"`
	DeletionTime      string                                `json:"deletion_time,omitempty"`
	ExternalNetworkIP string                                `json:"external_network_ip,omitempty"`
	ExternalNetworks  [][]*CloudspacesModelExternalNetworks `json:"external_networks"`
	Location          string                                `json:"location,omitempty"`
	Name              string                                `json:"name,omitempty"`
	PrivateNetwork    string                                `json:"private_network,omitempty"`
	RouterType        string                                `json:"router_type,omitempty"`
	Status            string                                `json:"status,omitempty"`
	UpdateTime        int64                                 `json:"update_time,omitempty"`
}

type Cloudspaces struct {
	Locations []*LocationStatus   `json:"locations"`
	Result    []*CloudspacesModel `json:"result"`
}

func document() []byte {
	var b strings.Builder
	b.WriteString(`{"locations":[{"location":"loc-1","status":"OK"}],"result":[`)
	for i := 0; i < 100000; i++ {
		if i > 0 {
			b.WriteByte(',')
		}
		fmt.Fprintf(&b, `{"cloudspace_id":"cs-%d","name":"name-%d","location":"loc-1","status":"DEPLOYED","creation_time":%d,"external_networks":[[{"id":%d}]]}`,
			i, i, 1700000000+i, i%7)
	}
	b.WriteString("]}")
	return []byte(b.String())
}

func main() {
	write := flag.String("write", "", "write the document to this file and exit")
	runs := flag.Int("runs", 10, "decodes to time")
	flag.Parse()
	doc := document()
	if *write != "" {
		if err := os.WriteFile(*write, doc, 0o644); err != nil {
			panic(err)
		}
		return
	}
	best := time.Duration(1 << 62)
	for i := 0; i < *runs; i++ {
		var cs Cloudspaces
		start := time.Now()
		if err := json.Unmarshal(doc, &cs); err != nil || len(cs.Result) != 100000 {
			panic(fmt.Sprint("decode failed: ", err))
		}
		if d := time.Since(start); d < best {
			best = d
		}
	}
	fmt.Printf("%.3f\n", float64(best.Microseconds())/1000)
}
