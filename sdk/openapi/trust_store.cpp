#include "sdk/openapi/trust_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sdk/core/format.h"
#include "sdk/core/log.h"

namespace sdk::openapi {

namespace {

std::string systemError(int code) {
  return std::error_code(code, std::generic_category()).message();
}

struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

// "cannot read the CA certificates in SSL_CERT_FILE "/x": why".
core::Error trustError(const TrustSource& source, const std::string& path, std::string_view why) {
  std::string where = source.variable != nullptr
                          ? fmt::format("{} {}", source.variable, core::quote(path))
                          : core::quote(path);
  return core::Error(fmt::format("cannot read the CA certificates in {}: {}", where, why));
}

// The reason OpenSSL gave last, its queue emptied.
std::string takeOpenSSLReason() {
  unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  std::string out = reason != nullptr ? reason : "not a PEM file of certificates";
  ERR_clear_error();
  return out;
}

}  // namespace

namespace {
using ObjectPtr = std::unique_ptr<X509_OBJECT, decltype(&X509_OBJECT_free)>;

// What one text parsed so far and the store does not hold yet: added to the store only once the
// whole text parsed, so that a read cut short adds nothing of it.
struct Staged {
  std::vector<ObjectPtr> found;
  std::unordered_set<std::string> mine;  // the keys of found
  size_t offset = 0;                     // where the next PEM block starts
  size_t read = 0;                       // certificates and lists read, held twice or not
};

// Which file a text was read from: one that changed since is read from its start.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
}  // namespace

// What one store holds as it is filled. A read that its caller's end cuts short keeps only how
// far into the certificate file it came: the next read goes on from there if the file is the
// same, else from its start; the folders are read again whole. OpenSSL's own add looks for the
// object among those already held before it adds it, sorting them all anew after every add:
// quadratic in the certificates of a file (20,000 took 21 s). Here the digest of each object's DER
// tells one held already (not parsed again), the objects go onto the store's list as they come, and
// the list is sorted once.
struct SharedTrust::Fill {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store{X509_STORE_new(), &X509_STORE_free};
  std::unordered_set<std::string> seen;  // SHA-256 of the DER of every object held
  size_t parsed = 0;                     // objects decoded, over every read
  size_t fromFile = 0, fromFolders = 0;  // objects added, by where they came from
  // The certificate file: which one was read, how far, and whether to its end (its objects are
  // in the store then).
  std::optional<FileIdentity> fileId;
  Staged file;
  bool fileDone = false;
};

namespace {

using Fill = SharedTrust::Fill;

// How often, in PEM blocks, a read looks whether its caller's context has ended.
constexpr size_t kContextLookEvery = 64;

// Adds what staged holds to the store; added counts it.
core::Result<void> commit(Fill& fill, Staged& staged, size_t& added) {
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(fill.store.get());
  for (auto& object : staged.found) {
    if (sk_X509_OBJECT_push(objects, object.get()) == 0) return core::fail("out of memory");
    object.release();
    ++added;
  }
  fill.seen.merge(staged.mine);
  staged = Staged();
  return {};
}

// Parses the certificates (and revocation lists) of one PEM text, as X509_STORE_load_file reads
// a file's, into staged from where it stopped before: those that neither the store nor also
// (the texts parsed beside it, or null) hold. When ctx ends first staged says how far it came.
core::Result<void> parsePEM(Fill& fill, Staged& staged, const std::string& pem,
                            const std::unordered_set<std::string>* also, const core::Context& ctx) {
  const size_t rest = pem.size() - std::min(staged.offset, pem.size());
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data() + (pem.size() - rest), static_cast<int>(rest)), &BIO_free);
  if (!bio) return core::fail("out of memory");
  size_t blocks = 0;
  ERR_clear_error();
  while (true) {
    if (++blocks % kContextLookEvery == 0) {
      if (auto err = ctx.err()) {
        staged.offset = pem.size() - static_cast<size_t>(BIO_pending(bio.get()));
        return core::fail(*err);
      }
    }
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
      unsigned long code = ERR_peek_last_error();
      // No further block: the end of the text.
      if (ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE) {
        ERR_clear_error();
        break;
      }
      return core::fail(takeOpenSSLReason());
    }
    std::unique_ptr<char, void (*)(char*)> nameHeld(name, [](char* p) { OPENSSL_free(p); });
    std::unique_ptr<char, void (*)(char*)> headerHeld(header, [](char* p) { OPENSSL_free(p); });
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> dataHeld(
        data, [](unsigned char* p) { OPENSSL_free(p); });
    std::string_view type = name;
    bool cert = type == PEM_STRING_X509 || type == PEM_STRING_X509_OLD;
    bool trusted = type == PEM_STRING_X509_TRUSTED;
    bool crl = type == PEM_STRING_X509_CRL;
    // Keys and parameters a bundle may hold beside its certificates are passed over.
    if (!cert && !trusted && !crl) continue;
    ++staged.read;
    // The kind goes into the key too: a certificate and a list never match. One held twice is
    // not even parsed again.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLen = 0;
    if (EVP_Digest(data, static_cast<size_t>(len), digest, &digestLen, EVP_sha256(), nullptr) != 1)
      return core::fail(takeOpenSSLReason());
    std::string key(crl ? "l" : "c");
    key.append(reinterpret_cast<const char*>(digest), digestLen);
    if (fill.seen.contains(key) || (also != nullptr && also->contains(key)) ||
        !staged.mine.insert(key).second)
      continue;
    ObjectPtr object(X509_OBJECT_new(), &X509_OBJECT_free);
    if (!object) return core::fail("out of memory");
    const unsigned char* in = data;
    bool ok = false;
    if (crl) {
      X509_CRL* c = d2i_X509_CRL(nullptr, &in, len);
      ok = c != nullptr && X509_OBJECT_set1_X509_CRL(object.get(), c) == 1;
      X509_CRL_free(c);
    } else {
      X509* x = trusted ? d2i_X509_AUX(nullptr, &in, len) : d2i_X509(nullptr, &in, len);
      ok = x != nullptr && X509_OBJECT_set1_X509(object.get(), x) == 1;
      X509_free(x);
    }
    ++fill.parsed;
    if (!ok) return core::fail(takeOpenSSLReason());
    staged.found.push_back(std::move(object));
  }
  staged.offset = pem.size();
  if (staged.read == 0) return core::fail("no certificate in it");
  return {};
}

