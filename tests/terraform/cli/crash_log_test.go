//go:build terraformcli

package cli

import (
	"bytes"
	"context"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"testing"
	"time"
)

// Terraform keeps its whole log, the provider's records at every level among it, in the file
// TF_TEMP_LOG_PATH names, whatever TF_LOG says: the parent of a run reads it when something
// crashed. With TF_LOG unset or terse, the provider's records still belong in that file.
func TestTheTemporaryLogHoldsTheProvidersRecords(t *testing.T) {
	t.Parallel()
	for _, c := range []struct {
		name string
		env  []string
	}{
		{"TF_LOG unset", nil},
		{"TF_LOG=error", []string{"TF_LOG=error"}},
		{"TF_LOG_PROVIDER=off", []string{"TF_LOG_PROVIDER=off"}},
	} {
		t.Run(c.name, func(t *testing.T) {
			t.Parallel()
			p, vars := platform(t)
			p.IssueToken(time.Now().Add(time.Hour))
			w := newWorkdir(t, p, "debug_dump", vars, "")
			tmpLog := filepath.Join(t.TempDir(), "temp.log")
			// Terraform appends to the file and does not create it: the parent of the run does.
			if err := os.WriteFile(tmpLog, nil, 0o600); err != nil {
				t.Fatal(err)
			}
			ctx, cancel := context.WithTimeout(context.Background(), cmdBudget)
			defer cancel()
			cmd := exec.CommandContext(ctx, terraformBin, "plan", "-no-color", "-detailed-exitcode")
			cmd.Dir = w.Dir
			cmd.Env = append(append(append([]string{}, w.env...), "TF_TEMP_LOG_PATH="+tmpLog), c.env...)
			var out bytes.Buffer
			cmd.Stdout, cmd.Stderr = &out, &out
			if err := cmd.Run(); err != nil {
				if ee, ok := err.(*exec.ExitError); !ok || ee.ExitCode() != 0 {
					t.Fatalf("terraform plan: %v\n%s", err, out.String())
				}
			}
			b, err := os.ReadFile(tmpLog)
			if err != nil {
				t.Fatal(err)
			}
			log := string(b)
			// Terraform's own TRACE lines say the file was taken as a sink at all.
			if !strings.Contains(log, "[TRACE] Plan is complete") {
				t.Fatalf("Terraform took no temporary log sink:\n%s", tail(log, 2000))
			}
			if !strings.Contains(log, "providerConfigure: client_jwt=<redacted") {
				t.Errorf("the temporary log holds no record of the provider's configuration:\n%s", tail(log, 3000))
			}
		})
	}
}
