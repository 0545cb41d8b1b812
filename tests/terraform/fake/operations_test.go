package fake_test

import (
	"testing"

	"e2e/fake"
	"e2e/harness"
)

// The fake serves every operation the provider's code calls, so that a new call is answered as
// the platform answers it rather than as an unknown path; the list comes from the provider's
// build, not from a copy.
func TestServesEveryOperationTheProviderCalls(t *testing.T) {
	served := map[string]bool{}
	for _, op := range fake.Operations() {
		served[op] = true
	}
	calls := harness.ProviderTypes(t).Operations
	if len(calls) == 0 {
		t.Fatal("the provider names no operation it calls")
	}
	for _, op := range calls {
		if !served[op] {
			t.Errorf("the fake platform does not serve %s, which the provider calls: add it to the "+
				"operation table in tests/terraform/fake/routes.go, with its handler and the objects it "+
				"keeps beside those of its area (tests/terraform/fake/<area>.go)", op)
		}
	}
}
