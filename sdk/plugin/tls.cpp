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
#include <optional>
#include <string>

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

// The client's certificate is read here as text and DER, not by OpenSSL: its X.509 reader
// decodes the public key through the provider decoders, whose set-up costs about a millisecond
// the first time and a third of one at every call after, all before the handshake line; only
// the bytes are needed (the pin compares them; the TLS layer parses the certificate itself).
std::optional<std::string_view> pemBody(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ", kEnd = "-----END ";
  for (size_t at = text.find(kBegin); at != std::string_view::npos;
       at = text.find(kBegin, at + 1)) {
    // The armour is a line of its own; another PEM block before the certificate is passed over.
    if (at != 0 && text[at - 1] != '\n') continue;
    size_t label = at + kBegin.size();
    size_t labelEnd = text.find("-----", label);
    if (labelEnd == std::string_view::npos) return std::nullopt;
    std::string_view name = text.substr(label, labelEnd - label);
    if (name != "CERTIFICATE" && name != "X509 CERTIFICATE") continue;
    const std::string end = std::string(kEnd) + std::string(name) + "-----";
    size_t from = labelEnd + 5;
    size_t to = text.find(end, from);
    if (to == std::string_view::npos) return std::nullopt;
    return text.substr(from, to - from);
  }
  return std::nullopt;
}

int base64Value(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

// Whitespace and line breaks anywhere; padding only at the end, complete groups only.
bool decodeBase64(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;  // characters in the current group of four
  int padding = 0;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
    if (ch == '=') {
      if (count < 2 || ++padding + count > 4) return false;
      continue;
    }
    int v = base64Value(ch);
    if (v < 0 || padding > 0) return false;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xff);
      out += static_cast<char>((bits >> 8) & 0xff);
      out += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  if (count == 0) return padding == 0;
  if (count + padding != 4) return false;
  bits <<= 6 * (4 - count);
  out += static_cast<char>((bits >> 16) & 0xff);
  if (count == 3) out += static_cast<char>((bits >> 8) & 0xff);
  return true;
}

// As PEM writes it: lines of 64 characters, each ended by a line break.
void encodeBase64Lines(std::string_view data, std::string& out) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t line = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    unsigned b0 = static_cast<unsigned char>(data[i]);
    unsigned b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
    unsigned b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
    unsigned group = (b0 << 16) | (b1 << 8) | b2;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[group & 63] : '=';
    if ((line += 4) == 64) {
      out += '\n';
      line = 0;
    }
  }
  if (line != 0) out += '\n';
}

std::string certificatePem(std::string_view der) {
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  encodeBase64Lines(der, pem);
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

// One DER element at data[at]: its tag, and where its contents begin and end. Definite lengths
// only, at most four length bytes.
struct DerElement {
  unsigned char tag = 0;
  size_t begin = 0;
  size_t end = 0;
};

std::optional<DerElement> readDer(std::string_view data, size_t at) {
  if (at + 2 > data.size()) return std::nullopt;
  DerElement e;
  e.tag = static_cast<unsigned char>(data[at]);
  size_t len = static_cast<unsigned char>(data[at + 1]);
  size_t p = at + 2;
  if (len & 0x80) {
    size_t n = len & 0x7f;
    if (n == 0 || n > 4 || p + n > data.size()) return std::nullopt;
    len = 0;
    for (size_t i = 0; i < n; ++i) len = (len << 8) | static_cast<unsigned char>(data[p + i]);
    p += n;
  }
  if (len > data.size() - p) return std::nullopt;
  e.begin = p;
  e.end = p + len;
  return e;
}

// Certificate ::= SEQUENCE { tbsCertificate SEQUENCE, signatureAlgorithm SEQUENCE,
// signatureValue BIT STRING }, filling the whole of data.
bool isCertificateDer(std::string_view data) {
  constexpr unsigned char kSequence = 0x30, kBitString = 0x03;
  auto cert = readDer(data, 0);
  if (!cert || cert->tag != kSequence || cert->end != data.size()) return false;
  auto tbs = readDer(data, cert->begin);
  if (!tbs || tbs->tag != kSequence) return false;
  auto alg = readDer(data, tbs->end);
  if (!alg || alg->tag != kSequence) return false;
  auto sig = readDer(data, alg->end);
  return sig && sig->tag == kBitString && sig->end == cert->end && tbs->end > tbs->begin;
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

  BioPtr keyBio(BIO_new(BIO_s_secmem()));
  if (!keyBio || !writePrivateKeyPem(keyBio.get(), parts)) {
    return fail(opensslError("encoding the server key"));
  }
  unsigned char* der = nullptr;
  int derLen = i2d_X509(cert.get(), &der);
  if (derLen <= 0) return fail(opensslError("encoding the server certificate"));
  ServerIdentity id;
  id.certDer.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(derLen));
  OPENSSL_free(der);
  id.certPem = certificatePem(id.certDer);
  id.keyPem = bioText(keyBio.get());
  return id;
}

Result<Certificate> parseCertificatePem(std::string_view text) {
  auto body = pemBody(text);
  if (!body) return fail("no PEM certificate");
  Certificate c;
  if (!decodeBase64(*body, c.der)) return fail("the PEM certificate is not valid base64");
  if (!isCertificateDer(c.der))
    return fail("the PEM certificate does not hold an X.509 certificate");
  c.pem = certificatePem(c.der);
  return c;
}

}  // namespace sdk::plugin
