// The floor of a plugin's start-up: a static program that does only what must happen before the
// handshake line (a fresh P-256 key, the self-signed certificate the provider makes, a loopback
// listener) and prints that line. It serves nothing; it waits to be ended.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int add_ext(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, NULL, NULL, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(NULL, &ctx, nid, value);
  if (ext == NULL) return 0;
  int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  return ok;
}

int main(void) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(NULL, NULL, "EC", "P-256");
  X509* cert = X509_new();
  if (key == NULL || cert == NULL) return 1;
  X509_NAME* name = X509_get_subject_name(cert);
  int ok = X509_set_version(cert, X509_VERSION_3) &&
           ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) &&
           X509_gmtime_adj(X509_getm_notBefore(cert), -30) &&
           X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 365 * 24 * 3600) &&
           X509_set_pubkey(cert, key) &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      (const unsigned char*)"localhost", -1, -1, 0) &&
           X509_set_issuer_name(cert, name) &&
           add_ext(cert, NID_basic_constraints, "critical,CA:TRUE") &&
           add_ext(cert, NID_key_usage,
                   "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign") &&
           add_ext(cert, NID_ext_key_usage, "serverAuth,clientAuth") &&
           add_ext(cert, NID_subject_alt_name, "DNS:localhost") &&
           X509_sign(cert, key, EVP_sha256()) > 0;
  unsigned char* der = NULL;
  int der_len = ok ? i2d_X509(cert, &der) : -1;
  if (der_len <= 0) return 1;

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t addr_len = sizeof addr;
  if (fd < 0 || bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, (struct sockaddr*)&addr, &addr_len) != 0) {
    return 1;
  }
  // The handshake line carries the certificate as unpadded base64.
  static unsigned char b64[4096];
  int n = EVP_EncodeBlock(b64, der, der_len);
  while (n > 0 && b64[n - 1] == '=') --n;
  printf("1|5|tcp|127.0.0.1:%d|grpc|%.*s\n", ntohs(addr.sin_port), n, (const char*)b64);
  fflush(stdout);
  for (;;) pause();
}
