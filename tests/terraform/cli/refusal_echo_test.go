//go:build terraformcli

package cli

import (
	"encoding/json"
	"os"
	"strings"
	"testing"

	"e2e/fake"
)

// The platform refuses the create of a machine whose user data holds a root password and says
// what it refused, the user data among it. The apply fails, and neither its diagnostic, nor
// Terraform's log at TRACE, nor the debug dump in that log holds any part of the user data.
func TestARefusalEchoingSecretUserDataShowsNoneOfIt(t *testing.T) {
	t.Parallel()
	const password = "S3cr3t-Hunter2-Zq9"
	userdata := "#cloud-config\nchpasswd:\n  list: |\n    root:" + password + "\n  expire: False\n"
	quoted, _ := json.Marshal(userdata)
	p, vars := platform(t)
	vars["cloudspace_id"] = p.SeedCloudspace(t, location, "main", vars["network_id"].(int64))
	vars["userdata"] = userdata
	w := newWorkdir(t, p, "secret_userdata", vars, "")
	w.env = append(w.env, "SWAGGER_DEBUG=1")
	p.Inject(fake.Fault{Op: "createVirtualMachine", Status: 400,
		Body: `{"message":"invalid user data","user_data":` + string(quoted) + `}`})
	r := w.Terraform(1, "apply", "-auto-approve")
	b, err := os.ReadFile(r.LogPath)
	if err != nil {
		t.Fatal(err)
	}
	log := string(b)
	dumped := false
	for _, rec := range dumpRecords(log) {
		dumped = dumped || strings.Contains(rec, "400 Bad Request")
	}
	if !dumped {
		t.Errorf("the debug dump holds no record of the refusal")
	}
	for where, text := range map[string]string{"the diagnostic": r.Stdout + r.Stderr, "the TRACE log": log} {
		for _, part := range []string{password, "chpasswd", "cloud-config"} {
			if strings.Contains(text, part) {
				t.Errorf("%s holds %q of the user data:\n%s", where, part, around(text, part))
			}
		}
	}
}
