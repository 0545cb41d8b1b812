package resources_apply

import (
	"fmt"
	"net/url"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

const (
	dnsCreates = 10 // records created into the zone, measured
	dnsPlanned = 50 // records in the state that a plan refreshes, measured
)

// The records the customer already holds, made outside Terraform, ahead of the new ones in the
// platform's list.
var dnsHeld = []int{0, 1000, 5000}

// zoneRun is what the creates and the plan cost against one zone, per record.
type zoneRun struct {
	createCalls, createBytes   float64
	refreshCalls, refreshBytes float64
	refreshCPU                 time.Duration
}

func dnsRecord(name string) job {
	return job{typ: dnsType, vals: map[string]cty.Value{
		"customer_id": cty.StringVal(fake.DefaultCustomer), "domain_name": cty.StringVal(name),
		"type": cty.StringVal("A"), "value": cty.StringVal("192.0.2.10")}}
}

// refreshAndPlan is one object's part of a plan as Terraform makes it: the refresh, then the
// plan of its configuration over what the refresh found, which must change nothing.
func (s *session) refreshAndPlan(j job, state *tfplugin5.DynamicValue) error {
	ty := s.types[j.typ]
	id := harness.Decode(s.b, state, ty).GetAttr("id").AsString()
	rr, err := s.p.ReadResource(s.ctx, &tfplugin5.ReadResource_Request{TypeName: j.typ, CurrentState: state})
	if err != nil {
		return err
	}
	config := object(ty, j.vals)
	refreshed := harness.Decode(s.b, rr.NewState, ty)
	if refreshed.IsNull() {
		return fmt.Errorf("%s: the refresh lost %s", j.typ, id)
	}
	pr, err := s.p.PlanResourceChange(s.ctx, &tfplugin5.PlanResourceChange_Request{TypeName: j.typ,
		PriorState: rr.NewState, ProposedNewState: harness.Msgpack(s.b, harness.ProposedNewState(s.blocks[j.typ], refreshed, config), ty),
		Config: harness.Msgpack(s.b, config, ty)})
	if err != nil {
		return err
	}
	for _, d := range append(rr.Diagnostics, pr.Diagnostics...) {
		if d.Severity == tfplugin5.Diagnostic_ERROR {
			return fmt.Errorf("%s: %s", j.typ, d.Summary)
		}
	}
	if len(pr.RequiresReplace) != 0 {
		return fmt.Errorf("%s: the plan replaces %s", j.typ, id)
	}
	return nil
}

// intoZone creates dnsCreates records into a zone that holds `held`, then plans dnsPlanned
// records (those and more made the same way): the calls and answer bytes per created and per
// refreshed record, and the provider's CPU per refreshed record.
func intoZone(b *testing.B, binary string, held int) zoneRun {
	s := newSession(b, binary)
	for i := 0; i < held; i++ {
		s.fk.SeedDNSRecord(b, fmt.Sprintf("held%d.example.com", i), "A", url.Values{"value": {"192.0.2.1"}})
	}
	states := make([]*tfplugin5.DynamicValue, dnsPlanned)
	create := func(i int) error {
		var err error
		states[i], err = s.createState(dnsRecord(fmt.Sprintf("www%d.example.com", i)))
		return err
	}
	s.fk.ResetCalls()
	parallel(b, dnsCreates, create)
	var r zoneRun
	r.createCalls = float64(len(s.fk.Calls())) / dnsCreates
	r.createBytes = float64(answerBytes(s.fk)) / dnsCreates
	parallel(b, dnsPlanned-dnsCreates, func(i int) error { return create(dnsCreates + i) })

	s.fk.ResetCalls()
	cpu0, _, _ := procTimes(b, s.p.Pid())
	parallel(b, dnsPlanned, func(i int) error {
		return s.refreshAndPlan(dnsRecord(fmt.Sprintf("www%d.example.com", i)), states[i])
	})
	cpu1, _, _ := procTimes(b, s.p.Pid())
	r.refreshCalls = float64(len(s.fk.Calls())) / dnsPlanned
	r.refreshBytes = float64(answerBytes(s.fk)) / dnsPlanned
	r.refreshCPU = (cpu1 - cpu0) / dnsPlanned
	return r
}

// What a DNS record's create and refresh cost does not grow with the records the customer
// holds: requests per record into a zone of 5000 against an empty one, for the build and for
// the peer.
func BenchmarkDNSRecordsIntoFullZone(b *testing.B) {
	for _, bin := range binaries(b) {
		runs := map[int][]zoneRun{}
		for i := 0; i < b.N; i++ {
			for _, held := range dnsHeld {
				runs[held] = append(runs[held], intoZone(b, bin, held))
			}
		}
		m := func(held int, by func(zoneRun) float64) float64 {
			v := make([]float64, len(runs[held]))
			for i, r := range runs[held] {
				v[i] = by(r)
			}
			return medianOf(v)
		}
		for _, held := range dnsHeld {
			fmt.Printf("%s: %d held: per created record %.1f requests / %.0f answer bytes; per refreshed record %.1f requests / %.0f answer bytes / %v provider CPU\n",
				bin, held, m(held, func(r zoneRun) float64 { return r.createCalls }), m(held, func(r zoneRun) float64 { return r.createBytes }),
				m(held, func(r zoneRun) float64 { return r.refreshCalls }), m(held, func(r zoneRun) float64 { return r.refreshBytes }),
				time.Duration(m(held, func(r zoneRun) float64 { return float64(r.refreshCPU) })).Round(time.Microsecond))
		}
		full, empty := dnsHeld[len(dnsHeld)-1], dnsHeld[0]
		ratio := func(by func(zoneRun) float64) float64 { return m(full, by) / m(empty, by) }
		fmt.Printf("%s: %d held against %d: requests per created record %.2fx, per refreshed record %.2fx (goal <= 1.5x)\n",
			bin, full, empty, ratio(func(r zoneRun) float64 { return r.createCalls }), ratio(func(r zoneRun) float64 { return r.refreshCalls }))
	}
}
