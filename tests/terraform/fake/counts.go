package fake

import (
	"net/url"
	"sort"
	"strconv"
	"strings"
	"time"
)

// CallsPerObject counts the recorded API calls by operation, method, path and query, with every
// path segment and query value (or comma-separated part of one) that labels names replaced by
// "{label}". Two runs that created the same objects in another order, so under other
// identifiers, give the same counts when each object saw the same calls.
func (p *Platform) CallsPerObject(labels map[string]string) map[string]int {
	relabel := func(s string) string {
		parts := strings.Split(s, ",")
		for i, part := range parts {
			if l, ok := labels[part]; ok {
				parts[i] = "{" + l + "}"
			}
		}
		return strings.Join(parts, ",")
	}
	out := map[string]int{}
	for _, c := range p.Calls() {
		segs := strings.Split(c.Path, "/")
		for i, s := range segs {
			if u, err := url.PathUnescape(s); err == nil {
				segs[i] = relabel(u)
			}
		}
		q := url.Values{}
		for k, vs := range c.Query {
			for _, v := range vs {
				q.Add(k, relabel(v))
			}
		}
		key := c.Op + " " + c.Method + " " + strings.Join(segs, "/")
		if len(q) > 0 {
			key += "?" + q.Encode()
		}
		out[key]++
	}
	return out
}

// CountDiff lists, sorted, every key whose count differs between a and b, as "key: a -> b".
func CountDiff(a, b map[string]int) []string {
	var out []string
	for k, n := range a {
		if b[k] != n {
			out = append(out, k+": "+strconv.Itoa(n)+" -> "+strconv.Itoa(b[k]))
		}
	}
	for k, n := range b {
		if _, ok := a[k]; !ok {
			out = append(out, k+": 0 -> "+strconv.Itoa(n))
		}
	}
	sort.Strings(out)
	return out
}

// MaxInFlight is the largest number of the calls that were in flight at one moment: arrived and
// not yet answered.
func MaxInFlight(calls []Call) int {
	type edge struct {
		at    time.Time
		delta int
	}
	var edges []edge
	for _, c := range calls {
		edges = append(edges, edge{c.Arrived, 1}, edge{c.Answered, -1})
	}
	// An answer at the same instant as an arrival ends first.
	sort.Slice(edges, func(i, j int) bool {
		if !edges[i].at.Equal(edges[j].at) {
			return edges[i].at.Before(edges[j].at)
		}
		return edges[i].delta < edges[j].delta
	})
	most, now := 0, 0
	for _, e := range edges {
		now += e.delta
		if now > most {
			most = now
		}
	}
	return most
}
