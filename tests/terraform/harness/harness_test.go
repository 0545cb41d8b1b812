package harness

import (
	"testing"

	hclog "github.com/hashicorp/go-hclog"
)

// The plugin client's own warning that it had to kill the plugin is seen, in the form go-plugin's
// logger writes it; a provider's line passed on through the client's logger is not.
func TestClientLogSeesTheKillWarning(t *testing.T) {
	var l clientLog
	logger := hclog.New(&hclog.LoggerOptions{Output: &l, Level: hclog.Warn, JSONFormat: true})
	logger.Named(ProviderBinaryName).Warn(notExited)
	logger.Warn("error closing client during Kill", "err", "closed")
	if l.has(notExited) {
		t.Fatalf("a provider's line counted as the client's warning: %q", l.messages)
	}
	logger.Warn(notExited)
	if !l.has(notExited) {
		t.Fatalf("the client's warning was not seen: %q", l.messages)
	}
}
