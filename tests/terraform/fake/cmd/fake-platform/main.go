// Command fake-platform runs the fake platform of the end-to-end tests as a program of its own,
// for a Terraform configuration to be tried against without an account: the proxy and the
// HTTPS platform behind it, seeded with a location, its images and its external networks. It
// serves until it is interrupted (Ctrl-C, SIGTERM); everything made in it is gone then.
//
// The environment takes only this provider to the proxy, so that a configuration may use
// providers of a registry beside it: Terraform and those providers, written in Go, read NO_PROXY
// before no_proxy and are told to reach every host directly, the registry included; the
// provider's libcurl reads no_proxy before NO_PROXY and is told to send all but loopback through
// the proxy. The host of every CONNECT the proxy is asked for goes to standard error.
//
//	fake-platform               the environment to use, with a word on each setting
//	fake-platform --print-env   only the shell lines, then standard output is closed:
//	                            fake-platform --print-env >env.sh & ... . ./env.sh
package main

import (
	"context"
	"errors"
	"flag"
	"fmt"
	"io"
	"os"
	"os/signal"
	"strings"
	"sync"
	"syscall"

	"e2e/fake"
)

func main() {
	ctx, stop := signal.NotifyContext(context.Background(), os.Interrupt, syscall.SIGTERM)
	defer stop()
	err := run(ctx, os.Args[1:], os.Stdout, os.Stderr)
	switch {
	case errors.Is(err, flag.ErrHelp):
	case errors.Is(err, errUsage):
		os.Exit(2)
	case err != nil:
		fmt.Fprintln(os.Stderr, "fake-platform:", err)
		os.Exit(1)
	}
}

var errUsage = errors.New("usage")

// What the platform holds from the start, and the variable names the examples give them.
const (
	location = "loc1"
	customer = fake.DefaultCustomer
)

var (
	images   = []fake.Image{{Name: "ubuntu-22.04", BootDiskSize: 10, OsType: "Linux"}, {Name: "debian-12", BootDiskSize: 8, OsType: "Linux"}}
	networks = []fake.ExternalNetwork{{Name: "public", Public: true}, {Name: "internet-2", Public: true}}
)

// run serves the platform until ctx ends. With printEnv, stdout is closed once the environment
// is written to it, so a reader waiting for its end knows the platform is ready.
func run(ctx context.Context, args []string, stdout io.Writer, stderr io.Writer) error {
	fs := flag.NewFlagSet("fake-platform", flag.ContinueOnError)
	fs.SetOutput(stderr)
	printEnv := fs.Bool("print-env", false, "write only the environment's shell lines on standard output, then close it")
	dir := fs.String("dir", "", "folder for the CA's certificate (default: a temporary folder, removed at exit)")
	fs.Usage = func() {
		fmt.Fprintln(stderr, "usage: fake-platform [--print-env] [--dir DIR]")
		fs.PrintDefaults()
	}
	if err := fs.Parse(args); err != nil {
		if errors.Is(err, flag.ErrHelp) {
			return err
		}
		return errUsage
	}
	if fs.NArg() > 0 {
		fmt.Fprintf(stderr, "fake-platform: unexpected argument %q\n", fs.Arg(0))
		fs.Usage()
		return errUsage
	}
	caDir := *dir
	if caDir == "" {
		tmp, err := os.MkdirTemp("", "fake-platform-")
		if err != nil {
			return err
		}
		defer os.RemoveAll(tmp)
		caDir = tmp
	} else if err := os.MkdirAll(caDir, 0o700); err != nil {
		return err
	}
	var stderrMu sync.Mutex
	p, err := fake.New(fake.Options{Dir: caDir, NoCallLog: true, OnConnect: func(target string) {
		stderrMu.Lock()
		defer stderrMu.Unlock()
		fmt.Fprintf(stderr, "fake-platform: CONNECT %s\n", target)
	}})
	if err != nil {
		return err
	}
	defer p.Close()

	env := seed(p)
	if *printEnv {
		err = writeEnv(stdout, env)
		if c, ok := stdout.(io.Closer); ok {
			if cerr := c.Close(); err == nil {
				err = cerr
			}
		}
	} else {
		err = describe(stdout, env)
	}
	if err != nil {
		return fmt.Errorf("write the environment: %w", err)
	}
	stderrMu.Lock()
	fmt.Fprintf(stderr, "fake-platform: serving behind the proxy %s (pid %d); Ctrl-C stops it\n", p.ProxyURL, os.Getpid())
	stderrMu.Unlock()
	<-ctx.Done()
	return nil
}

