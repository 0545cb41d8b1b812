// Package resources_apply measures one apply of 200 machines and 200 disks (each disk on its
// own machine) at Terraform's default parallelism of 10, through the real provider binary and
// the fake platform with no added latency: wall time, the provider's CPU time per resource, its
// peak resident set size and the bytes of the platform's answers; and what creates into a
// cloudspace and a location that already hold many objects read (place_test.go), and what DNS
// record creates and refreshes cost against a customer that holds many records (dns_test.go).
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
	answerBytes       int
}

// median of the runs by one figure: the provider's CPU swings with the machine's load, so one
// run says little and the mean follows the outliers.
func median(runs []run, by func(run) float64) float64 {
	v := make([]float64, len(runs))
	for i, r := range runs {
		v[i] = by(r)
	}
	return medianOf(v)
}

func medianOf(v []float64) float64 {
	sort.Float64s(v)
	if n := len(v); n%2 == 0 {
		return (v[n/2-1] + v[n/2]) / 2
	}
	return v[len(v)/2]
}

// binaries are the providers measured: the build's own and, when DRELM_PEER_PROVIDER names one,
// that binary (another commit's build) as the peer each figure is set against.
func binaries(b *testing.B) []string {
	out := []string{harness.ProviderBinary(b)}
	if peer := os.Getenv("DRELM_PEER_PROVIDER"); peer != "" {
		out = append(out, peer)
	}
	return out
}

func BenchmarkApplyMachinesAndDisks(b *testing.B) {
	bins := binaries(b)
	runs := make([][]run, len(bins))
	for i := 0; i < b.N; i++ {
		// Alternated, so that the machine's load swings on both alike.
		for k, bin := range bins {
			runs[k] = append(runs[k], applyOnce(b, bin))
		}
	}
	own := runs[0]
	b.ReportMetric(median(own, func(r run) float64 { return r.wall.Seconds() }), "wall-s")
	b.ReportMetric(median(own, func(r run) float64 { return float64(r.perResource.Microseconds()) }), "provider-cpu-us/resource")
	b.ReportMetric(median(own, func(r run) float64 { return r.rssMiB }), "peak-rss-MiB")
	b.ReportMetric(median(own, func(r run) float64 { return float64(r.answerBytes) }), "answer-bytes")
	if len(runs) > 1 || len(own) > 1 {
		for k, bin := range bins {
			rs := runs[k]
			fmt.Printf("%s, median of %d applies: wall %v, provider CPU %v per resource, peak RSS %.1f MiB, answers %.0f bytes\n",
				bin, len(rs), time.Duration(median(rs, func(r run) float64 { return float64(r.wall) })).Round(time.Millisecond),
				time.Duration(median(rs, func(r run) float64 { return float64(r.perResource) })),
				median(rs, func(r run) float64 { return r.rssMiB }), median(rs, func(r run) float64 { return float64(r.answerBytes) }))
		}
	}
	if len(runs) > 1 {
		ratio := func(by func(run) float64) float64 { return median(runs[0], by) / median(runs[1], by) }
		fmt.Printf("against the peer: answer bytes %.2fx, provider CPU %.2fx, peak RSS %.2fx, wall %.2fx\n",
			ratio(func(r run) float64 { return float64(r.answerBytes) }),
			ratio(func(r run) float64 { return float64(r.perResource) }),
			ratio(func(r run) float64 { return r.rssMiB }),
			ratio(func(r run) float64 { return float64(r.wall) }))
	}
}

// session is one provider process, configured, over a fake platform that holds a location
// with an image and an external network, and a cloudspace in it.
type session struct {
	b       *testing.B
	fk      *fake.Platform
	p       *harness.Provider
	ctx     context.Context
	types   map[string]cty.Type
	blocks  map[string]*tfplugin5.Schema_Block
	imageID int64
	netID   int64
	csID    string
}

