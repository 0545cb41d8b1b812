// Package cli runs the Terraform CLI itself over configurations kept in testdata/, against the
// provider binary of DRELM_BUILD_DIR and the fake platform.
//
// Its tests carry the build tag terraformcli, so the run of every end-to-end package
// (tests/terraform/run.sh) passes over them; tests/terraform/cli/run.sh BUILD_DIR runs them,
// with the terraform found on PATH or the one TERRAFORM names.
package cli
