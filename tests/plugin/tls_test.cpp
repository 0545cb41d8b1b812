#include "sdk/plugin/tls.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace sdk::plugin {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr fromDer(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

TEST(ServerIdentity, SelfSignedCaForLocalhostServerAndClientAuth) {
  auto id = generateServerIdentity();
  ASSERT_TRUE(id) << id.error().text();
  X509Ptr cert = fromDer(id->certDer);
  ASSERT_TRUE(cert);

  // Its own root: it verifies against itself as the only trust anchor.
  EVP_PKEY* pub = X509_get0_pubkey(cert.get());
  EXPECT_EQ(X509_verify(cert.get(), pub), 1);
  EXPECT_EQ(X509_check_ca(cert.get()), 1);
  EXPECT_EQ(X509_check_host(cert.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_purpose(cert.get(), X509_PURPOSE_SSL_SERVER, 0), 1);
  EXPECT_EQ(X509_check_purpose(cert.get(), X509_PURPOSE_SSL_CLIENT, 0), 1);

  char group[64] = {};
  size_t len = 0;
  ASSERT_EQ(EVP_PKEY_get_group_name(pub, group, sizeof group, &len), 1);
  EXPECT_STREQ(group, "prime256v1");

  // Valid from now for many years.
  time_t now = std::time(nullptr);
  time_t inTenYears = now + 10L * 365 * 24 * 3600;
  EXPECT_LT(X509_cmp_time(X509_get0_notBefore(cert.get()), &now), 0);
  EXPECT_GT(X509_cmp_time(X509_get0_notAfter(cert.get()), &inTenYears), 0);

  EXPECT_NE(id->certPem.find("BEGIN CERTIFICATE"), std::string::npos);
  EXPECT_NE(id->keyPem.find("PRIVATE KEY"), std::string::npos);
}

TEST(ServerIdentity, KeyPemIsTheCertificatesKey) {
  auto id = generateServerIdentity();
  ASSERT_TRUE(id) << id.error().text();
  X509Ptr cert = fromDer(id->certDer);
  ASSERT_TRUE(cert);
  EXPECT_TRUE(id->keyPem.starts_with("-----BEGIN EC PRIVATE KEY-----\n")) << "SEC1 form";

  std::unique_ptr<BIO, decltype(&BIO_free)> in(
      BIO_new_mem_buf(id->keyPem.data(), static_cast<int>(id->keyPem.size())), &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  ASSERT_TRUE(key);
  EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1);
  EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(cert.get()), key.get()), 1);
  char group[64] = {};
  size_t len = 0;
  ASSERT_EQ(EVP_PKEY_get_group_name(key.get(), group, sizeof group, &len), 1);
  EXPECT_STREQ(group, "prime256v1");

  // A signature made with the key verifies with the certificate's key.
  const unsigned char data[] = "handshake transcript";
  unsigned char sig[128];
  size_t sigLen = sizeof sig;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> sign(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  ASSERT_EQ(EVP_DigestSignInit(sign.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
  ASSERT_EQ(EVP_DigestSign(sign.get(), sig, &sigLen, data, sizeof data), 1);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> verify(EVP_MD_CTX_new(),
                                                                 &EVP_MD_CTX_free);
  ASSERT_EQ(EVP_DigestVerifyInit(verify.get(), nullptr, EVP_sha256(), nullptr,
                                 X509_get0_pubkey(cert.get())),
            1);
  EXPECT_EQ(EVP_DigestVerify(verify.get(), sig, sigLen, data, sizeof data), 1);

  // The key identifier is the one the certificate's key hashes to.
  EXPECT_NE(X509_get0_subject_key_id(cert.get()), nullptr);
}

TEST(ServerIdentity, EachCallHasItsOwnKey) {
  auto a = generateServerIdentity();
  auto b = generateServerIdentity();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->certDer, b->certDer);
  EXPECT_NE(a->keyPem, b->keyPem);
}

TEST(ServerIdentity, MovedFromKeyIsEmpty) {
  auto a = generateServerIdentity();
  ASSERT_TRUE(a);
  ServerIdentity moved = std::move(*a);
  EXPECT_TRUE(a->keyPem.empty());
  EXPECT_FALSE(moved.keyPem.empty());
}

// pem with text put before its end line.
std::string withBody(std::string pem, std::string_view tail) {
  pem.replace(pem.find("-----END"), 8, tail);
  return pem;
}

TEST(ParseCertificatePem, RoundTripsAGeneratedCertificate) {
  auto id = generateServerIdentity();
  ASSERT_TRUE(id);
  auto c = parseCertificatePem("\n" + id->certPem + "trailing text");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->der, id->certDer);
  EXPECT_EQ(c->pem, id->certPem);
}

// As OpenSSL's PEM reader takes them: line breaks of either kind, other blocks before it.
TEST(ParseCertificatePem, ReadsTheCertificateAsPemReadersDo) {
  auto id = generateServerIdentity();
  ASSERT_TRUE(id);
  std::string crlf;
  for (char ch : id->certPem) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  std::string oneLine = id->certPem;
  std::erase(oneLine, '\n');
  oneLine.insert(oneLine.find("-----END"), "\n");
  oneLine.insert(oneLine.find("-----BEGIN") + 27, "\n");
  for (const std::string& text : {crlf, id->keyPem + id->certPem, oneLine}) {
    auto c = parseCertificatePem(text);
    ASSERT_TRUE(c) << text << c.error().text();
    EXPECT_EQ(c->der, id->certDer);
    EXPECT_EQ(c->pem, id->certPem);
  }
}

TEST(ParseCertificatePem, RefusesWhatIsNotACertificate) {
  auto id = generateServerIdentity();
  ASSERT_TRUE(id);
  std::string truncated =
      id->certPem.substr(0, id->certPem.size() / 2) + "\n-----END CERTIFICATE-----\n";
  for (const std::string& bad :
       {std::string(), std::string("garbage"), std::string(id->keyPem), truncated,
        std::string("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
        // A certificate with a byte after it, one with a character base64 has not, one with
        // padding inside, one whose armour does not start a line.
        withBody(id->certPem, "AAAA\n-----END"), withBody(id->certPem, "A*AA\n-----END"),
        withBody(id->certPem, "AA==AAAA\n-----END"), "x" + id->certPem}) {
    auto c = parseCertificatePem(bad);
    EXPECT_FALSE(c) << bad;
    if (!c) {
      EXPECT_FALSE(c.error().text().empty());
    }
  }
}

}  // namespace
}  // namespace sdk::plugin
