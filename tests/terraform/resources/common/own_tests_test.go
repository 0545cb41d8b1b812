package common

import (
	"go/ast"
	"go/parser"
	"go/token"
	"os"
	"path/filepath"
	"sort"
	"strconv"
	"testing"

	"e2e/harness"
)

// ownTest is the test of a type's own plan, apply, refresh, import and destroy: a test function
// of a file of one of the group packages beside this one.
type ownTest struct {
	file string // under tests/terraform/resources
	test string
}

// Each type's own lifecycle test. The group files drive other types too, as what a type needs
// (a machine under a disk, a cloudspace under a port forward), so a type named somewhere in
// them says nothing of whether its own test is there.
var ownTests = map[string]ownTest{
	"machine":               {"machines/machine_test.go", "TestMachineLifecycle"},
	"disk":                  {"machines/disk_test.go", "TestDiskLifecycle"},
	"cloudspace":            {"cloudspaces/cloudspace_test.go", "TestCloudspaceLifecycle"},
	"port_forwarding":       {"cloudspaces/forwarding_test.go", "TestPortForwardingLifecycle"},
	"connected_cloudspaces": {"cloudspaces/connection_test.go", "TestConnectedCloudspacesLifecycle"},
	"antiaffinity":          {"cloudspaces/antiaffinity_test.go", "TestAntiAffinityGroupLifecycle"},
	"machine_antiaffinity":  {"cloudspaces/antiaffinity_test.go", "TestMachineAntiAffinityLifecycle"},
	"objectspace":           {"objectspaces_dns/objectspace_test.go", "TestObjectspaceLifecycle"},
	"objectspace_bucket":    {"objectspaces_dns/bucket_test.go", "TestBucketLifecycle"},
	"dns_record":            {"objectspaces_dns/dns_record_test.go", "TestDNSRecordLifecycle"},
}

const ownTestsFile = "tests/terraform/resources/common/own_tests_test.go"

// The cases here cover what the types share; each type also has a lifecycle test of its own in
// one of the group packages, which drives it by name: read as Go, so that a name in a comment
// or a test left out of the build counts for nothing.
func TestEveryTypeHasTestsOfItsOwn(t *testing.T) {
	wd, err := os.Getwd()
	if err != nil {
		t.Fatal(err)
	}
	here, err := filepath.EvalSymlinks(wd)
	if err != nil {
		t.Fatal(err)
	}
	resources := filepath.Dir(here)
	defined := harness.ProviderTypes(t).Resources
	var types []string
	for ty := range defined {
		types = append(types, ty)
	}
	sort.Strings(types)
	for _, ty := range types {
		own, ok := ownTests[ty]
		if !ok {
			t.Errorf("no test of %s's own: add its lifecycle test to tests/terraform/resources/<group>/ and name it in ownTests in %s", ty, ownTestsFile)
			continue
		}
		if problem := drivesType(filepath.Join(resources, own.file), own.test, ty); problem != "" {
			t.Errorf("tests/terraform/resources/%s: %s", own.file, problem)
		}
	}
	for ty := range ownTests {
		if _, ok := defined[ty]; !ok {
			t.Errorf("ownTests in %s names %s, which the provider does not define", ownTestsFile, ty)
		}
	}
}

// drivesType says what keeps function test of file from being a test that drives resource type
// ty, or "" when nothing does: it is a test function of the file, and its body calls
// Resource(ty), or uses a field of its package's that is set from Resource(ty) (the machine
// tests' session holds its types' resources).
func drivesType(file, test, ty string) string {
	if _, err := os.Stat(file); err != nil {
		return "no such file, which holds " + test + ", the lifecycle test of " + ty
	}
	fset := token.NewFileSet()
	pkgs, err := parser.ParseDir(fset, filepath.Dir(file), nil, parser.SkipObjectResolution)
	if err != nil {
		return err.Error()
	}
	var fn *ast.FuncDecl
	fields := map[string]bool{} // the package's fields set from Resource(ty)
	for _, pkg := range pkgs {
		for name, f := range pkg.Files {
			for _, d := range f.Decls {
				if d, ok := d.(*ast.FuncDecl); ok && d.Recv == nil && d.Name.Name == test && name == file {
					fn = d
				}
			}
			ast.Inspect(f, func(n ast.Node) bool {
				a, ok := n.(*ast.AssignStmt)
				if !ok || len(a.Lhs) != len(a.Rhs) {
					return true
				}
				for i, rhs := range a.Rhs {
					if sel, ok := a.Lhs[i].(*ast.SelectorExpr); ok && isResourceCall(rhs, ty) {
						fields[sel.Sel.Name] = true
					}
				}
				return true
			})
		}
	}
	if fn == nil {
		return "no test function " + test + ", the lifecycle test of " + ty + " (ownTests in " + ownTestsFile + ")"
	}
	if !isTestFunc(fn) {
		return test + " is not a test function: it must take only a *testing.T"
	}
	drives := false
	ast.Inspect(fn.Body, func(n ast.Node) bool {
		switch n := n.(type) {
		case *ast.CallExpr:
			drives = drives || isResourceCall(n, ty)
		case *ast.SelectorExpr:
			drives = drives || fields[n.Sel.Name]
		}
		return !drives
	})
	if !drives {
		return test + " does not drive " + ty + ": it calls no Resource(\"" + ty + "\")"
	}
	return ""
}

func isResourceCall(e ast.Expr, ty string) bool {
	call, ok := e.(*ast.CallExpr)
	if !ok || len(call.Args) != 1 {
		return false
	}
	sel, ok := call.Fun.(*ast.SelectorExpr)
	if !ok || sel.Sel.Name != "Resource" {
		return false
	}
	lit, ok := call.Args[0].(*ast.BasicLit)
	if !ok || lit.Kind != token.STRING {
		return false
	}
	s, err := strconv.Unquote(lit.Value)
	return err == nil && s == ty
}

func isTestFunc(fn *ast.FuncDecl) bool {
	params := fn.Type.Params.List
	if fn.Type.Results != nil || len(params) != 1 || len(params[0].Names) > 1 {
		return false
	}
	star, ok := params[0].Type.(*ast.StarExpr)
	if !ok {
		return false
	}
	sel, ok := star.X.(*ast.SelectorExpr)
	return ok && sel.Sel.Name == "T"
}