// "3f2a9c01.0": a name OpenSSL's folder lookup reads (a certificate's subject hash and a count).
bool hashedName(std::string_view name) {
  size_t dot = name.find('.');
  if (dot != 8 || dot + 1 == name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool ok =
        i < 8 ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') : i == 8 || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

struct FolderBudget {
  size_t bytes = kMaxTrustBytes;
  size_t entries = kMaxTrustFolderEntries;
};

// Every "<hash>.<n>" file of one folder into staged, each read whole within what is left of the
// budget. A folder that does not exist adds nothing, as OpenSSL's lookup finds nothing in it,
// and an entry that cannot be read or does not parse adds nothing either.
core::Result<void> addFolder(Fill& fill, Staged& staged, const TrustSource& source,
                             const std::string& dir, FolderBudget& budget,
                             const core::Context& ctx) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status st = fs::status(dir, ec);
  if (st.type() == fs::file_type::not_found) return {};
  if (ec) return core::fail(trustError(source, dir, ec.message()));
  if (st.type() != fs::file_type::directory)
    return core::fail(trustError(source, dir, "not a directory"));
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (budget.entries-- == 0) {
      return core::fail(trustError(
          source, dir, fmt::format("more than {} entries in all", kMaxTrustFolderEntries)));
    }
    if (!hashedName(it->path().filename().string())) continue;
    std::string path = it->path().string();
    auto pem = readRegularFile(path, kMaxTrustBytes);
    if (!pem) {
      // A link left behind by a certificate taken away goes without a word. Any other entry
      // that is no file to read (a folder, a link round to itself, one of another owner) would
      // otherwise fail every request for the life of the process, as one that does not parse.
      std::error_code gone;
      if (fs::status(path, gone).type() != fs::file_type::not_found) {
        core::logf("[WARN] Passing over {} in {}: it cannot be read: {}", core::quote(path),
                   source.variable, pem.error().text());
      }
      continue;
    }
    if (pem->size() > budget.bytes) {
      return core::fail(trustError(
          source, dir, fmt::format("its files hold more than {} bytes in all", kMaxTrustBytes)));
    }
    budget.bytes -= pem->size();
    Staged one;
    if (auto r = parsePEM(fill, one, *pem, &staged.mine, ctx); !r) {
      if (auto err = ctx.err()) return core::fail(*err);
      // A file being written as the folder is read (a bundle update) would otherwise fail
      // every request for the life of the process; the other files still hold.
      core::logf("[WARN] Passing over {} in {}: it does not parse: {}", core::quote(path),
                 source.variable, r.error().text());
      continue;
    }
    for (auto& object : one.found) staged.found.push_back(std::move(object));
    staged.mine.merge(one.mine);
  }
  if (ec) return core::fail(trustError(source, dir, ec.message()));
  return {};
}

}  // namespace

