package fake

import (
	"context"
	"fmt"
	"math/rand"
	"sort"
	"strings"
	"sync"
	"time"
)

// Fault makes the platform misbehave on chosen calls of one operation.
type Fault struct {
	// Op is the operation ID ("deleteCloudspace") or RefreshOp.
	Op string
	// Nth is the first call hit, counting the calls of Op that arrive after Inject; 0 means 1.
	Nth int
	// Times is how many consecutive calls are hit; 0 means 1, a negative value every call.
	Times int
	// Status and Body are the answer; Body is sent as is, with ContentType or
	// "application/json". A zero Status (and no Drop) answers normally after Delay.
	Status      int
	Body        string
	ContentType string
	// Repeat, above 1, sends Body that many times over, streamed as it goes out and never held
	// whole (the call records Body once): an answer of hundreds of megabytes at little cost.
	Repeat int
	// Gzip sends the answer compressed, with "Content-Encoding: gzip".
	Gzip bool
	// Delay holds the answer back.
	Delay time.Duration
	// Drop closes the connection without an answer.
	Drop bool
	// Cut answers normally (the operation takes effect) but closes the connection halfway
	// through the body, whose announced length stays whole.
	Cut bool
	// TakeEffect carries the operation out before Delay or Hold holds the answer back or Drop
	// closes the connection: a platform that acted and whose answer came late or not at all.
	// With Status, the operation is carried out and Status and Body answer in its place: a
	// gateway that lost the answer of a platform that acted.
	TakeEffect bool
	// Hold keeps the answer back until the hold is released or the client leaves.
	Hold *Hold
}

// Hold keeps the calls of a fault waiting until Release: a platform that takes its time over a
// request, for as long as a test needs.
type Hold struct {
	arrived, released chan struct{}
	arrive, release   sync.Once
}

// NewHold makes a hold for Fault.Hold.
func NewHold() *Hold { return &Hold{arrived: make(chan struct{}), released: make(chan struct{})} }

// Arrived is closed once a call is held (after it took effect, with TakeEffect).
func (h *Hold) Arrived() <-chan struct{} { return h.arrived }

// Release lets every held call, and every later one, answer.
func (h *Hold) Release() { h.release.Do(func() { close(h.released) }) }

// random answers a seeded share of all API calls with one of a set of faults.
type random struct {
	rng    *rand.Rand
	rate   float64
	faults []Fault
}

// InjectRandom answers each later API call (not the identity service's refresh) with
// probability rate with one of faults, chosen by a generator seeded with seed, so that a seed
// replays the same faults for the same sequence of calls. Faults armed by Inject go first.
// A nil faults list turns it off.
func (p *Platform) InjectRandom(seed int64, rate float64, faults []Fault) {
	p.mu.Lock()
	defer p.mu.Unlock()
	if len(faults) == 0 {
		p.random = nil
		return
	}
	p.random = &random{rng: rand.New(rand.NewSource(seed)), rate: rate, faults: append([]Fault(nil), faults...)}
}

type fault struct {
	Fault
	seen int // calls of Op counted since the fault was injected
}

// Inject arms a fault; faults are tried in the order they were injected.
func (p *Platform) Inject(f Fault) {
	if f.Nth <= 0 {
		f.Nth = 1
	}
	if f.Times == 0 {
		f.Times = 1
	}
	p.mu.Lock()
	defer p.mu.Unlock()
	p.faults = append(p.faults, &fault{Fault: f})
}

// Disarm drops every fault Inject armed, used up or not: for a fault that hits every call of
// an operation for as long as a test needs, however many calls that takes.
func (p *Platform) Disarm() {
	p.mu.Lock()
	defer p.mu.Unlock()
	p.faults = nil
}

// FailNth answers the nth call of op (counted from now) with status and body.
func (p *Platform) FailNth(op string, n, status int, body string) {
	p.Inject(Fault{Op: op, Nth: n, Status: status, Body: body})
}

// takeFaultLocked counts a call of op and returns the first fault that hits it.
func (p *Platform) takeFaultLocked(op string) *Fault {
	p.opCounts[op]++
	var hit *Fault
	for _, f := range p.faults {
		if f.Op != op {
			continue
		}
		f.seen++
		inRange := f.seen >= f.Nth && (f.Times < 0 || f.seen < f.Nth+f.Times)
		if hit == nil && inRange {
			ff := f.Fault
			hit = &ff
		}
	}
	if hit == nil && p.random != nil && op != "" && op != RefreshOp && p.random.rng.Float64() < p.random.rate {
		ff := p.random.faults[p.random.rng.Intn(len(p.random.faults))]
		hit = &ff
	}
	return hit
}

// CallCount is how many calls of op arrived since the platform started.
func (p *Platform) CallCount(op string) int {
	p.mu.Lock()
	defer p.mu.Unlock()
	return p.opCounts[op]
}

// AllCalls returns every recorded request in arrival order, refreshes and unknown paths included.
func (p *Platform) AllCalls() []Call {
	p.mu.Lock()
	defer p.mu.Unlock()
	out := make([]Call, len(p.calls))
	for i, c := range p.calls {
		out[i] = *c
	}
	return out
}

