// Package soak keeps one provider process serving round after round of refresh, plan and apply
// over one configuration of every resource type, as Terraform does within one long run, each
// round changing what an update changes in place. After every round it reads the process's
// resident memory and open descriptors from /proc: after the first round they must level off,
// so a figure that grows in every later round is a leak. No figure is held to a number.
//
// DRELM_SOAK_SCALE=full runs 200 objects over 20 rounds (bench/e2e_soak.sh prints the rounds);
// the default is 60 rounds of a configuration small enough for CI. DRELM_SOAK_ROUNDS sets the
// number of rounds.
package soak

import (
	"fmt"
	"os"
	"strconv"
	"strings"
	"testing"
	"time"

	"e2e/fleet"
	"e2e/harness"
)

// Terraform's default parallelism.
const parallelism = 10

// usage is the process's resident memory in KiB and its number of open descriptors.
func usage(t *testing.T, pid int) (rss, fds int) {
	status, err := os.ReadFile(fmt.Sprintf("/proc/%d/status", pid))
	if err != nil {
		t.Fatalf("provider status: %v", err)
	}
	for _, l := range strings.Split(string(status), "\n") {
		if f := strings.Fields(l); len(f) >= 2 && f[0] == "VmRSS:" {
			rss, _ = strconv.Atoi(f[1])
		}
	}
	entries, err := os.ReadDir(fmt.Sprintf("/proc/%d/fd", pid))
	if err != nil {
		t.Fatalf("provider descriptors: %v", err)
	}
	return rss, len(entries)
}

// growsEveryRound reports whether the figures after the first round rise from each round to the next.
func growsEveryRound(figures []int) bool {
	if len(figures) < 3 {
		return false
	}
	for i := 2; i < len(figures); i++ {
		if figures[i] <= figures[i-1] {
			return false
		}
	}
	return true
}

func TestOneProcessLevelsOff(t *testing.T) {
	// The small configuration's rounds allocate less, so memory that is settling, not leaking,
	// needs more of them to show a level round: its heap still gains a page or a few in most
	// rounds up to the fortieth or so (the same curve, flattening, at any scale), which failed
	// half the runs at 30 rounds; a leak of a page or more per round grows in all 60.
	sc, rounds := fleet.Scale{Cloudspaces: 2, MachinesPer: 2, Objectspaces: 1, BucketsPer: 2, Records: 3, EveryType: true}, 60
	if os.Getenv("DRELM_SOAK_SCALE") == "full" {
		sc, rounds = fleet.Scale{Cloudspaces: 10, MachinesPer: 4, Objectspaces: 2, BucketsPer: 3, Records: 3, EveryType: true}, 20
	}
	if s := os.Getenv("DRELM_SOAK_ROUNDS"); s != "" {
		n, err := strconv.Atoi(s)
		if err != nil || n < 1 {
			t.Fatalf("DRELM_SOAK_ROUNDS=%q: want a number of rounds", s)
		}
		rounds = n
	}
	// glibc gives each thread that allocates its own arena, up to eight per core, so the resident
	// memory of a process whose gRPC threads take turns creeps up for many rounds without a byte
	// leaked. One arena makes it follow the heap; DRELM_SOAK_ARENAS=default leaves glibc as it is.
	var env []string
	if os.Getenv("DRELM_SOAK_ARENAS") != "default" {
		env = append(env, "MALLOC_ARENA_MAX=1")
	}
	// A sanitized build keeps freed memory in quarantine, some 15 MiB more in every round here,
	// to catch its reuse; without one it still catches what leaked, at the exit.
	env = append(env, "ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
	d, image, net := fleet.Start(t, harness.Options{Env: env, CallTimeout: 2 * time.Minute})
	f := fleet.Build(d, sc, image, net)
	pid := d.Provider.Pid()
	var rss, fds []int
	for round := 1; round <= rounds; round++ {
		// The first round creates, every later one updates in place what the last one set.
		f.Variant = round - 1
		changed := f.Walk(parallelism, false, func(o *fleet.Object) bool {
			busy := f.Step(o, false)
			if o.Failed {
				t.Errorf("round %d: %s: %s", round, o.Name, o.Error)
			}
			return busy
		})
		if t.Failed() {
			t.FailNow()
		}
		d.Platform.ResetCalls() // the platform's record would grow with the rounds
		r, n := usage(t, pid)
		rss, fds = append(rss, r), append(fds, n)
		t.Logf("round %d: %d objects, %d changed; provider rss %d KiB, %d open descriptors", round, len(f.Objects), len(changed), r, n)
	}
	if growsEveryRound(rss) {
		t.Errorf("the provider's resident memory grew in every round after the first: %v KiB", rss)
	}
	if growsEveryRound(fds) {
		t.Errorf("the provider's open descriptors grew in every round after the first: %v", fds)
	}

	fleet.Stop(t, d)
}

func TestGrowsEveryRound(t *testing.T) {
	for _, tc := range []struct {
		figures []int
		want    bool
	}{
		{[]int{10, 20, 21, 22}, true},  // the first round may grow; every later one did
		{[]int{10, 20, 20, 22}, false}, // one level round is enough
		{[]int{10, 20, 21, 19}, false}, // as is one that shrinks
		{[]int{30, 20, 21, 22}, true},  // a first round above the rest does not hide growth
		{[]int{10, 20}, false},         // too few rounds to tell
		{[]int{10, 20, 30}, true},
	} {
		if got := growsEveryRound(tc.figures); got != tc.want {
			t.Errorf("growsEveryRound(%v) = %v, want %v", tc.figures, got, tc.want)
		}
	}
}