namespace {
core::Result<std::string> readFile(const std::string& path, size_t bound, FileIdentity* id) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return core::fail(systemError(errno));
  FileCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return core::fail(systemError(errno));
  if (!S_ISREG(st.st_mode)) return core::fail("not a regular file");
  if (id != nullptr) *id = FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  auto tooLarge = [&] { return core::fail(fmt::format("larger than {} bytes", bound)); };
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > bound) return tooLarge();
  // One byte past the bound tells a file that grew since fstat.
  std::string out(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  while (true) {
    if (got == out.size()) {
      if (out.size() > bound) return tooLarge();
      out.resize(std::min(bound + 1, out.size() * 2));
    }
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::fail(systemError(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}
}  // namespace

core::Result<std::string> readRegularFile(const std::string& path, size_t bound) {
  return readFile(path, bound, nullptr);
}

namespace {

// Fills the store from the file and the folders, going on in the file from where an earlier
// read that ended with its caller's context left it, if the file is the same. Nothing of the
// folders is in the store before all of them are read.
core::Result<void> fillStore(Fill& fill, const TrustSource& file, const TrustSource& folders,
                             const core::Context& ctx) {
  if (!file.path.empty()) {
    FileIdentity id;
    auto pem = readFile(file.path, kMaxTrustBytes, &id);
    if (!pem) return core::fail(trustError(file, file.path, pem.error().text()));
    if (fill.fileId != id) {
      // Another file than the one read before: what came of that one goes.
      if (fill.fileDone) fill = Fill();
      fill.file = Staged();
      fill.fileId = id;
    }
    if (!fill.fileDone) {
      // Whatever fails in the file fails the whole store.
      if (auto r = parsePEM(fill, fill.file, *pem, nullptr, ctx); !r) {
        if (auto err = ctx.err()) return core::fail(*err);
        return core::fail(trustError(file, file.path, r.error().text()));
      }
      if (auto r = commit(fill, fill.file, fill.fromFile); !r) return r;
      fill.fileDone = true;
    }
  }
  if (!folders.path.empty() && folders.variable == nullptr) {
    // The system's own folder, looked into lazily as libcurl would: it is no file a user named.
    if (X509_STORE_load_path(fill.store.get(), folders.path.c_str()) != 1)
      return core::fail(trustError(folders, folders.path, takeOpenSSLReason()));
  } else if (!folders.path.empty()) {
    FolderBudget budget;
    Staged staged;
    std::string_view list = folders.path;
    while (true) {
      size_t sep = list.find(':');
      if (std::string_view dir = list.substr(0, sep); !dir.empty()) {
        if (auto r = addFolder(fill, staged, folders, std::string(dir), budget, ctx); !r)
          return core::fail(r.error());
      }
      if (sep == std::string_view::npos) break;
      list.remove_prefix(sep + 1);
    }
    fill.fromFolders = 0;
    if (auto r = commit(fill, staged, fill.fromFolders); !r) return r;
  }
  return {};
}

}  // namespace

SharedTrust::SharedTrust() = default;

SharedTrust::~SharedTrust() {
  if (X509_STORE* s = store_.load()) X509_STORE_free(s);
}

core::Result<X509_STORE*> SharedTrust::get(const core::Context& ctx, const Sources& sources) {
  // Every call after the read looks without the lock.
  auto done = [&]() -> core::Result<X509_STORE*> {
    if (failure_) return core::fail(*failure_);
    return store_.load(std::memory_order_acquire);
  };
  if (read_.load(std::memory_order_acquire)) return done();
  std::lock_guard l(mu_);
  if (read_.load(std::memory_order_relaxed)) return done();
  auto [file, folders] = sources();
  auto finish = [&](std::optional<core::Error> failure) -> core::Result<X509_STORE*> {
    failure_ = std::move(failure);
    fill_.reset();
    read_.store(true, std::memory_order_release);
    return done();
  };
  if (file.path.empty() && folders.path.empty()) return finish(std::nullopt);
  if (!fill_) fill_ = std::make_unique<Fill>();
  if (!fill_->store) return core::fail("out of memory");
  if (auto r = fillStore(*fill_, file, folders, ctx); !r) {
    // The caller's end says nothing of the files: the next call goes on with them.
    if (ctx.done()) return core::fail(r.error());
    return finish(r.error());
  }
  X509_STORE* store = fill_->store.get();
  // Sorted here, once: a lookup would sort the list at its first look anyway, and never under
  // the lock of another.
  sk_X509_OBJECT_sort(X509_STORE_get0_objects(store));
  // As libcurl sets up its own store: chains are built from trusted certificates first, and a
  // trusted intermediate is an anchor of its own.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  std::string from;
  if (!file.path.empty()) {
    from = fmt::format("{} from {}", fill_->fromFile,
                       file.variable != nullptr ? file.variable : core::quote(file.path));
  }
  if (!folders.path.empty() && folders.variable != nullptr) {
    from +=
        fmt::format("{}{} from {}", from.empty() ? "" : ", ", fill_->fromFolders, folders.variable);
  }
  if (!from.empty())
    core::logf("[DEBUG] Read the CA certificates: {} ({} parsed)", from, fill_->parsed);
  store_.store(fill_->store.release(), std::memory_order_release);
  return finish(std::nullopt);
}

}  // namespace sdk::openapi
