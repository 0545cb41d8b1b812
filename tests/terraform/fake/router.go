package fake

import (
	"encoding/json"
	"net/http"
	"net/url"
	"sort"
	"strconv"
	"strings"
)

type kind int

const (
	kText kind = iota
	kInt
	kBool
	kFloat
	kIntList
	kTextList
)

var kinds = map[string]kind{"": kText, "int": kInt, "bool": kBool, "float": kFloat, "ints": kIntList, "texts": kTextList}

type param struct {
	name     string
	kind     kind
	required bool
}

type route struct {
	method  string
	op      string
	segs    []string // pattern segments; "{name}" or "{name:int}" captures
	intSegs map[string]bool
	params  []param
	handle  func(*request) response
}

// op declares one operation. Each query parameter is written "name", "name:kind" or, when the
// platform refuses the request without it, "name!" / "name!:kind"; kinds are int, bool, float,
// ints and texts (comma-joined lists).
func op(method, pattern, id string, handle func(*request) response, query ...string) *route {
	rt := &route{method: method, op: id, handle: handle, intSegs: map[string]bool{}}
	for _, s := range strings.Split(strings.Trim(pattern, "/"), "/") {
		if strings.HasPrefix(s, "{") {
			name, k, _ := strings.Cut(strings.Trim(s, "{}"), ":")
			rt.intSegs[name] = k == "int"
			s = "{" + name + "}"
		}
		rt.segs = append(rt.segs, s)
	}
	for _, q := range query {
		name, k, _ := strings.Cut(q, ":")
		req := strings.HasSuffix(name, "!")
		kd, known := kinds[k]
		if !known {
			panic("fake: unknown parameter kind " + k)
		}
		rt.params = append(rt.params, param{name: strings.TrimSuffix(name, "!"), kind: kd, required: req})
	}
	return rt
}

// matchRoute finds the operation for a raw path. It answers 404 for an unknown path or a
// non-integer where the operation takes an integer identifier, and 405 for a known path with
// another method.
func matchRoute(method, rawPath string) (*route, map[string]string, response) {
	rest := strings.TrimPrefix(rawPath, BasePath+"/")
	if rest == rawPath {
		return nil, nil, errorf(http.StatusNotFound, "no such endpoint: %s", rawPath)
	}
	raw := strings.Split(rest, "/")
	segs := make([]string, len(raw))
	for i, s := range raw {
		u, err := url.PathUnescape(s)
		if err != nil {
			return nil, nil, errorf(http.StatusBadRequest, "bad path segment %q", s)
		}
		segs[i] = u
	}
	pathKnown := false
	for _, rt := range routes {
		params, ok := rt.match(segs)
		if !ok {
			continue
		}
		if rt.method != method {
			pathKnown = true
			continue
		}
		for name, isInt := range rt.intSegs {
			if _, err := strconv.ParseInt(params[name], 10, 64); isInt && err != nil {
				return nil, nil, errorf(http.StatusNotFound, "%s %q is not an integer", name, params[name])
			}
		}
		return rt, params, response{}
	}
	if pathKnown {
		return nil, nil, errorf(http.StatusMethodNotAllowed, "method %s not allowed on %s", method, rawPath)
	}
	return nil, nil, errorf(http.StatusNotFound, "no such endpoint: %s", rawPath)
}

func (rt *route) match(segs []string) (map[string]string, bool) {
	if len(segs) != len(rt.segs) {
		return nil, false
	}
	params := map[string]string{}
	for i, s := range rt.segs {
		if strings.HasPrefix(s, "{") {
			params[strings.Trim(s, "{}")] = segs[i]
		} else if s != segs[i] {
			return nil, false
		}
	}
	return params, true
}

// checkQuery refuses a missing required parameter and a value of the wrong type with 400.
func (rt *route) checkQuery(q url.Values) response {
	for _, pm := range rt.params {
		v, present := q[pm.name]
		if !present {
			if pm.required {
				return errorf(http.StatusBadRequest, "missing required parameter %q", pm.name)
			}
			continue
		}
		if !validValue(pm.kind, v[0]) {
			return errorf(http.StatusBadRequest, "invalid value %q for parameter %q", v[0], pm.name)
		}
	}
	return response{}
}

func validValue(k kind, v string) bool {
	var err error
	switch k {
	case kInt:
		_, err = strconv.ParseInt(v, 10, 64)
	case kBool:
		_, err = strconv.ParseBool(v)
		if v != "true" && v != "false" {
			return false
		}
	case kFloat:
		_, err = strconv.ParseFloat(v, 64)
	case kIntList:
		for _, e := range strings.Split(v, ",") {
			if _, err = strconv.ParseInt(e, 10, 64); err != nil {
				break
			}
		}
	}
	return err == nil
}

func (rt *route) unknownParams(q url.Values) []string {
	var out []string
	for name := range q {
		known := false
		for _, pm := range rt.params {
			known = known || pm.name == name
		}
		if !known {
			out = append(out, name)
		}
	}
	sort.Strings(out)
	return out
}

// request is one operation call as its handler sees it; the query has already been checked.
type request struct {
	p      *Platform
	cust   *customer
	params map[string]string
	query  url.Values
	body   []byte
}

func (rq *request) path(name string) string { return rq.params[name] }

func (rq *request) pathInt(name string) int64 {
	n, _ := strconv.ParseInt(rq.params[name], 10, 64)
	return n
}

func (rq *request) has(name string) bool { _, ok := rq.query[name]; return ok }

func (rq *request) text(name string) string { return rq.query.Get(name) }

func (rq *request) int(name string) int64 {
	n, _ := strconv.ParseInt(rq.query.Get(name), 10, 64)
	return n
}

func (rq *request) float(name string) float64 {
	f, _ := strconv.ParseFloat(rq.query.Get(name), 64)
	return f
}

func (rq *request) flag(name string, dflt bool) bool {
	if !rq.has(name) {
		return dflt
	}
	return rq.query.Get(name) == "true"
}

func (rq *request) ints(name string) []int64 {
	var out []int64
	if v := rq.query.Get(name); v != "" {
		for _, e := range strings.Split(v, ",") {
			n, _ := strconv.ParseInt(e, 10, 64)
			out = append(out, n)
		}
	}
	return out
}

func (rq *request) texts(name string) []string {
	if v := rq.query.Get(name); v != "" {
		return strings.Split(v, ",")
	}
	return nil
}

// decode reads the optional JSON body; an absent body leaves out untouched.
func (rq *request) decode(out any) bool {
	if len(strings.TrimSpace(string(rq.body))) == 0 {
		return true
	}
	return json.Unmarshal(rq.body, out) == nil
}

// Operations are the IDs of every operation the fake serves, sorted.
func Operations() []string {
	var out []string
	for _, rt := range routes {
		out = append(out, rt.op)
	}
	sort.Strings(out)
	return out
}
