#pragma once
// AutoMTLS material: the ephemeral server certificate the host presents, and the client
// certificate Terraform hands over in PLUGIN_CLIENT_CERT, which is the only one accepted.
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace sdk::plugin {

struct ServerIdentity {
  std::string certPem;
  std::string certDer;
  std::string keyPem;  // SEC1 "EC PRIVATE KEY"; secret: never log it; wiped on destruction
  ServerIdentity() = default;
  ServerIdentity(ServerIdentity&&) noexcept;
  ServerIdentity& operator=(ServerIdentity&&) noexcept;
  ~ServerIdentity();
};

// A fresh ECDSA P-256 key and a self-signed certificate that is its own root: CA, DNS name
// "localhost", server and client authentication, valid for 30 years.
sdk::core::Result<ServerIdentity> generateServerIdentity();

struct Certificate {
  std::string pem;  // re-encoded, exactly one certificate
  std::string der;
};

// The first PEM certificate of text; an error names what is wrong with it.
sdk::core::Result<Certificate> parseCertificatePem(std::string_view text);

}  // namespace sdk::plugin
