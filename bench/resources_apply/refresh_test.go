package resources_apply

import (
	"fmt"
	"sort"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
)

const (
	perType = 5 // objects of each resource type refreshed
	// How late every answer comes in the delayed plan.
	readDelay = 50 * time.Millisecond
	// A provider on the Go SDK reads each object once per refresh.
	goReadsPerObject = 1.0
)

// A refresh's cost, what a plan of applied objects asks the platform: requests per refreshed
// object of every resource type and of the plan of the apply bench's 400 objects (200 machines,
// 200 disks), each against the Go SDK's one read per object; that plan's provider CPU against
// the peer's; and the time that every answer made readDelay late adds to it, against what one
// read per object adds at parallelism 10 (400 x readDelay / 10).
func BenchmarkRefreshRequests(b *testing.B) {
	bins := binaries(b)
	types := make([]map[string]map[string]float64, len(bins))
	plans := make([][]planRun, len(bins))
	for i := 0; i < b.N; i++ {
		for k, bin := range bins { // alternated, so that the machine's load swings on both alike
			if i == 0 { // counts, the same in every run
				types[k] = refreshEveryType(b, bin)
			}
			plans[k] = append(plans[k], planMachinesAndDisks(b, bin))
		}
	}
	for k, bin := range bins {
		fmt.Printf("%s:\n", bin)
		names := make([]string, 0, len(types[k]))
		for typ := range types[k] {
			names = append(names, typ)
		}
		sort.Strings(names)
		for _, typ := range names {
			ops, total := types[k][typ], 0.0
			var each []string
			for op, n := range ops {
				total += n
				each = append(each, fmt.Sprintf("%s %.2f", op, n))
			}
			sort.Strings(each)
			fmt.Printf("  refresh of %-22s %.2f requests per object (%s): %.2fx the Go SDK's %.1f\n",
				typ, total, strings.Join(each, ", "), total/goReadsPerObject, goReadsPerObject)
		}
		rs := plans[k]
		reqs := medianPlan(rs, func(r planRun) float64 { return float64(r.requests) })
		added := time.Duration(medianPlan(rs, func(r planRun) float64 { return float64(r.delayed - r.prompt) }))
		oneRead := time.Duration(2*machines) * readDelay / parallelism
		fmt.Printf("  plan of %d machines and %d disks at parallelism %d, median of %d: %.0f requests, %.2f per object "+
			"(%.2fx the Go SDK's %.1f); provider CPU %v per object\n"+
			"  the same plan prompt %v, with answers %v late %v: the delay adds %v, %.2fx the %v of one read per object "+
			"(goal <= 1.2x)\n",
			machines, machines, parallelism, len(rs), reqs, reqs/(2*machines), reqs/(2*machines)/goReadsPerObject,
			goReadsPerObject, time.Duration(medianPlan(rs, func(r planRun) float64 { return float64(r.cpuPerObject) })),
			time.Duration(medianPlan(rs, func(r planRun) float64 { return float64(r.prompt) })).Round(time.Millisecond),
			readDelay, time.Duration(medianPlan(rs, func(r planRun) float64 { return float64(r.delayed) })).Round(time.Millisecond),
			added.Round(time.Millisecond), float64(added)/float64(oneRead), oneRead)
	}
	if len(bins) > 1 {
		cpu := func(r planRun) float64 { return float64(r.cpuPerObject) }
		reqs := func(r planRun) float64 { return float64(r.requests) }
		fmt.Printf("against the peer: the plan's provider CPU %.2fx (goal <= 1.1x), its requests %.2fx\n",
			medianPlan(plans[0], cpu)/medianPlan(plans[1], cpu), medianPlan(plans[0], reqs)/medianPlan(plans[1], reqs))
	}
}

// planRun is what one plan of the 400 objects cost.
type planRun struct {
	requests        int           // sent by the prompt plan
	cpuPerObject    time.Duration // the provider's, in the prompt plan
	prompt, delayed time.Duration // wall time of the plan with prompt answers and with late ones
}

func medianPlan(rs []planRun, by func(planRun) float64) float64 {
	v := make([]float64, len(rs))
	for i, r := range rs {
		v[i] = by(r)
	}
	return medianOf(v)
}

// plan refreshes and plans every object at Terraform's default parallelism, as a plan does.
func (s *session) plan(objs []made) {
	parallel(s.b, len(objs), func(i int) error { return s.refreshAndPlan(objs[i].j, objs[i].state) })
}

