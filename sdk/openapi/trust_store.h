#pragma once
// The transport's trust, read from the files the environment names (or libcurl's built-in ones)
// within bounds of size and count, so that no file can hold a request past its deadline: a
// FIFO, a device or a huge file fails at once, naming the variable. Internal to the transport;
// not on Windows, where libcurl verifies against the system's store.
#include <openssl/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "sdk/core/context.h"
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

// The store of every client that shares it: the certificates of the file and of the folders (a
// list as OpenSSL takes it, ":"-separated), read at the first call that needs them, within that
// call's bound, in time linear in what they hold; a certificate held twice is kept once. A
// folder the environment names is read whole, each file named as OpenSSL's lookup names them
// ("<hash>.<n>"); one of them that cannot be read or does not parse (a folder, a bundle update
// half-written) is passed over with a warning naming it, as OpenSSL's lookup passes it over.
// One named by nobody (libcurl's built-in) is looked into by OpenSSL as a chain needs it. A
// certificate file that cannot be read fails that call and every later one, naming the variable
// and the path; a call whose context ends first fails with the context's error, adds nothing to
// the store and leaves the rest of the read to the next call, which goes on in the certificate
// file from where it stopped if that is still the same file, and reads the folders again. Safe for
// concurrent use; a call that comes while another reads waits for that read. The end of the read
// says, in a debug line, what the store holds.
class SharedTrust {
 public:
  // The file and folders to read (empty paths: none), asked for at the read.
  using Sources = std::function<std::pair<TrustSource, TrustSource>()>;

  SharedTrust();
  ~SharedTrust();
  SharedTrust(const SharedTrust&) = delete;
  SharedTrust& operator=(const SharedTrust&) = delete;

  // The store, null when there are no files at all (libcurl then does as it would).
  core::Result<X509_STORE*> get(const core::Context& ctx, const Sources& sources);
  // The store once read, else null.
  X509_STORE* store() const { return store_.load(std::memory_order_acquire); }

  struct Fill;

 private:
  std::mutex mu_;  // held during the read; guards failure_ until read_ is set, then it is fixed
  std::atomic<bool> read_{false};  // set once under mu_, after failure_ and store_
  std::optional<core::Error> failure_;
  std::atomic<X509_STORE*> store_{nullptr};  // written once under mu_
  std::unique_ptr<Fill> fill_;               // guarded by mu_: a read under way
};

}  // namespace sdk::openapi
