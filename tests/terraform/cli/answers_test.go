//go:build terraformcli

package cli

import (
	"strings"
	"testing"

	"e2e/fake"
)

// The read after a machine create answers 500 with 300 MiB of text: the apply fails, yet its
// answer fits the protocol, so the state keeps the machine the platform made (tainted, as its
// later steps never ran), and a destroy removes it.
func TestAHugeErrorAnswerAfterACreateKeepsTheMachine(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "interrupt", vars, "")
	p.Inject(fake.Fault{Op: "getVirtualMachineInfo", Status: 500, ContentType: "text/plain",
		Body: strings.Repeat("overloaded ", 1<<20/11), Repeat: 300})
	r := w.Terraform(1, "apply", "-auto-approve")
	if want := "the answer is larger than 33554432 bytes (32 MiB) once inflated (status 500)"; !strings.Contains(r.Stdout+r.Stderr, want) {
		t.Errorf("want the error %q in %s", want, r)
	}
	keepsTheMachineTainted(t, w)
	w.Terraform(0, "destroy", "-auto-approve")
	NothingLeft(t, p)
}

// A platform that quotes the token back in its error answers: neither the plan's output nor
// Terraform's trace log, which holds the provider's debug dump, shows it (every command's
// output and log are searched for the tokens as it ends).
func TestAQuotedTokenIsNeverPrinted(t *testing.T) {
	t.Parallel()
	p, vars := platform(t)
	w := newWorkdir(t, p, "interrupt", vars, "")
	w.env = append(w.env, "SWAGGER_DEBUG=1")
	w.Terraform(0, "apply", "-auto-approve")
	tok := p.Token()
	for _, f := range []fake.Fault{
		{Status: 401, Body: `{"message":"token ` + tok + ` is not valid"}`},
		{Status: 401, ContentType: "text/plain", Body: "Bearer " + tok},
	} {
		f.Op = "getVirtualMachineInfo"
		p.Inject(f)
		r := w.Terraform(1, "plan")
		if want := "unexpected response: 401 Unauthorized"; !strings.Contains(r.Stdout+r.Stderr, want) {
			t.Errorf("want the error %q in %s", want, r)
		}
	}
	w.Terraform(0, "destroy", "-auto-approve")
	NothingLeft(t, p)
}