func newSession(b *testing.B, binary string) *session {
	fk := fake.Start(b)
	fk.AddLocation(fake.Location{Name: "loc1"})
	s := &session{b: b, fk: fk, types: map[string]cty.Type{}, blocks: map[string]*tfplugin5.Schema_Block{}}
	s.imageID = fk.AddImage("loc1", fake.Image{Name: "ubuntu", BootDiskSize: 10})
	s.netID = fk.AddExternalNetwork("loc1", fake.ExternalNetwork{Name: "public"})
	s.csID = fk.SeedCloudspace(b, "loc1", "cs", s.netID)
	s.p = harness.Start(b, binary, fk.Env())
	ctx, cancel := context.WithTimeout(context.Background(), 10*time.Minute)
	b.Cleanup(cancel)
	s.ctx = ctx
	sch, err := s.p.GetSchema(ctx, &tfplugin5.GetProviderSchema_Request{})
	if err != nil {
		b.Fatal(err)
	}
	pty := harness.ImpliedType(sch.Provider.Block)
	pcfg := cty.ObjectVal(map[string]cty.Value{"client_jwt": cty.StringVal(fk.Token()), "client_api_timeout": cty.NullVal(cty.Number)})
	if _, err := s.p.Configure(ctx, &tfplugin5.Configure_Request{Config: harness.Msgpack(b, pcfg, pty)}); err != nil {
		b.Fatal(err)
	}
	for t, rs := range sch.ResourceSchemas {
		s.blocks[t] = rs.Block
		s.types[t] = harness.ImpliedType(rs.Block)
	}
	return s
}

const (
	machineType = "try-ostwyn-cloud_machine"
	diskType    = "try-ostwyn-cloud_disk"
	dnsType     = "try-ostwyn-cloud_dns_record"
)

// create makes one resource as Terraform does: plan, then apply; it returns the new id.
func (s *session) create(j job) (int64, error) {
	state, err := s.createState(j)
	if err != nil {
		return 0, err
	}
	return s.idOf(j, state)
}

// idOf is the numeric id of a state the provider returned for j.
func (s *session) idOf(j job, state *tfplugin5.DynamicValue) (int64, error) {
	return strconv.ParseInt(harness.Decode(s.b, state, s.types[j.typ]).GetAttr("id").AsString(), 10, 64)
}

// createState is create that returns the new state as the provider encoded it.
func (s *session) createState(j job) (*tfplugin5.DynamicValue, error) {
	b := s.b
	ty := s.types[j.typ]
	config := object(ty, j.vals)
	null := harness.Msgpack(b, cty.NullVal(ty), ty)
	cfg := harness.Msgpack(b, config, ty)
	pr, err := s.p.PlanResourceChange(s.ctx, &tfplugin5.PlanResourceChange_Request{TypeName: j.typ, PriorState: null,
		ProposedNewState: harness.Msgpack(b, harness.ProposedNewState(s.blocks[j.typ], cty.NullVal(ty), config), ty), Config: cfg})
	if err != nil {
		return nil, err
	}
	ar, err := s.p.ApplyResourceChange(s.ctx, &tfplugin5.ApplyResourceChange_Request{TypeName: j.typ, PriorState: null,
		PlannedState: pr.PlannedState, Config: cfg})
	if err != nil {
		return nil, err
	}
	for _, d := range append(pr.Diagnostics, ar.Diagnostics...) {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			return nil, fmt.Errorf("%s: %s", j.typ, d.Summary)
		}
	}
	return ar.NewState, nil
}

func (s *session) machine(name string) job {
	return job{typ: machineType, vals: map[string]cty.Value{
		"customer_id": cty.StringVal(fake.DefaultCustomer), "cloudspace_id": cty.StringVal(s.csID),
		"name": cty.StringVal(name), "description": cty.StringVal("bench"), "vcpus": cty.NumberIntVal(2),
		"memory": cty.NumberIntVal(2048), "image_id": cty.NumberIntVal(s.imageID)}}
}

func disk(name string, vmID int64) job {
	return job{typ: diskType, vals: map[string]cty.Value{
		"customer_id": cty.StringVal(fake.DefaultCustomer), "location": cty.StringVal("loc1"),
		"vm_id": cty.NumberIntVal(vmID), "disk_name": cty.StringVal(name),
		"description": cty.StringVal("bench"), "size": cty.NumberIntVal(10), "type": cty.StringVal("DATA")}}
}