// planMachinesAndDisks applies the 200 machines and 200 disks, then plans them with prompt
// answers and again with every answer readDelay late.
func planMachinesAndDisks(b *testing.B, binary string) planRun {
	s := newSession(b, binary)
	objs, err := s.applyMachinesAndDisks()
	if err != nil {
		b.Fatal(err)
	}
	var r planRun
	s.fk.ResetCalls()
	cpu0, _, _ := procTimes(b, s.p.Pid())
	start := time.Now()
	s.plan(objs)
	r.prompt = time.Since(start)
	cpu1, _, _ := procTimes(b, s.p.Pid())
	r.requests = len(s.fk.Calls())
	r.cpuPerObject = (cpu1 - cpu0) / time.Duration(len(objs))

	s.fk.InjectRandom(1, 1, []fake.Fault{{Delay: readDelay}})
	start = time.Now()
	s.plan(objs)
	r.delayed = time.Since(start)
	s.fk.InjectRandom(0, 0, nil)
	return r
}

// refreshEveryType makes perType objects of every resource type and refreshes and plans each:
// by type, the requests per refreshed object of each operation.
func refreshEveryType(b *testing.B, binary string) map[string]map[string]float64 {
	s := newSession(b, binary)
	byType := map[string][]made{}
	var mu sync.Mutex
	makeAll := func(mk func(i int) job) {
		parallel(b, perType, func(i int) error {
			j := mk(i)
			state, err := s.createState(j)
			if err != nil {
				return err
			}
			mu.Lock()
			byType[j.typ] = append(byType[j.typ], made{j, state})
			mu.Unlock()
			return nil
		})
	}
	attr := func(typ string, i int, name string) cty.Value {
		o := byType[typ][i]
		return harness.Decode(b, o.state, s.types[typ]).GetAttr(name)
	}
	customer, loc, cs := cty.StringVal(fake.DefaultCustomer), cty.StringVal("loc1"), cty.StringVal(s.csID)
	of := func(typ string, vals map[string]cty.Value) job {
		return job{typ: harness.ResourcePrefix + typ, vals: vals}
	}
	// First what refers to nothing made here, then what refers to those.
	makeAll(func(i int) job { return s.machine(fmt.Sprint("rm", i)) })
	makeAll(func(i int) job { return disk(fmt.Sprint("rd", i), 0) })
	makeAll(func(i int) job { return dnsRecord(fmt.Sprintf("host%d.example.com", i)) })
	makeAll(func(i int) job {
		return of("cloudspace", map[string]cty.Value{"customer_id": customer, "location": loc,
			"name": cty.StringVal(fmt.Sprint("rcs", i)), "private": cty.False, "external_network_id": cty.NumberIntVal(s.netID)})
	})
	makeAll(func(i int) job {
		return of("objectspace", map[string]cty.Value{"customer_id": customer, "location": loc,
			"objectspace_name": cty.StringVal(fmt.Sprint("ros", i))})
	})
	makeAll(func(i int) job {
		return of("antiaffinity", map[string]cty.Value{"customer_id": customer, "cloudspace_id": cs,
			"group_id": cty.StringVal(fmt.Sprint("rg", i)), "spread": cty.NumberIntVal(1)})
	})
	makeAll(func(i int) job {
		return of("port_forwarding", map[string]cty.Value{"customer_id": customer, "cloudspace_id": cs,
			"protocol": cty.StringVal("tcp"), "local_port": cty.NumberIntVal(22), "public_port": cty.NumberIntVal(int64(2200 + i)),
			"vm_id": attr(machineType, i, "vm_id")})
	})
	makeAll(func(i int) job {
		return of("machine_antiaffinity", map[string]cty.Value{"customer_id": customer, "cloudspace_id": cs,
			"group_id": attr(harness.ResourcePrefix+"antiaffinity", i, "group_id"), "vm_id": attr(machineType, i, "vm_id")})
	})
	makeAll(func(i int) job {
		return of("objectspace_bucket", map[string]cty.Value{"customer_id": customer,
			"objectspace_id": attr(harness.ResourcePrefix+"objectspace", i, "objectspace_id"), "name": cty.StringVal("photos"),
			"limit": cty.NumberIntVal(500)})
	})
	makeAll(func(i int) job {
		return of("connected_cloudspaces", map[string]cty.Value{"customer_id": customer,
			"cloudspace_id": attr(harness.ResourcePrefix+"cloudspace", i, "cloudspace_id"), "connected_cloudspace_id": cs,
			"local_cloudspace_ip": cty.StringVal("10.10.0.1"), "remote_cloudspace_ip": cty.StringVal("10.10.0.2")})
	})
	if len(byType) != len(s.types) {
		b.Fatalf("made objects of %d resource types, the provider has %d", len(byType), len(s.types))
	}

	out := map[string]map[string]float64{}
	for typ, objs := range byType {
		s.fk.ResetCalls()
		s.plan(objs)
		ops := map[string]float64{}
		for _, c := range s.fk.Calls() {
			ops[c.Op] += 1 / float64(len(objs))
		}
		out[strings.TrimPrefix(typ, harness.ResourcePrefix)] = ops
	}
	return out
}
