package schema

import (
	"fmt"
	"sort"
	"sync"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/harness"
	"e2eproto/tfplugin5"
)

// BenchmarkPlanApply1000 plans and applies 1000 instances of the test resource through the real
// binary, 10 RPCs at a time as Terraform's default parallelism does, and prints the latency of
// each RPC kind at the median and 99th percentile and the total time (bench/schema_plan.sh).
func BenchmarkPlanApply1000(b *testing.B) {
	const instances, parallel = 1000, 10
	for n := 0; n < b.N; n++ {
		p := harness.Start(b, harness.ProviderBinary(b, binaryName), []string{"SCHEMATEST_TOKEN=tok"})
		s, err := p.GetSchema(ctx(), &tfplugin5.GetProviderSchema_Request{})
		if err != nil {
			b.Fatal(err)
		}
		pt := harness.ImpliedType(s.Provider.Block)
		cfgVal := object(s.Provider.Block, nil)
		if _, err := p.Configure(ctx(), &tfplugin5.Configure_Request{Config: harness.Msgpack(b, cfgVal, pt)}); err != nil {
			b.Fatal(err)
		}
		block := s.ResourceSchemas[thing].Block
		ty := harness.ImpliedType(block)
		null := harness.Msgpack(b, cty.NullVal(ty), ty)

		var mu sync.Mutex // guards planTimes, applyTimes, failures
		var planTimes, applyTimes []time.Duration
		failures := 0
		work := make(chan int)
		var wg sync.WaitGroup
		start := time.Now()
		for w := 0; w < parallel; w++ {
			wg.Add(1)
			go func() {
				defer wg.Done()
				for i := range work {
					cfg := object(block, map[string]cty.Value{
						"name": cty.StringVal(fmt.Sprintf("thing-%d", i)),
						"size": cty.NumberIntVal(int64(i)),
						"zone": cty.StringVal("z1"),
						"tags": cty.MapVal(map[string]cty.Value{"n": cty.StringVal(fmt.Sprint(i))}),
						"disk": disks(10, 20),
					})
					enc := harness.Msgpack(b, cfg, ty)
					t0 := time.Now()
					pr, err := p.PlanResourceChange(ctx(), &tfplugin5.PlanResourceChange_Request{TypeName: thing,
						PriorState: null, ProposedNewState: harness.Msgpack(b, harness.ProposedNewState(block, cty.NullVal(ty), cfg), ty), Config: enc})
					t1 := time.Now()
					var ar *tfplugin5.ApplyResourceChange_Response
					if err == nil {
						ar, err = p.ApplyResourceChange(ctx(), &tfplugin5.ApplyResourceChange_Request{TypeName: thing,
							PriorState: null, PlannedState: pr.PlannedState, Config: enc})
					}
					t2 := time.Now()
					mu.Lock()
					planTimes = append(planTimes, t1.Sub(t0))
					applyTimes = append(applyTimes, t2.Sub(t1))
					if err != nil || len(pr.Diagnostics) > 0 || ar == nil || len(ar.Diagnostics) > 0 {
						failures++
					}
					mu.Unlock()
				}
			}()
		}
		for i := 0; i < instances; i++ {
			work <- i
		}
		close(work)
		wg.Wait()
		total := time.Since(start)
		if failures > 0 {
			b.Fatalf("%d of %d instances failed", failures, instances)
		}
		fmt.Printf("plan/apply of %d instances, %d concurrent RPCs: total %v\n", instances, parallel, total.Round(time.Millisecond))
		fmt.Printf("  PlanResourceChange  p50 %v  p99 %v\n", pct(planTimes, 50), pct(planTimes, 99))
		fmt.Printf("  ApplyResourceChange p50 %v  p99 %v\n", pct(applyTimes, 50), pct(applyTimes, 99))
	}
}

func pct(ds []time.Duration, p int) time.Duration {
	s := append([]time.Duration(nil), ds...)
	sort.Slice(s, func(i, j int) bool { return s[i] < s[j] })
	return s[(len(s)-1)*p/100].Round(time.Microsecond)
}