// setting is one variable of the environment, with what it is for.
type setting struct{ name, value, about string }

// seed adds the location, its images and networks, and returns the environment that reaches
// them: the route in (proxy, CA, refresh endpoint) and, as Terraform variables, the values a
// configuration needs.
func seed(p *fake.Platform) []setting {
	p.AddLocation(fake.Location{Name: location, Prices: fake.Prices{Mu: 0.01, Vcu: 0.02, Su: 0.0001}})
	var imageIDs, networkIDs []int64
	for _, im := range images {
		imageIDs = append(imageIDs, p.AddImage(location, im))
	}
	for _, n := range networks {
		networkIDs = append(networkIDs, p.AddExternalNetwork(location, n))
	}
	var env []setting
	for _, kv := range p.Env() {
		name, value, _ := strings.Cut(kv, "=")
		about := map[string]string{
			"HTTPS_PROXY":     "the fake's proxy, which this provider's requests go through",
			"https_proxy":     "",
			"SSL_CERT_FILE":   "the CA that signs the certificates the proxy shows",
			"JWT_REFRESH_URL": "the token-refresh endpoint, on the fake as well",
		}[name]
		env = append(env, setting{name, value, about})
	}
	return append(env,
		setting{"NO_PROXY", "*", "Terraform and registry providers (Go reads NO_PROXY first) reach every host directly"},
		setting{"no_proxy", "localhost,127.0.0.1", "this provider (libcurl reads no_proxy first) takes the proxy to all but loopback"},
		setting{"TF_VAR_drelm_jwt", p.Token(), "the token for client_jwt (valid 30 days, renewable)"},
		setting{"TF_VAR_customer_id", customer, "the customer every object belongs to"},
		setting{"TF_VAR_location", location, "the location"},
		setting{"TF_VAR_image_id", fmt.Sprint(imageIDs[0]), fmt.Sprintf("image %q (%q is %d)", images[0].Name, images[1].Name, imageIDs[1])},
		setting{"TF_VAR_external_network_id", fmt.Sprint(networkIDs[0]), fmt.Sprintf("external network %q (%q is %d)", networks[0].Name, networks[1].Name, networkIDs[1])},
	)
}

func writeEnv(w io.Writer, env []setting) error {
	var b strings.Builder
	for _, s := range env {
		fmt.Fprintf(&b, "export %s=%s\n", s.name, shellQuote(s.value))
	}
	_, err := io.WriteString(w, b.String())
	return err
}

func describe(w io.Writer, env []setting) error {
	var b strings.Builder
	b.WriteString("# The fake platform is up. In the shell that runs terraform, set:\n")
	for _, s := range env {
		if s.about != "" {
			fmt.Fprintf(&b, "#   %s: %s\n", s.name, s.about)
		}
	}
	if err := writeEnv(&b, env); err != nil {
		return err
	}
	b.WriteString("# A configuration takes those of the variables it declares (examples/demo/main.tf: drelm_jwt,\n" +
		"# customer_id and location); Terraform passes over the others. With these lines, terraform init\n" +
		"# fetches registry providers beside this one directly; each host the proxy is asked for is\n" +
		"# named on standard error (\"fake-platform: CONNECT host:443\"). Setting NO_PROXY or no_proxy\n# again in the shell undoes this.\n" +
		"# Ctrl-C here stops the platform.\n")
	_, err := io.WriteString(w, b.String())
	return err
}

// shellQuote quotes a value for a POSIX shell: single quotes, each one inside closed and
// escaped, so a folder with spaces or quotes in its name survives.
func shellQuote(s string) string {
	if s != "" && strings.Trim(s, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:@") == "" {
		return s
	}
	return "'" + strings.ReplaceAll(s, "'", `'\''`) + "'"
}
