package common

import (
	"os"
	"path/filepath"
	"strconv"
	"strings"
	"syscall"
	"testing"
	"time"

	"github.com/zclconf/go-cty/cty"

	"e2e/fake"
	"e2e/harness"
	"e2eproto/tfplugin5"
)

// What a broken or hostile platform answers must neither fill the provider's memory, nor cost
// the state what a create made, nor show the token it was sent, nor turn a long timeout into none
// at all.

const (
	readOp     = "getVirtualMachineInfo"
	limitBytes = 32 << 20
	tooLarge   = readOp + ": the answer is larger than 33554432 bytes (32 MiB) once inflated"
	// What one diagnostic's text may take on the wire, with the note of what it left out.
	diagnosticBound = 16<<10 + 64
)

func machine(w *world) (*harness.Resource, cty.Value, cty.Value) {
	r := w.Resource("machine")
	cfg := answerIdentified[0].config(w, r)
	return r, cfg, r.Create(cfg)
}

func contains(list []string, s string) bool {
	for _, x := range list {
		if x == s {
			return true
		}
	}
	return false
}

func boundedDiagnostics(t *testing.T, diags []*tfplugin5.Diagnostic) {
	t.Helper()
	for _, d := range diags {
		if len(d.Summary) > diagnosticBound || len(d.Detail) > diagnosticBound {
			t.Errorf("a diagnostic of %d + %d bytes", len(d.Summary), len(d.Detail))
		}
	}
}

// An answer past the limit once inflated ends the read with an error naming the call and the
// limit, compressed or not, success or error status; the provider's memory grows by a small
// multiple of the limit at most, where a gigabyte of gzip-inflated text once took it to as much.
func TestAnAnswerPastTheLimitEndsTheCall(t *testing.T) {
	w := start(t, harness.Options{})
	r, _, state := machine(w)
	piece := strings.Repeat(" ", 1<<20)
	cases := []struct {
		name   string
		fault  fake.Fault
		status string
	}{
		{"200 in gzip, a gigabyte", fake.Fault{Status: 200, Body: piece, Repeat: 1024, Gzip: true}, ""},
		{"500 in gzip, a gigabyte", fake.Fault{Status: 500, Body: piece, Repeat: 1024, Gzip: true}, " (status 500)"},
		{"200 as sent", fake.Fault{Status: 200, Body: piece, Repeat: 40}, ""},
	}
	before := w.Provider.PeakRSS(t)
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			c.fault.Op = readOp
			w.Platform.Inject(c.fault)
			rr, _ := r.Refresh(state)
			got := harness.OneError(t, "refresh", rr.Diagnostics)
			if !strings.Contains(got, tooLarge+c.status) {
				t.Errorf("error %q, want it to hold %q", got, tooLarge+c.status)
			}
			grown := w.Provider.PeakRSS(t) - before
			t.Logf("the provider's peak memory grew by %d MiB", grown>>20)
			if grown > 8*limitBytes {
				t.Errorf("the provider's peak memory grew by %d MiB, past 8 times the limit", grown>>20)
			}
		})
	}
	r.RefreshPlansNothing(state, answerIdentified[0].config(w, r))
}

// A machine's read answered with 32 MB of operating-system accounts that hold next to nothing
// ({"login":"a"}, 2.4 million of them) once made 4.6 GiB of nested records and a 43 MB state.
// A resource's read is held to the budget a data source's is: the decoded form is counted at
// what its lists take, and the records made of it as they are built, so either the decode or the
// build refuses the answer, naming the call and its bound, with the provider's memory grown by
// the budget and the answer at most; the state stays as it was.
func TestAResourceReadIsHeldToTheBudget(t *testing.T) {
	const (
		readLimit  = 512 << 20
		answerRoom = 5 * limitBytes // the answer, and the parser's index of it
	)
	w := start(t, harness.Options{})
	r, cfg, state := machine(w)
	answer := func(account string) string {
		accounts := strings.Repeat(account+",", (limitBytes-64)/(len(account)+1))
		return `{"vm_id":` + state.GetAttr("id").AsString() + `,"os_accounts":[` + strings.TrimSuffix(accounts, ",") + "]}"
	}
	cases := []struct {
		name, account, err string
	}{
		{"logins alone: the decoded form", `{"login":"a"}`,
			readOp + ": the answer's decoded form would pass 268435456 bytes (256 MiB)"},
		{"logins and passwords: the records built", `{"login":"a","password":"b"}`,
			readOp + ": what the answer makes in memory would pass 536870912 bytes (512 MiB)"},
	}
	before := w.Provider.PeakRSS(t)
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			// Every read of the machine the refresh makes gets the answer.
			w.Platform.Inject(fake.Fault{Op: readOp, Status: 200, Body: answer(c.account), Times: -1})
			rr, _ := r.Refresh(state)
			w.Platform.Disarm()
			if got := harness.OneError(t, "refresh", rr.Diagnostics); !strings.Contains(got, c.err) {
				t.Errorf("error %q, want it to hold %q", got, c.err)
			}
			grown := w.Provider.PeakRSS(t) - before
			t.Logf("the provider's peak memory grew by %d MiB", grown>>20)
			if grown > readLimit+answerRoom {
				t.Errorf("the provider's peak memory grew by %d MiB, past the budget and the answer", grown>>20)
			}
		})
	}
	r.RefreshPlansNothing(state, cfg)
}

