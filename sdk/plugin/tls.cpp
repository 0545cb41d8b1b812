#include "sdk/plugin/tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <memory>

namespace sdk::plugin {

using sdk::core::fail;
using sdk::core::Result;

namespace {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

std::string opensslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  std::string text(what);
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  return text;
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A P-256 key's public point and private scalar. The certificate's key and the key PEM are
// written from them directly: OpenSSL's own route goes through its encoders (and, for the
// certificate, back through its decoders), whose set-up on first use alone costs more than
// generating the key, all of it before the handshake line.
constexpr size_t kScalarBytes = 32;
constexpr size_t kPointBytes = 1 + 2 * kScalarBytes;  // uncompressed: 0x04 || X || Y

struct KeyParts {
  std::array<unsigned char, kPointBytes> point{};
  std::array<unsigned char, kScalarBytes> scalar{};  // secret
  KeyParts() = default;
  KeyParts(const KeyParts&) = delete;
  KeyParts& operator=(const KeyParts&) = delete;
  ~KeyParts() { OPENSSL_cleanse(scalar.data(), scalar.size()); }
};

bool keyParts(EVP_PKEY* key, KeyParts& parts) {
  size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, parts.point.data(),
                                      parts.point.size(), &len) != 1 ||
      len != kPointBytes || parts.point[0] != 0x04) {
    return false;
  }
  BIGNUM* priv = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &priv) != 1) return false;
  bool ok = BN_bn2binpad(priv, parts.scalar.data(), static_cast<int>(parts.scalar.size())) ==
            static_cast<int>(kScalarBytes);
  BN_clear_free(priv);
  return ok;
}

// The certificate's SubjectPublicKeyInfo: id-ecPublicKey on the named curve, the point as is.
bool setPublicKey(X509* cert, const KeyParts& parts) {
  auto* point = static_cast<unsigned char*>(OPENSSL_memdup(parts.point.data(), kPointBytes));
  if (point == nullptr) return false;
  if (X509_PUBKEY_set0_param(X509_get_X509_PUBKEY(cert), OBJ_nid2obj(NID_X9_62_id_ecPublicKey),
                             V_ASN1_OBJECT, OBJ_nid2obj(NID_X9_62_prime256v1), point,
                             static_cast<int>(kPointBytes)) != 1) {
    OPENSSL_free(point);
    return false;
  }
  return true;
}

// The key as SEC1 "EC PRIVATE KEY" with the named curve and the public point, so that reading it
// back has nothing to derive.
bool writePrivateKeyPem(BIO* out, const KeyParts& parts) {
  // SEQUENCE { INTEGER 1, OCTET STRING scalar, [0] { OID curve }, [1] { BIT STRING point } }
  static constexpr unsigned char kVersionAndScalarTag[] = {0x02, 0x01, 0x01, 0x04, kScalarBytes};
  static constexpr unsigned char kCurve[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86,
                                             0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};  // prime256v1
  static constexpr unsigned char kBits = 1 + kPointBytes;  // no unused bits, then the point
  static constexpr unsigned char kPointTag[] = {0xa1, 2 + kBits, 0x03, kBits, 0x00};
  constexpr size_t kBody =
      sizeof kVersionAndScalarTag + kScalarBytes + sizeof kCurve + sizeof kPointTag + kPointBytes;
  static_assert(kBody < 0x80, "the sequence's length fits one byte");
  std::array<unsigned char, 2 + kBody> der{};
  unsigned char* p = der.data();
  auto put = [&p](const unsigned char* data, size_t n) { p = std::copy(data, data + n, p); };
  const unsigned char head[] = {0x30, static_cast<unsigned char>(kBody)};
  put(head, sizeof head);
  put(kVersionAndScalarTag, sizeof kVersionAndScalarTag);
  put(parts.scalar.data(), kScalarBytes);
  put(kCurve, sizeof kCurve);
  put(kPointTag, sizeof kPointTag);
  put(parts.point.data(), kPointBytes);
  bool ok = PEM_write_bio(out, "EC PRIVATE KEY", "", der.data(), static_cast<long>(der.size())) > 0;
  OPENSSL_cleanse(der.data(), der.size());
  return ok;
}

Result<void> fillCertificate(X509* cert, EVP_PKEY* key, const KeyParts& parts) {
  constexpr long kValidSeconds = 30L * 365 * 24 * 3600;
  BnPtr serial(BN_new());
  X509_NAME* name = X509_get_subject_name(cert);
  bool ok = serial && X509_set_version(cert, X509_VERSION_3) == 1 &&
            BN_rand(serial.get(), 128, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr &&
            X509_gmtime_adj(X509_getm_notBefore(cert), -30) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), kValidSeconds) != nullptr &&
            setPublicKey(cert, parts) &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                                       0) == 1 &&
            X509_set_issuer_name(cert, name) == 1 &&
            addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
            addExtension(cert, NID_key_usage,
                         "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign") &&
            addExtension(cert, NID_ext_key_usage, "serverAuth,clientAuth") &&
            addExtension(cert, NID_subject_alt_name, "DNS:localhost") &&
            addExtension(cert, NID_subject_key_identifier, "hash") &&
            X509_sign(cert, key, EVP_sha256()) > 0;
  if (!ok) return fail(opensslError("building the server certificate"));
  return {};
}

}  // namespace

ServerIdentity::ServerIdentity(ServerIdentity&& o) noexcept
    : certPem(std::move(o.certPem)), certDer(std::move(o.certDer)), keyPem(std::move(o.keyPem)) {
  wipe(o.keyPem);
}
ServerIdentity& ServerIdentity::operator=(ServerIdentity&& o) noexcept {
  if (this != &o) {
    wipe(keyPem);
    certPem = std::move(o.certPem);
    certDer = std::move(o.certDer);
    keyPem = std::move(o.keyPem);
    wipe(o.keyPem);
  }
  return *this;
}
ServerIdentity::~ServerIdentity() { wipe(keyPem); }

Result<ServerIdentity> generateServerIdentity() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return fail(opensslError("generating the server key"));
  KeyParts parts;
  if (!keyParts(key.get(), parts)) return fail(opensslError("reading the server key"));
  X509Ptr cert(X509_new());
  if (!cert) return fail(opensslError("allocating the server certificate"));
  if (auto r = fillCertificate(cert.get(), key.get(), parts); !r) return fail(r.error());

  BioPtr certBio(BIO_new(BIO_s_mem()));
  BioPtr keyBio(BIO_new(BIO_s_secmem()));
  if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
      !writePrivateKeyPem(keyBio.get(), parts)) {
    return fail(opensslError("encoding the server certificate"));
  }
  unsigned char* der = nullptr;
  int derLen = i2d_X509(cert.get(), &der);
  if (derLen <= 0) return fail(opensslError("encoding the server certificate"));
  ServerIdentity id;
  id.certDer.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(derLen));
  OPENSSL_free(der);
  id.certPem = bioText(certBio.get());
  id.keyPem = bioText(keyBio.get());
  return id;
}

Result<Certificate> parseCertificatePem(std::string_view text) {
  ERR_clear_error();
  BioPtr in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  X509Ptr cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) return fail(opensslError("no PEM certificate"));
  Certificate c;
  BioPtr out(BIO_new(BIO_s_mem()));
  unsigned char* der = nullptr;
  int derLen = i2d_X509(cert.get(), &der);
  if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1 || derLen <= 0) {
    return fail(opensslError("re-encoding the certificate"));
  }
  c.der.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(derLen));
  OPENSSL_free(der);
  c.pem = bioText(out.get());
  return c;
}

}  // namespace sdk::plugin
