package resources_apply

import (
	"fmt"
	"testing"
)

const (
	placeCreates = 20   // objects of each kind created into the place
	placeHeld    = 1000 // objects of each kind the full place holds, made outside Terraform
)

// placeRun is what the creates into one place read: the answer bytes per machine and per disk.
type placeRun struct{ machine, disk float64 }

// createIntoPlace creates placeCreates machines into a cloudspace and as many disks into a
// location that hold `held` machines and disks made outside Terraform, at parallelism 10.
func createIntoPlace(b *testing.B, binary string, held int) placeRun {
	s := newSession(b, binary)
	for i := 0; i < held; i++ {
		s.fk.SeedMachine(b, s.csID, fmt.Sprint("held", i), s.imageID)
		s.fk.SeedDisk(b, "loc1", fmt.Sprint("held", i), 10, 0)
	}
	phase := func(next func(i int) job) float64 {
		s.fk.ResetCalls()
		parallel(b, placeCreates, func(i int) error {
			_, err := s.create(next(i))
			return err
		})
		return float64(answerBytes(s.fk)) / placeCreates
	}
	return placeRun{
		machine: phase(func(i int) job { return s.machine(fmt.Sprint("new", i)) }),
		disk:    phase(func(i int) job { return disk(fmt.Sprint("new", i), 0) }),
	}
}

// The answer bytes a create reads do not grow with what its place already holds: per object,
// into a place of placeHeld objects against an empty one, for the build and for the peer.
func BenchmarkCreateIntoFullPlace(b *testing.B) {
	for _, bin := range binaries(b) {
		var empty, full []placeRun
		for i := 0; i < b.N; i++ {
			empty = append(empty, createIntoPlace(b, bin, 0))
			full = append(full, createIntoPlace(b, bin, placeHeld))
		}
		m := func(rs []placeRun, by func(placeRun) float64) float64 {
			v := make([]float64, len(rs))
			for i, r := range rs {
				v[i] = by(r)
			}
			return medianOf(v)
		}
		for _, k := range []struct {
			kind string
			by   func(placeRun) float64
		}{{"machine", func(r placeRun) float64 { return r.machine }}, {"disk", func(r placeRun) float64 { return r.disk }}} {
			e, f := m(empty, k.by), m(full, k.by)
			fmt.Printf("%s: %d %ss created into a place holding 0 / %d: %.0f / %.0f answer bytes per %s, %.2fx\n",
				bin, placeCreates, k.kind, placeHeld, e, f, k.kind, f/e)
		}
	}
}
