//go:build terraformcli

package cli

import "regexp"

// tolerated is every finding Terraform may log for this provider, each with why it is harmless.
// Any other fails the command that logged it.
var tolerated = []toleratedFinding{
	{"invalid plan", "machine", regexp.MustCompile(`^\.act_as_default_gateway: planned value cty\.False for a non-computed attribute$`),
		"the attribute's default (false), which a legacy-SDK plan fills in for an optional attribute the configuration leaves out"},
	{"invalid plan", "cloudspace", regexp.MustCompile(`^\.resource_limits: block count in plan \(1\) disagrees with count in config \(0\)$`),
		"an optional computed block the configuration leaves out: the plan keeps the quotas the platform reported"},
	{"unexpected new value", "cloudspace", regexp.MustCompile(`^\.resource_limits: block count changed from 0 to 1$`),
		"the same block at creation: the quotas the platform chose are stored"},
	{"unexpected new value", "cloudspace", regexp.MustCompile(`^\.resource_limits\[0\]\.memory_quota: was cty\.NumberFloatVal\([0-9.]+\), but now cty\.NumberIntVal\([0-9]+\)$`),
		"a memory quota with a fraction is sent without it at creation (as documented), and the state keeps what the platform holds"},
}
