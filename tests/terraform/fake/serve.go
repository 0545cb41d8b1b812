package fake

import (
	"compress/gzip"
	"encoding/json"
	"fmt"
	"io"
	"net/http"
	"net/url"
	"strconv"
	"strings"
	"time"
)

// Call is one recorded request and what the platform did with it.
type Call struct {
	Seq      int               // arrival number, from 1
	Op       string            // operation ID ("getCloudspaceInfo"), RefreshOp, or "" for no operation
	Method   string            // HTTP method
	Host     string            // Host header
	Path     string            // raw path as sent, before unescaping
	RawQuery string            // raw query as sent
	Query    url.Values        // the parsed query
	Params   map[string]string // path parameters of the operation, unescaped
	Header   http.Header       // request headers
	Body     []byte            // request body
	Arrived  time.Time         // when the request was read
	Answered time.Time         // when the answer started out (or the connection was dropped)

	Status       int      // answer status; 0 when the connection was dropped before one
	Response     []byte   // answer body
	Dropped      bool     // the connection was closed without a whole answer
	Faulted      bool     // an injected fault decided the answer or held it back
	Token        string   // bearer token of the request, "" when none
	TokenCurrent bool     // the token was the current one when the request arrived
	Unknown      []string // query parameters that the operation does not define
}

// response is what a handler answers.
type response struct {
	status      int
	body        any    // encoded as JSON when raw is nil
	raw         []byte // sent as is
	contentType string // "application/json" when empty
}

type apiError struct {
	Message string `json:"message"`
	Status  int    `json:"status"`
}

func errorf(status int, format string, args ...any) response {
	return response{status: status, body: apiError{Message: fmt.Sprintf(format, args...), Status: status}}
}

func ok(body any) response { return response{status: http.StatusOK, body: body} }

type successModel struct {
	Success bool `json:"success"`
}

func success() response { return ok(successModel{Success: true}) }

func (r response) bytes() []byte {
	if r.raw != nil || r.body == nil {
		return r.raw
	}
	b, err := json.Marshal(r.body)
	if err != nil {
		panic(fmt.Sprintf("fake: encode answer: %v", err))
	}
	return b
}

// serve is the platform behind the proxy: it records the request, applies faults, checks the
// token and dispatches to the operation's handler.
func (p *Platform) serve(w http.ResponseWriter, r *http.Request) {
	body, _ := io.ReadAll(r.Body)
	rawPath, _, _ := strings.Cut(r.RequestURI, "?")
	c := &Call{
		Method:   r.Method,
		Host:     r.Host,
		Path:     rawPath,
		RawQuery: r.URL.RawQuery,
		Header:   r.Header.Clone(),
		Body:     body,
		Arrived:  time.Now(),
	}
	var queryErr error
	c.Query, queryErr = url.ParseQuery(r.URL.RawQuery)
	rt, params, routeErr := matchRoute(r.Method, rawPath)
	if queryErr != nil && routeErr.status == 0 {
		routeErr = errorf(http.StatusBadRequest, "malformed query: %v", queryErr)
	}
	switch {
	case rawPath == RefreshPath:
		c.Op = RefreshOp
	case rt != nil:
		c.Op = rt.op
		c.Params = params
		c.Unknown = rt.unknownParams(c.Query)
	}

	p.mu.Lock()
	c.Seq = len(p.calls) + 1
	if !p.noCallLog {
		p.calls = append(p.calls, c)
	}
	p.notifyLocked()
	f := p.takeFaultLocked(c.Op)
	if f != nil {
		// A faulted call is answered before the token check; note its token all the same, so
		// that token assertions hold for every call a scenario made.
		p.authorizeLocked(c)
	}
	p.mu.Unlock()

	var resp response
	acted := f != nil && f.TakeEffect
	if acted {
		resp = p.answer(c, f, rt, routeErr)
	}
	if f != nil && f.Delay > 0 {
		p.mu.Lock()
		c.Faulted = true
		p.mu.Unlock()
		select {
		case <-time.After(f.Delay):
		case <-r.Context().Done():
		}
	}
	if f != nil && f.Hold != nil {
		p.mu.Lock()
		c.Faulted = true
		p.mu.Unlock()
		f.Hold.arrive.Do(func() { close(f.Hold.arrived) })
		select {
		case <-f.Hold.released:
		case <-r.Context().Done():
		}
	}
	if f != nil && f.Drop {
		p.drop(w, c)
		return
	}

	if !acted {
		resp = p.answer(c, f, rt, routeErr)
	}
	if f != nil && f.Status != 0 && (f.Repeat > 1 || f.Gzip) {
		p.stream(w, c, f)
		return
	}
	out := resp.bytes()
	ct := resp.contentType
	if ct == "" {
		ct = "application/json"
	}
	if resp.status != http.StatusNoContent {
		w.Header().Set("Content-Type", ct)
		w.Header().Set("Content-Length", strconv.Itoa(len(out)))
	}
	w.WriteHeader(resp.status)
	if f != nil && f.Cut && f.Status == 0 && len(out) > 1 {
		_, _ = w.Write(out[:len(out)/2])
		if fl, ok := w.(http.Flusher); ok {
			fl.Flush()
		}
		// The status line went out whole: the client may act on it, a 404 above all.
		p.mu.Lock()
		c.Status = resp.status
		p.mu.Unlock()
		p.drop(w, c)
		return
	}
	// Recorded before the answer goes out: a client that has read it may look at the call at
	// once, and Answered is never later than the moment the client could have the answer (a
	// stamp taken after the write could follow the client's next request).
	p.mu.Lock()
	c.Status, c.Response, c.Answered = resp.status, out, time.Now()
	p.notifyLocked()
	p.mu.Unlock()
	if resp.status != http.StatusNoContent {
		_, _ = w.Write(out)
	}
	if fl, ok := w.(http.Flusher); ok {
		fl.Flush()
	}
}

