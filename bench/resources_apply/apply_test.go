// Package resources_apply measures one apply of 200 machines and 200 disks (each disk on its
// own machine) at Terraform's default parallelism of 10, through the real provider binary and
// the fake platform with no added latency: wall time, the provider's CPU time per resource and
// its peak resident set size.
package resources_apply

import (
	"context"
	"fmt"
	"io/ioutil"
	"os"
	"sort"
	"strconv"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

const (
	machines    = 200
	parallelism = 10
	// The provider's own CPU per resource, at most.
	cpuBudget = 500 * time.Microsecond
)

type job struct {
	typ  string
	vals map[string]cty.Value
	vm   int // index of the machine a disk waits for; the machine's own index for a machine
}

// procTimes is the process's user+system CPU time, its system part, and its peak RSS in KiB.
func procTimes(b *testing.B, pid int) (time.Duration, time.Duration, int) {
	stat, err := ioutil.ReadFile(fmt.Sprintf("/proc/%d/stat", pid))
	if err != nil {
		b.Fatal(err)
	}
	// Fields after the command name (which may hold blanks) start at field 3.
	f := strings.Fields(string(stat[strings.LastIndexByte(string(stat), ')')+2:]))
	utime, _ := strconv.ParseInt(f[11], 10, 64)
	stime, _ := strconv.ParseInt(f[12], 10, 64)
	tick := time.Second / 100 // USER_HZ
	cpu, sys := time.Duration(utime+stime)*tick, time.Duration(stime)*tick
	status, _ := ioutil.ReadFile(fmt.Sprintf("/proc/%d/status", pid))
	rss := 0
	for _, l := range strings.Split(string(status), "\n") {
		if strings.HasPrefix(l, "VmHWM:") {
			rss, _ = strconv.Atoi(strings.Fields(l)[1])
		}
	}
	return cpu, sys, rss
}

func object(ty cty.Type, vals map[string]cty.Value) cty.Value {
	out := map[string]cty.Value{}
	for name, at := range ty.AttributeTypes() {
		if v, ok := vals[name]; ok {
			out[name] = v
		} else {
			out[name] = cty.NullVal(at)
		}
	}
	return cty.ObjectVal(out)
}

// run is what one apply measured.
type run struct {
	wall, perResource time.Duration
	rssMiB            float64
}

// median of the runs by one figure: the provider's CPU swings with the machine's load, so one
// run says little and the mean follows the outliers.
func median(runs []run, by func(run) float64) float64 {
	v := make([]float64, len(runs))
	for i, r := range runs {
		v[i] = by(r)
	}
	sort.Float64s(v)
	if n := len(v); n%2 == 0 {
		return (v[n/2-1] + v[n/2]) / 2
	}
	return v[len(v)/2]
}

func BenchmarkApplyMachinesAndDisks(b *testing.B) {
	var runs []run
	for i := 0; i < b.N; i++ {
		runs = append(runs, applyOnce(b))
	}
	b.ReportMetric(median(runs, func(r run) float64 { return r.wall.Seconds() }), "wall-s")
	b.ReportMetric(median(runs, func(r run) float64 { return float64(r.perResource.Microseconds()) }), "provider-cpu-us/resource")
	b.ReportMetric(median(runs, func(r run) float64 { return r.rssMiB }), "peak-rss-MiB")
	if len(runs) > 1 {
		fmt.Printf("median of %d applies: wall %v, provider CPU %v per resource, peak RSS %.1f MiB\n", len(runs),
			time.Duration(median(runs, func(r run) float64 { return float64(r.wall) })).Round(time.Millisecond),
			time.Duration(median(runs, func(r run) float64 { return float64(r.perResource) })),
			median(runs, func(r run) float64 { return r.rssMiB }))
	}
}

func applyOnce(b *testing.B) run {
	fk := fake.Start(b)
	fk.AddLocation(fake.Location{Name: "loc1"})
	imageID := fk.AddImage("loc1", fake.Image{Name: "ubuntu", BootDiskSize: 10})
	netID := fk.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "public"})
	csID := fk.SeedCloudspace(b, "loc1", "cs", netID)
	p := harness.Start(b, harness.ProviderBinary(b), fk.Env())
	ctx, cancel := context.WithTimeout(context.Background(), 10*time.Minute)
	defer cancel()
	sch, err := p.GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		b.Fatal(err)
	}
	pty := harness.ImpliedType(sch.Provider.Block)
	pcfg := cty.ObjectVal(map[string]cty.Value{"client_jwt": cty.StringVal(fk.Token()), "client_api_timeout": cty.NullVal(cty.Number)})
	if _, err := p.Configure(ctx, &tfplugin5.Configure_Request{Config: harness.Msgpack(b, pcfg, pty)}); err != nil {
		b.Fatal(err)
	}
	types := map[string]cty.Type{}
	blocks := map[string]*tfplugin5.Schema_Block{}
	for _, t := range []string{"try-ostwyn-cloud_machine", "try-ostwyn-cloud_disk"} {
		blocks[t] = sch.ResourceSchemas[t].Block
		types[t] = harness.ImpliedType(blocks[t])
	}

	// One resource as Terraform creates it: plan, then apply; the new machine's id for its disk.
	create := func(j job) (int64, error) {
		ty := types[j.typ]
		config := object(ty, j.vals)
		null := harness.Msgpack(b, cty.NullVal(ty), ty)
		cfg := harness.Msgpack(b, config, ty)
		pr, err := p.PlanResourceChange(ctx, &tfplugin5.PlanResourceChange_Request{TypeName: j.typ, PriorState: null,
			ProposedNewState: harness.Msgpack(b, harness.ProposedNewState(blocks[j.typ], cty.NullVal(ty), config), ty), Config: cfg})
		if err != nil {
			return 0, err
		}
		ar, err := p.ApplyResourceChange(ctx, &tfplugin5.ApplyResourceChange_Request{TypeName: j.typ, PriorState: null,
			PlannedState: pr.PlannedState, Config: cfg})
		if err != nil {
			return 0, err
		}
		for _, d := range append(pr.Diagnostics, ar.Diagnostics...) {
			if d.Severity == tfplugin5.Diagnostic_ERROR {
				return 0, fmt.Errorf("%s: %s", j.typ, d.Summary)
			}
		}
		id, err := strconv.ParseInt(harness.Decode(b, ar.NewState, ty).GetAttr("id").AsString(), 10, 64)
		return id, err
	}

	jobs := make(chan job, 2*machines)
	for i := 0; i < machines; i++ {
		jobs <- job{typ: "try-ostwyn-cloud_machine", vm: i, vals: map[string]cty.Value{
			"customer_id": cty.StringVal(fake.DefaultCustomer), "cloudspace_id": cty.StringVal(csID),
			"name": cty.StringVal(fmt.Sprint("m", i)), "description": cty.StringVal("bench"), "vcpus": cty.NumberIntVal(2),
			"memory": cty.NumberIntVal(2048), "image_id": cty.NumberIntVal(imageID)}}
	}
	var mu sync.Mutex
	var firstErr error
	var wg sync.WaitGroup
	wg.Add(2 * machines)

	cpu0, sys0, _ := procTimes(b, p.Pid())
	start := time.Now()
	for w := 0; w < parallelism; w++ {
		go func() {
			for j := range jobs {
				id, err := create(j)
				if err != nil {
					mu.Lock()
					if firstErr == nil {
						firstErr = err
					}
					mu.Unlock()
				}
				// A disk depends on its machine, so it is planned once the machine exists.
				if j.typ == "try-ostwyn-cloud_machine" {
					jobs <- job{typ: "try-ostwyn-cloud_disk", vm: j.vm, vals: map[string]cty.Value{
						"customer_id": cty.StringVal(fake.DefaultCustomer), "location": cty.StringVal("loc1"),
						"vm_id": cty.NumberIntVal(id), "disk_name": cty.StringVal(fmt.Sprint("d", j.vm)),
						"description": cty.StringVal("bench"), "size": cty.NumberIntVal(10), "type": cty.StringVal("DATA")}}
				}
				wg.Done()
			}
		}()
	}
	wg.Wait()
	wall := time.Since(start)
	close(jobs)
	cpu1, sys1, rss := procTimes(b, p.Pid())
	if dir := os.Getenv("DRELM_BENCH_SMAPS"); dir != "" {
		// Where the memory is once the apply is done, for reading beside the peak.
		data, _ := ioutil.ReadFile(fmt.Sprintf("/proc/%d/smaps", p.Pid()))
		ioutil.WriteFile(dir+"/apply.smaps", data, 0o644)
	}
	if firstErr != nil {
		b.Fatal(firstErr)
	}
	if n := len(fk.Calls("createVirtualMachine")); n != machines {
		b.Fatalf("%d machines created", n)
	}
	perResource := (cpu1 - cpu0) / (2 * machines)
	fmt.Printf("apply of %d machines and %d disks at parallelism %d: wall %v, provider CPU %v of which system %v (%v per resource, %.2f of the %v budget), peak RSS %.1f MiB, %d API calls over %d tunnels (%d resumed a TLS session)\n",
		machines, machines, parallelism, wall.Round(time.Millisecond), (cpu1 - cpu0), (sys1 - sys0), perResource,
		float64(perResource)/float64(cpuBudget), cpuBudget, float64(rss)/1024, len(fk.Calls()), len(fk.ConnectTargets()), fk.ResumedTunnels())
	return run{wall: wall, perResource: perResource, rssMiB: float64(rss) / 1024}
}