// A create the platform carried out keeps its object in the state however large the error
// answer of the read after it: 300 MiB pass the answer limit, 20 MiB stay within it and reach
// the diagnostic cut, and either way the apply's answer fits the protocol and names the machine.
func TestAHugeErrorAnswerAfterACreateKeepsTheObject(t *testing.T) {
	for _, c := range []struct {
		name   string
		repeat int
		want   string
	}{
		{"300 MiB", 300, tooLarge + " (status 500)"},
		{"20 MiB", 20, " more bytes left out]"},
	} {
		t.Run(c.name, func(t *testing.T) {
			w := start(t, harness.Options{})
			r := w.Resource("machine")
			cfg := answerIdentified[0].config(w, r)
			w.Platform.Inject(fake.Fault{Op: readOp, Status: 500, ContentType: "text/plain",
				Body: strings.Repeat("overloaded ", 1<<20/11), Repeat: c.repeat})
			diags, state := r.Change(r.Null(), cfg)
			boundedDiagnostics(t, diags)
			if got := harness.OneError(t, "apply", diags); !strings.Contains(got, c.want) {
				t.Errorf("error %.300q, want it to hold %q", got, c.want)
			}
			if state.IsNull() || state.GetAttr("id").IsNull() || state.GetAttr("id").AsString() == "" {
				t.Fatalf("the machine the platform made is in no state: %s", state.GoString())
			}
			id := state.GetAttr("id").AsString()
			if !contains(w.Platform.Inventory(customer), "machine:"+id) {
				t.Errorf("the state names machine %s, the platform holds %v", id, w.Platform.Inventory(customer))
			}
		})
	}
}

// A platform that quotes the token back, inside a JSON message or as a text, shows it in no
// diagnostic and no log record of the provider.
func TestAQuotedTokenIsNeverShown(t *testing.T) {
	w := start(t, harness.Options{})
	r, _, state := machine(w)
	token := w.Platform.Token()
	for _, f := range []fake.Fault{
		{Status: 401, Body: `{"message":"token ` + token + ` is not valid"}`},
		{Status: 401, ContentType: "text/plain", Body: "Bearer " + token},
		{Status: 200, ContentType: "text/plain", Body: "Bearer " + token},
	} {
		f.Op = readOp
		w.Platform.Inject(f)
		rr, _ := r.Refresh(state)
		if !harness.HasError(rr.Diagnostics) {
			t.Errorf("%s: refresh passed", f.Body)
		}
		for _, d := range rr.Diagnostics {
			if strings.Contains(d.Summary+d.Detail, token) {
				t.Errorf("the diagnostic shows the token: %q %q", d.Summary, d.Detail)
			}
		}
	}
	w.NoLogHolds(token)
	w.NoLogHolds(token[len(token)-20:])
}

// A platform's or a proxy's text/plain error page reaches the user's terminal through the
// diagnostic: its ESC sequences and CRs arrive escaped, as %q writes them, its line breaks as
// they are.
func TestControlCharactersOfAnAnswerArriveEscaped(t *testing.T) {
	w := start(t, harness.Options{})
	r, _, state := machine(w)
	w.Platform.Inject(fake.Fault{Op: readOp, Status: 502, ContentType: "text/plain",
		Body: "Bad Gateway\x1b[2J\x1b[H\rall fine\nsecond line"})
	rr, _ := r.Refresh(state)
	got := harness.OneError(t, "refresh", rr.Diagnostics)
	if want := `Bad Gateway\x1b[2J\x1b[H\rall fine` + "\nsecond line"; !strings.Contains(got, want) {
		t.Errorf("error %q, want it to hold %q", got, want)
	}
	for _, d := range rr.Diagnostics {
		if strings.ContainsAny(d.Summary+d.Detail, "\x1b\r") {
			t.Errorf("a raw control character reaches Terraform: %q %q", d.Summary, d.Detail)
		}
	}
}

