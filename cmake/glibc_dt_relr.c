/* Links the binary to glibc's GLIBC_ABI_DT_RELR version, which a glibc that cannot read packed
   relative relocations lacks: such a system refuses to load the binary with a clear message
   instead of running it with its pointers unrelocated. */
__asm__(".symver drelm_glibc_abi_dt_relr, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern char drelm_glibc_abi_dt_relr;
/* Nothing refers to it: kept from the linker's unreferenced-section removal. */
__attribute__((used, retain)) char* const drelm_glibc_abi_dt_relr_ref = &drelm_glibc_abi_dt_relr;