// answer decides the answer to a recorded call under the state lock. A fault in a handler
// answers 500 instead of taking the platform down with the lock held.
func (p *Platform) answer(c *Call, f *Fault, rt *route, routeErr response) (resp response) {
	p.mu.Lock()
	defer p.mu.Unlock()
	defer func() {
		if r := recover(); r != nil {
			resp = errorf(http.StatusInternalServerError, "fake platform fault: %v", r)
		}
	}()
	switch {
	case f != nil && f.Status != 0:
		c.Faulted = true
		if f.TakeEffect && routeErr.status == 0 && rt != nil && p.authorizeLocked(c) {
			_ = p.dispatchLocked(rt, c.Params, c.Query, c.Body)
		}
		return response{status: f.Status, raw: []byte(f.Body), contentType: f.ContentType}
	case c.Op == RefreshOp:
		return p.refreshLocked(c)
	case !strings.HasPrefix(c.Path, BasePath+"/"):
		return errorf(http.StatusNotFound, "no such endpoint: %s", c.Path)
	case !p.authorizeLocked(c):
		return errorf(http.StatusUnauthorized, "invalid or missing bearer token")
	case routeErr.status != 0:
		return routeErr
	}
	return p.dispatchLocked(rt, c.Params, c.Query, c.Body)
}

// stream writes the answer of a fault that repeats or compresses its body, piece by piece and
// without a length, until it is all out or the client leaves.
func (p *Platform) stream(w http.ResponseWriter, c *Call, f *Fault) {
	ct := f.ContentType
	if ct == "" {
		ct = "application/json"
	}
	w.Header().Set("Content-Type", ct)
	if f.Gzip {
		w.Header().Set("Content-Encoding", "gzip")
	}
	p.mu.Lock()
	c.Status, c.Response, c.Answered = f.Status, []byte(f.Body), time.Now()
	p.notifyLocked()
	p.mu.Unlock()
	w.WriteHeader(f.Status)
	var out io.Writer = w
	var gz *gzip.Writer
	if f.Gzip {
		gz, _ = gzip.NewWriterLevel(w, gzip.BestSpeed)
		out = gz
	}
	piece := []byte(f.Body)
	for i := 0; i == 0 || i < f.Repeat; i++ {
		if _, err := out.Write(piece); err != nil {
			return
		}
	}
	if gz != nil {
		_ = gz.Close()
	}
}

func (p *Platform) drop(w http.ResponseWriter, c *Call) {
	// Marked before the connection closes: a client that has seen the close may look at the
	// call at once.
	p.mu.Lock()
	c.Dropped, c.Faulted, c.Answered = true, true, time.Now()
	p.notifyLocked()
	p.mu.Unlock()
	if hj, ok := w.(http.Hijacker); ok {
		if conn, _, err := hj.Hijack(); err == nil {
			_ = conn.Close()
		}
	}
}

// dispatchLocked checks the query against the operation's parameters and runs its handler.
func (p *Platform) dispatchLocked(rt *route, params map[string]string, q url.Values, body []byte) response {
	rq := &request{p: p, params: params, query: q, body: body}
	if bad := rt.checkQuery(q); bad.status != 0 {
		return bad
	}
	if rq.cust = p.st.customers[params["customer_id"]]; rq.cust == nil {
		return errorf(http.StatusNotFound, "customer %q not found", params["customer_id"])
	}
	return rt.handle(rq)
}

// Do runs one platform operation in-process, as the platform's own operator would: no token,
// no faults, not recorded. Use it to seed objects, to change them behind the provider's back
// and to inspect them. path is under BasePath, with its query if any ("/customers/c/cloudspaces?
// include_deleted=true"). It returns the status and the answer body.
func (p *Platform) Do(method, path string, body any) (int, []byte) {
	var raw []byte
	if body != nil {
		var err error
		if raw, err = json.Marshal(body); err != nil {
			panic(fmt.Sprintf("fake: encode body: %v", err))
		}
	}
	rawPath, rawQuery, _ := strings.Cut(BasePath+path, "?")
	q, err := url.ParseQuery(rawQuery)
	if err != nil {
		return http.StatusBadRequest, []byte(err.Error())
	}
	rt, params, routeErr := matchRoute(method, rawPath)
	p.mu.Lock()
	defer p.mu.Unlock()
	if routeErr.status != 0 {
		return routeErr.status, routeErr.bytes()
	}
	resp := p.dispatchLocked(rt, params, q, raw)
	return resp.status, resp.bytes()
}

// DoJSON is Do followed by decoding the answer into out; it fails the test on a status other
// than 2xx or on an answer that does not decode.
func (p *Platform) DoJSON(t interface {
	Helper()
	Fatalf(string, ...any)
}, method, path string, body, out any) {
	t.Helper()
	status, b := p.Do(method, path, body)
	if status < 200 || status > 299 {
		t.Fatalf("fake: %s %s: status %d: %s", method, path, status, b)
	}
	if out != nil && len(b) > 0 {
		if err := json.Unmarshal(b, out); err != nil {
			t.Fatalf("fake: %s %s: decode %s: %v", method, path, b, err)
		}
	}
}
