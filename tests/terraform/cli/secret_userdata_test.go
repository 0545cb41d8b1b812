//go:build terraformcli

package cli

import (
	"os"
	"strings"
	"testing"
	"time"

	"e2e/fake"
)

// A root password in cloud-init user data, from a variable marked sensitive. The platform
// makes the machine, but its answer comes too late, the connection is reset or the answer is
// cut off: the apply fails naming the create and the import command of the machine it made,
// and neither its diagnostic, nor Terraform's log at TRACE, nor the debug dump in that log
// holds any part of the user data.
func TestSecretUserDataStaysOutOfFailedCreates(t *testing.T) {
	const password = "S3cr3t-Hunter2-Zq9"
	userdata := "#cloud-config\nchpasswd:\n  list: |\n    root:" + password + "\n  expire: False\n"
	for _, c := range []struct {
		name  string
		fault fake.Fault
	}{
		{"a late answer", fake.Fault{Op: "createVirtualMachine", Delay: 5 * time.Second, TakeEffect: true}},
		{"a reset connection", fake.Fault{Op: "createVirtualMachine", Drop: true, TakeEffect: true}},
		{"a lost answer", fake.Fault{Op: "createVirtualMachine", Cut: true}},
	} {
		c := c
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			p, vars := platform(t)
			vars["cloudspace_id"] = p.SeedCloudspace(t, location, "main", vars["network_id"].(int64))
			vars["userdata"] = userdata
			w := newWorkdir(t, p, "secret_userdata", vars, "")
			w.env = append(w.env, "SWAGGER_DEBUG=1")
			p.Inject(c.fault)
			r := w.Terraform(1, "apply", "-auto-approve")
			if n := len(p.Calls("createVirtualMachine")); n != 1 {
				t.Fatalf("%d machine creates, want 1", n)
			}
			b, err := os.ReadFile(r.LogPath)
			if err != nil {
				t.Fatal(err)
			}
			log := string(b)
			for where, text := range map[string]string{"the diagnostic": r.Stdout + r.Stderr,
				"the TRACE log": log} {
				for _, part := range []string{password, "chpasswd", "cloud-config"} {
					if strings.Contains(text, part) {
						t.Errorf("%s holds %q of the user data:\n%s", where, part, around(text, part))
					}
				}
			}
			dumped := false
			for _, rec := range dumpRecords(log) {
				dumped = dumped || strings.Contains(rec, "POST ") && strings.Contains(rec, "/vms")
			}
			if !dumped {
				t.Errorf("the debug dump holds no record of the create")
			}
			words := strings.Join(strings.Fields(strings.ReplaceAll(r.Stdout+r.Stderr, "│", " ")), " ")
			if !strings.Contains(words, "/vms") {
				t.Errorf("the diagnostic does not name the create's path: %s", words)
			}
			if !strings.Contains(words, "terraform import '"+rpfx+"machine.<name>'") {
				t.Errorf("the diagnostic gives no import command for the machine made: %s", words)
			}
		})
	}
}

// around is the text near the first occurrence of part, for a failure's message.
func around(text, part string) string {
	i := strings.Index(text, part)
	from, to := i-300, i+len(part)+100
	if from < 0 {
		from = 0
	}
	if to > len(text) {
		to = len(text)
	}
	return text[from:to]
}
