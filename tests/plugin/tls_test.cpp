#include "sdk/plugin/tls.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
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

TEST(ParseCertificatePem, RoundTripsAGeneratedCertificate) {
  auto id = generateServerIdentity();
  ASSERT_TRUE(id);
  auto c = parseCertificatePem("\n" + id->certPem + "trailing text");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->der, id->certDer);
  EXPECT_EQ(c->pem, id->certPem);
}

TEST(ParseCertificatePem, RefusesWhatIsNotACertificate) {
  auto id = generateServerIdentity();
  ASSERT_TRUE(id);
  std::string truncated =
      id->certPem.substr(0, id->certPem.size() / 2) + "\n-----END CERTIFICATE-----\n";
  for (const std::string& bad :
       {std::string(), std::string("garbage"), std::string(id->keyPem), truncated,
        std::string("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")}) {
    auto c = parseCertificatePem(bad);
    EXPECT_FALSE(c) << bad;
    if (!c) {
      EXPECT_FALSE(c.error().text().empty());
    }
  }
}

}  // namespace
}  // namespace sdk::plugin