// AwaitCalls waits until match accepts the recorded calls (as AllCalls returns them), looking
// again whenever a call arrives or its answer is decided. It returns the calls match accepted,
// or the last ones it saw and false when ctx ends first.
func (p *Platform) AwaitCalls(ctx context.Context, match func([]Call) bool) ([]Call, bool) {
	for {
		p.mu.Lock()
		changed := p.changed
		p.mu.Unlock()
		calls := p.AllCalls()
		if match(calls) {
			return calls, true
		}
		select {
		case <-changed:
		case <-ctx.Done():
			return calls, false
		}
	}
}

// notifyLocked wakes every AwaitCalls.
func (p *Platform) notifyLocked() {
	close(p.changed)
	p.changed = make(chan struct{})
}

// Calls returns the requests to the API (not to the refresh endpoint) in arrival order; with
// operation IDs given, only the calls of those operations.
func (p *Platform) Calls(ops ...string) []Call {
	var out []Call
	for _, c := range p.AllCalls() {
		if c.Op == RefreshOp || (len(ops) > 0 && !contains(ops, c.Op)) {
			continue
		}
		out = append(out, c)
	}
	return out
}

// Refreshes returns the requests to the token-refresh endpoint.
func (p *Platform) Refreshes() []Call {
	var out []Call
	for _, c := range p.AllCalls() {
		if c.Op == RefreshOp {
			out = append(out, c)
		}
	}
	return out
}

// Ops lists the operation IDs of the API calls in arrival order ("" for an unknown path).
func (p *Platform) Ops() []string {
	var out []string
	for _, c := range p.Calls() {
		out = append(out, c.Op)
	}
	return out
}

// ResetCalls forgets the recorded requests, so that a test can look at one step at a time.
// Operation counts and faults are kept.
func (p *Platform) ResetCalls() {
	p.mu.Lock()
	defer p.mu.Unlock()
	p.calls = nil
}

// TB is the part of testing.TB the assertions use.
type TB interface {
	Helper()
	Errorf(format string, args ...any)
}

// AssertOps checks that the API calls were exactly these operations, in this order.
func (p *Platform) AssertOps(t TB, ops ...string) {
	t.Helper()
	got := p.Ops()
	if strings.Join(got, " ") != strings.Join(ops, " ") {
		t.Errorf("platform calls:\n got  %v\n want %v", got, ops)
	}
}

// AssertOpsInOrder checks that these operations were called in this order, others allowed
// before, between and after them.
func (p *Platform) AssertOpsInOrder(t TB, ops ...string) {
	t.Helper()
	got := p.Ops()
	i := 0
	for _, op := range got {
		if i < len(ops) && op == ops[i] {
			i++
		}
	}
	if i < len(ops) {
		t.Errorf("platform calls %v do not contain %v in order (missing from %q on)", got, ops, ops[i])
	}
}

// AssertNoOverlap checks that no two of the calls were in flight at once: each arrived after
// the answer to the one before it went out.
func AssertNoOverlap(t TB, calls []Call) {
	t.Helper()
	sorted := append([]Call(nil), calls...)
	sort.Slice(sorted, func(i, j int) bool { return sorted[i].Arrived.Before(sorted[j].Arrived) })
	for i := 1; i < len(sorted); i++ {
		prev, c := sorted[i-1], sorted[i]
		if prev.Answered.IsZero() || c.Arrived.Before(prev.Answered) {
			t.Errorf("call #%d %s %s arrived while call #%d %s %s was in flight",
				c.Seq, c.Op, c.Path, prev.Seq, prev.Op, prev.Path)
		}
	}
}

// AssertAuthorized checks that every API call carried "Authorization: Bearer" with the token
// that was current when it arrived.
func (p *Platform) AssertAuthorized(t TB) {
	t.Helper()
	for _, c := range p.Calls() {
		if _, ok := bearer(c.Header); !ok {
			t.Errorf("call #%d %s %s carried no bearer token", c.Seq, c.Method, c.Path)
		} else if !c.TokenCurrent {
			t.Errorf("call #%d %s %s carried a token that was not the current one", c.Seq, c.Method, c.Path)
		}
	}
}

// AssertKnownParams checks that no API call sent a query parameter its operation does not
// define (the platform would ignore it silently).
func (p *Platform) AssertKnownParams(t TB) {
	t.Helper()
	for _, c := range p.Calls() {
		if len(c.Unknown) > 0 {
			t.Errorf("call #%d %s sent unknown query parameters %v", c.Seq, c.Op, c.Unknown)
		}
	}
}

// String shows a call in one line, for test failure messages.
func (c Call) String() string {
	q := ""
	if c.RawQuery != "" {
		q = "?" + c.RawQuery
	}
	status := fmt.Sprint(c.Status)
	if c.Dropped {
		status = "dropped"
	}
	return fmt.Sprintf("#%d %s %s%s -> %s (%s)", c.Seq, c.Method, c.Path, q, status, c.Op)
}

// Authorization is the request's Authorization header with the token masked, for logs.
func (c Call) Authorization() string {
	if _, ok := bearer(c.Header); ok {
		return "Bearer ***"
	}
	return c.Header.Get("Authorization")
}

func contains(list []string, s string) bool {
	for _, e := range list {
		if e == s {
			return true
		}
	}
	return false
}
