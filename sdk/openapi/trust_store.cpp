#include "sdk/openapi/trust_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "sdk/core/format.h"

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

// Adds the certificates (and revocation lists) of one PEM text, as X509_STORE_load_file adds a
// file's.
core::Result<void> addPEM(X509_STORE* store, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return core::fail("out of memory");
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
  if (infos == nullptr) return core::fail(takeOpenSSLReason());
  int added = 0;
  bool ok = true;
  for (int i = 0; ok && i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 != nullptr) {
      ok = X509_STORE_add_cert(store, info->x509) == 1;
      ++added;
    }
    if (ok && info->crl != nullptr) {
      ok = X509_STORE_add_crl(store, info->crl) == 1;
      ++added;
    }
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  if (!ok) return core::fail(takeOpenSSLReason());
  if (added == 0) return core::fail("no certificate in it");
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

// Every "<hash>.<n>" file of one folder, each read whole within what is left of the budget. A
// folder that does not exist adds nothing, as OpenSSL's lookup finds nothing in it.
core::Result<void> addFolder(X509_STORE* store, const TrustSource& source, const std::string& dir,
                             FolderBudget& budget) {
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
    // A link left behind by a certificate taken away.
    if (!pem && fs::status(path, ec).type() == fs::file_type::not_found) continue;
    if (!pem) return core::fail(trustError(source, path, pem.error().text()));
    if (pem->size() > budget.bytes) {
      return core::fail(trustError(
          source, dir, fmt::format("its files hold more than {} bytes in all", kMaxTrustBytes)));
    }
    budget.bytes -= pem->size();
    if (auto r = addPEM(store, *pem); !r)
      return core::fail(trustError(source, path, r.error().text()));
  }
  if (ec) return core::fail(trustError(source, dir, ec.message()));
  return {};
}

}  // namespace

core::Result<std::string> readRegularFile(const std::string& path, size_t bound) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return core::fail(systemError(errno));
  FileCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return core::fail(systemError(errno));
  if (!S_ISREG(st.st_mode)) return core::fail("not a regular file");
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

core::Result<X509_STORE*> newTrustStore(const TrustSource& file, const TrustSource& folders) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  if (!store) return core::fail("out of memory");
  if (!file.path.empty()) {
    auto pem = readRegularFile(file.path, kMaxTrustBytes);
    if (!pem) return core::fail(trustError(file, file.path, pem.error().text()));
    if (auto r = addPEM(store.get(), *pem); !r)
      return core::fail(trustError(file, file.path, r.error().text()));
  }
  if (!folders.path.empty() && folders.variable == nullptr) {
    // The system's own folder, looked into lazily as libcurl would: it is no file a user named.
    if (X509_STORE_load_path(store.get(), folders.path.c_str()) != 1)
      return core::fail(trustError(folders, folders.path, takeOpenSSLReason()));
  } else if (!folders.path.empty()) {
    FolderBudget budget;
    std::string_view list = folders.path;
    while (true) {
      size_t sep = list.find(':');
      if (std::string_view dir = list.substr(0, sep); !dir.empty()) {
        if (auto r = addFolder(store.get(), folders, std::string(dir), budget); !r)
          return core::fail(r.error());
      }
      if (sep == std::string_view::npos) break;
      list.remove_prefix(sep + 1);
    }
  }
  return store.release();
}

}  // namespace sdk::openapi