// parallel runs each of n jobs at Terraform's default parallelism and ends the bench on an error.
func parallel(b *testing.B, n int, do func(i int) error) {
	jobs := make(chan int, n)
	for i := 0; i < n; i++ {
		jobs <- i
	}
	close(jobs)
	var wg sync.WaitGroup
	var mu sync.Mutex
	var firstErr error
	for w := 0; w < parallelism; w++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for i := range jobs {
				if err := do(i); err != nil {
					mu.Lock()
					firstErr = err
					mu.Unlock()
				}
			}
		}()
	}
	wg.Wait()
	if firstErr != nil {
		b.Fatal(firstErr)
	}
}

// answerBytes is what the platform's answers to the recorded calls weigh.
func answerBytes(fk *fake.Platform) int {
	n := 0
	for _, c := range fk.Calls() {
		n += len(c.Response)
	}
	return n
}

// made is one object an apply made: its configuration and the state the provider returned.
type made struct {
	j     job
	state *tfplugin5.DynamicValue
}

// applyMachinesAndDisks creates the machines and, each once its machine exists, a disk on it, at
// Terraform's default parallelism: what it made, and the first error.
func (s *session) applyMachinesAndDisks() ([]made, error) {
	jobs := make(chan job, 2*machines)
	for i := 0; i < machines; i++ {
		j := s.machine(fmt.Sprint("m", i))
		j.vm = i
		jobs <- j
	}
	var mu sync.Mutex
	var firstErr error
	var out []made
	var wg sync.WaitGroup
	wg.Add(2 * machines)
	for w := 0; w < parallelism; w++ {
		go func() {
			for j := range jobs {
				state, err := s.createState(j)
				var id int64
				if err == nil {
					id, err = s.idOf(j, state)
				}
				mu.Lock()
				if err != nil && firstErr == nil {
					firstErr = err
				}
				if err == nil {
					out = append(out, made{j, state})
				}
				mu.Unlock()
				// A disk depends on its machine, so it is planned once the machine exists.
				if j.typ == machineType {
					d := disk(fmt.Sprint("d", j.vm), id)
					d.vm = j.vm
					jobs <- d
				}
				wg.Done()
			}
		}()
	}
	wg.Wait()
	close(jobs)
	return out, firstErr
}

func applyOnce(b *testing.B, binary string) run {
	s := newSession(b, binary)
	s.fk.ResetCalls()
	cpu0, sys0, _ := procTimes(b, s.p.Pid())
	start := time.Now()
	_, err := s.applyMachinesAndDisks()
	wall := time.Since(start)
	cpu1, sys1, rss := procTimes(b, s.p.Pid())
	if dir := os.Getenv("DRELM_BENCH_SMAPS"); dir != "" {
		// Where the memory is once the apply is done, for reading beside the peak.
		data, _ := ioutil.ReadFile(fmt.Sprintf("/proc/%d/smaps", s.p.Pid()))
		ioutil.WriteFile(dir+"/apply.smaps", data, 0o644)
	}
	if err != nil {
		b.Fatal(err)
	}
	if n := len(s.fk.Calls("createVirtualMachine")); n != machines {
		b.Fatalf("%d machines created", n)
	}
	perResource := (cpu1 - cpu0) / (2 * machines)
	answers := answerBytes(s.fk)
	fmt.Printf("apply of %d machines and %d disks at parallelism %d: wall %v, provider CPU %v of which system %v (%v per resource, %.2f of the %v budget), peak RSS %.1f MiB, %d API calls answered with %d bytes over %d tunnels (%d resumed a TLS session)\n",
		machines, machines, parallelism, wall.Round(time.Millisecond), (cpu1 - cpu0), (sys1 - sys0), perResource,
		float64(perResource)/float64(cpuBudget), cpuBudget, float64(rss)/1024, len(s.fk.Calls()), answers, len(s.fk.ConnectTargets()), s.fk.ResumedTunnels())
	return run{wall: wall, perResource: perResource, rssMiB: float64(rss) / 1024, answerBytes: answers}
}
