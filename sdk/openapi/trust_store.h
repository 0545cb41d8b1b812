#pragma once
// The transport's trust, read from the files the environment names (or libcurl's built-in ones)
// within bounds of size and count, so that no file can hold a request past its deadline: a
// FIFO, a device or a huge file fails at once, naming the variable. Internal to the transport;
// not on Windows, where libcurl verifies against the system's store.
#include <openssl/types.h>

#include <cstddef>
#include <string>

#include "sdk/core/result.h"

namespace sdk::openapi {

// What the certificate file, each file of the certificate folders and all of those together may
// hold. A CA bundle is some 200 KiB.
inline constexpr size_t kMaxTrustBytes = size_t{16} << 20;
// Entries the certificate folders may hold together (Debian's holds some 400).
inline constexpr size_t kMaxTrustFolderEntries = 16384;

// A file or folder list and where it came from.
struct TrustSource {
  std::string path;
  const char* variable = nullptr;  // the environment variable that named it; null: built in
};

// The whole of a regular file of at most bound bytes. It is opened without blocking (a FIFO
// would wait on the open for a writer, and then on every read) and refused unless it is a
// regular file.
core::Result<std::string> readRegularFile(const std::string& path, size_t bound);

// A new store holding the certificates of the file and of the folders (a list as OpenSSL takes
// it, ":"-separated). A folder the environment names is read whole here, each file named as
// OpenSSL's lookup names them ("<hash>.<n>"); one named by nobody (libcurl's built-in) is
// looked into by OpenSSL as a chain needs it. The error names the variable and the path.
core::Result<X509_STORE*> newTrustStore(const TrustSource& file, const TrustSource& folders);

}  // namespace sdk::openapi
