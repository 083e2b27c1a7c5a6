#include "testkit/pki/pki_writers.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/base/error.h"
#include "platform/base/openssl_handles.h"

namespace testkit {
namespace {

DemoPki& pki() {
  static DemoPki instance;
  return instance;
}

using platform::X509Ptr;

X509Ptr parse_der(const std::string& der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  EXPECT_EQ(cursor, reinterpret_cast<const unsigned char*>(der.data()) + der.size());
  return X509Ptr(certificate);
}

X509Ptr parse_pem(const std::string& pem) {
  platform::BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pki-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(PkiWriters, DerAndBothPemFormsGiveBackTheSameCertificate) {
  const Identity user = pki().user();
  const std::string der = certificate_der(user.cert());
  ASSERT_FALSE(der.empty());
  EXPECT_EQ(static_cast<unsigned char>(der[0]), 0x30);

  const std::string lf = certificate_pem(user.cert(), LineEnd::Lf);
  const std::string crlf = certificate_pem(user.cert(), LineEnd::CrLf);
  EXPECT_EQ(lf.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  EXPECT_EQ(crlf.rfind("-----BEGIN CERTIFICATE-----\r\n", 0), 0u);
  for (size_t i = crlf.find('\n'); i != std::string::npos; i = crlf.find('\n', i + 1))
    EXPECT_EQ(crlf[i - 1], '\r') << "bare LF at " << i;

  for (const std::string* text : {&lf, &crlf}) {
    X509Ptr parsed = parse_pem(*text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(certificate_der(parsed.get()), der);
  }
  X509Ptr from_der = parse_der(der);
  ASSERT_TRUE(from_der);
  EXPECT_EQ(X509_cmp(from_der.get(), user.cert()), 0);
}

TEST(PkiWriters, CrlfConversionKeepsExistingPairs) {
  EXPECT_EQ(with_crlf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(with_crlf("\n\n"), "\r\n\r\n");
  EXPECT_EQ(with_crlf(""), "");
}

TEST(PkiWriters, KeysRoundTripAndMatchTheCertificate) {
  const Identity user = pki().user();
  const std::string pem = private_key_pem(user.pkey());
  EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  platform::BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  platform::EvpPkeyPtr key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(key);
  EXPECT_EQ(X509_check_private_key(user.cert(), key.get()), 1);

  const std::string der = private_key_der(user.pkey());
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  platform::EvpPkeyPtr from_der(
      d2i_AutoPrivateKey(nullptr, &cursor, long(der.size())));
  ASSERT_TRUE(from_der);
  EXPECT_EQ(EVP_PKEY_eq(from_der.get(), user.pkey()), 1);

  const std::string spki = public_key_der(user.pkey());
  cursor = reinterpret_cast<const unsigned char*>(spki.data());
  platform::EvpPkeyPtr public_key(
      d2i_PUBKEY(nullptr, &cursor, long(spki.size())));
  ASSERT_TRUE(public_key);
  EXPECT_EQ(EVP_PKEY_eq(public_key.get(), X509_get0_pubkey(user.cert())), 1);
}

TEST(PkiWriters, Pkcs12OpensWithoutPassword) {
  const Identity user = pki().user("王五");
  const std::string der = pkcs12_der(user, {pki().seal_issuer().cert()}, "王五");
  for (const char* password : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(password ? "empty password" : "null password");
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    platform::Pkcs12Ptr p12(
        d2i_PKCS12(nullptr, &cursor, long(der.size())));
    ASSERT_TRUE(p12);
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    ASSERT_EQ(PKCS12_parse(p12.get(), password, &key, &certificate, &chain), 1);
    EXPECT_EQ(EVP_PKEY_eq(key, user.pkey()), 1);
    EXPECT_EQ(X509_cmp(certificate, user.cert()), 0);
    ASSERT_EQ(sk_X509_num(chain), 1);
    EXPECT_EQ(X509_cmp(sk_X509_value(chain, 0), pki().seal_issuer().cert()), 0);
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
  }
}

TEST(PkiWriters, Pkcs7BundleKeepsCertificatesInOrder) {
  const Identity first = pki().user("甲");
  const Identity second = pki().expired_user("乙");
  const std::vector<const X509*> certificates{first.cert(), second.cert(),
                                              pki().seal_issuer().cert()};
  const std::string der = pkcs7_bundle_der(certificates);
  const std::string pem = pkcs7_bundle_pem(certificates);
  EXPECT_EQ(pem.rfind("-----BEGIN PKCS7-----\n", 0), 0u);

  platform::BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  platform::Pkcs7Ptr from_pem(
      PEM_read_bio_PKCS7(bio.get(), nullptr, nullptr, nullptr));
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  platform::Pkcs7Ptr from_der(
      d2i_PKCS7(nullptr, &cursor, long(der.size())));
  for (PKCS7* p7 : {from_der.get(), from_pem.get()}) {
    ASSERT_NE(p7, nullptr);
    ASSERT_TRUE(PKCS7_type_is_signed(p7));
    STACK_OF(X509)* inside = p7->d.sign->cert;
    ASSERT_EQ(sk_X509_num(inside), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(X509_cmp(sk_X509_value(inside, i), certificates[i]), 0);
    EXPECT_EQ(sk_PKCS7_SIGNER_INFO_num(p7->d.sign->signer_info), 0);
  }
}

TEST(PkiWriters, TlsFilesLoadAsServerCertificateKeyAndCa) {
  ScratchFolder folder;
  const Identity server = pki().tls_server();
  const TlsFiles files = write_tls_files(server, pki().seal_issuer().cert(), folder.path(), "tls");
  EXPECT_EQ(files.certificate, folder.path() / "tls.crt");
  X509Ptr certificate = parse_pem(read_file(files.certificate));
  X509Ptr ca = parse_pem(read_file(files.ca));
  ASSERT_TRUE(certificate);
  ASSERT_TRUE(ca);
  EXPECT_EQ(X509_cmp(certificate.get(), server.cert()), 0);
  EXPECT_EQ(X509_cmp(ca.get(), pki().seal_issuer().cert()), 0);
  const std::string key_pem = read_file(files.private_key);
  platform::BioPtr bio(
      BIO_new_mem_buf(key_pem.data(), int(key_pem.size())));
  platform::EvpPkeyPtr key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(key);
  EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1);
}

TEST(PkiWriters, WriteFileIntoMissingFolderIsASystemError) {
  ScratchFolder folder;
  try {
    write_file(folder.path() / "absent" / "x.der", "bytes");
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.kind(), platform::ErrorKind::System);
    EXPECT_NE(std::string(error.what()).find("absent"), std::string::npos);
  }
}

}  // namespace
}  // namespace testkit
