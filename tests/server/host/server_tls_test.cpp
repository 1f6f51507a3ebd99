// The server over HTTPS: a self-signed certificate made by the test, a client that trusts only
// it, and a bad certificate refused at start with one line.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace lapdash::server {
namespace {

using lapdash::testing::ServerProcess;

// Writes a self-signed certificate for 127.0.0.1 and its key as PEM files.
void WriteSelfSigned(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  ASSERT_NE(pkey, nullptr);
  X509* x509 = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  X509_gmtime_adj(X509_getm_notBefore(x509), -60);
  X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
  X509_set_pubkey(x509, pkey);
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x509, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  X509_add_ext(x509, san, -1);
  X509_EXTENSION_free(san);
  ASSERT_GT(X509_sign(x509, pkey, EVP_sha256()), 0);
  FILE* out = std::fopen(cert.c_str(), "wb");
  PEM_write_X509(out, x509);
  std::fclose(out);
  out = std::fopen(key.c_str(), "wb");
  PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(x509);
  EVP_PKEY_free(pkey);
}

TEST(ServerTls, ServesHttpsWithTheGivenCertificate) {
  lapdash::testing::TempFolder folder("server_tls");
  const auto cert = folder.Path() / "cert.pem";
  const auto key = folder.Path() / "key.pem";
  WriteSelfSigned(cert, key);
  std::string error;
  auto server = ServerProcess::Start(
      folder.Path() / "data", {"--tls-cert", cert.string(), "--tls-key", key.string()}, error);
  ASSERT_TRUE(server) << error;
  EXPECT_EQ(server->Url().rfind("https://127.0.0.1:", 0), 0u) << server->Url();

  httplib::SSLClient trusting(server->Host(), server->Port());
  trusting.set_ca_cert_path(cert.c_str());
  trusting.enable_server_certificate_verification(true);
  auto answer = trusting.Get("/");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);

  // A client with only the system's authorities does not take the self-signed certificate.
  httplib::SSLClient strict(server->Host(), server->Port());
  strict.enable_server_certificate_verification(true);
  EXPECT_FALSE(strict.Get("/"));

  // Plain HTTP on the HTTPS port gets no answer.
  httplib::Client plain(server->Host(), server->Port());
  plain.set_read_timeout(2, 0);
  auto plainAnswer = plain.Get("/");
  EXPECT_TRUE(!plainAnswer || plainAnswer->status >= 400);
}

TEST(ServerTls, AKeyFileCutShortStopsTheStartInOneLine) {
  lapdash::testing::TempFolder folder("server_tls");
  const auto cert = folder.Path() / "cert.pem";
  const auto key = folder.Path() / "key.pem";
  WriteSelfSigned(cert, key);
  std::filesystem::resize_file(key, 40);  // a key file cut short
  std::string error;
  auto server = ServerProcess::Start(
      folder.Path() / "data", {"--tls-cert", cert.string(), "--tls-key", key.string()}, error);
  EXPECT_FALSE(server);
  EXPECT_NE(error.find("cannot use the TLS certificate and key"), std::string::npos) << error;
}

}  // namespace
}  // namespace lapdash::server