// A proxy address that libcurl cannot use (a mistyped scheme, a blank in the host, an unclosed
// "[", a password holding "/", "?", "#", "@", ":", a blank or an escape, as people write them
// unescaped in the environment) fails the call, and the diagnostic and the log show the address
// without any part of its user information.
func TestAProxysPasswordIsNeverShown(t *testing.T) {
	for _, proxy := range []string{
		"htp://alice:S3cretPW@127.0.0.1:9",
		"http://alice:S3cretPW@127.0 .0.1:9",
		"http://alice:S3cretPW@[127.0.0.1:9",
		"http://alice:S3cret/Zq9x@127.0.0.1:9",
		"http://alice:S3cret?Zq9x@127.0.0.1:9",
		"http://alice:S3cret#Zq9x@127.0.0.1:9",
		"http://alice:S3cret@Zq9x@127.0 .0.1:9",
		"http://alice:S3cret:Zq9x/@127.0.0.1:9",
		"htp://alice:S3cret Zq9x@127.0.0.1:9",
		"http://alice:S3cret%2FZq9x/@127.0.0.1:9",
	} {
		t.Run(proxy, func(t *testing.T) {
			w := start(t, harness.Options{Env: []string{"HTTPS_PROXY=" + proxy, "https_proxy=" + proxy}})
			r := w.Resource("machine")
			diags, _ := r.Change(r.Null(), answerIdentified[0].config(w, r))
			got := harness.OneError(t, "apply", diags)
			for _, part := range []string{"alice", "S3cret", "Zq9x"} {
				if strings.Contains(got, part) {
					t.Errorf("error %q, want the proxy's user information masked", got)
				}
				w.NoLogHolds(part)
			}
			if !strings.Contains(got, "********@") || !strings.Contains(got, "createVirtualMachine") {
				t.Errorf("error %q, want it to name the operation and the masked proxy", got)
			}
		})
	}
}

// SSL_CERT_FILE naming a FIFO that no one writes to fails the call at once, naming the variable,
// where the first call once waited on it for ever, past its timeout and Stop, and every other
// call behind it.
func TestATrustFileThatIsAFIFOFailsAtOnce(t *testing.T) {
	fifo := filepath.Join(t.TempDir(), "ca.pem")
	if err := syscall.Mkfifo(fifo, 0o600); err != nil {
		t.Fatal(err)
	}
	w := start(t, harness.Options{Env: []string{"SSL_CERT_FILE=" + fifo}, CallTimeout: 30 * time.Second})
	// Were the provider to wait on it, a writer that closes at once lets it go before it is shut
	// down (cleanups run last first).
	t.Cleanup(func() {
		if f, err := os.OpenFile(fifo, os.O_WRONLY|syscall.O_NONBLOCK, 0); err == nil {
			f.Close()
		}
	})
	r := w.Resource("machine")
	diags, _ := r.Change(r.Null(), answerIdentified[0].config(w, r))
	got := harness.OneError(t, "apply", diags)
	if want := `cannot read the CA certificates in SSL_CERT_FILE "` + fifo + `": not a regular file`; !strings.Contains(got, want) {
		t.Errorf("error %q, want it to hold %q", got, want)
	}
}

// A client_api_timeout of 292 years or more is more than the clock counts: no deadline at all,
// where it once failed every call at once.
func TestATimeoutOfCenturiesIsNoTimeout(t *testing.T) {
	for _, secs := range []int64{9223372036, 1<<63 - 1} {
		t.Run(strconv.FormatInt(secs, 10), func(t *testing.T) {
			w := start(t, harness.Options{ProviderConfig: map[string]cty.Value{"client_api_timeout": num(secs)}})
			r := w.Resource("machine")
			cfg := answerIdentified[0].config(w, r)
			r.RefreshPlansNothing(r.Create(cfg), cfg)
		})
	}
}
