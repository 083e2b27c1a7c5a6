#pragma once
// A demonstration PKI for tests, benchmarks and the demo, made with OpenSSL 3.
//
// DemoPki holds two root authorities: the seal issuer (the CA that issues the users' signing
// certificates and that verification trusts) and an untrusted issuer (a root nobody trusts,
// for "unknown issuer" paths). It issues:
//   - user certificates: subject C=CN, O=<organisation>, CN=<name as UTF8String, usually
//     Chinese>, with subject and authority key identifiers, key usage digitalSignature and
//     nonRepudiation, a chosen serial and a chosen validity;
//   - TLS server certificates for 127.0.0.1 (subjectAltName IP:127.0.0.1 and DNS:localhost,
//     extendedKeyUsage serverAuth), one for a wrong host name, and expired ones.
// Keys are RSA 2048. Generating them is slow, so a small process-wide pool of keys is made on
// first use and reused (and shared on disk by the test processes of a build: key_pool.h). The
// two authorities have keys of their own that no issued certificate gets; the other identities
// take the remaining pool keys in turn, so identities of one DemoPki share no key until
// pool_size() of them have been issued. Every DemoPki of a process uses the
// same pool: two instances have authorities with equal names and keys (a certificate of one
// verifies under the other's CA). A test that needs a key nobody has passes generate_key().
//
// Every failure of OpenSSL throws platform::Error(Library, "<what>: <OpenSSL error text>").
// The writers (DER, PEM, PKCS#12, PKCS#7, files) live in testkit/pki/pki_writers.h.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

using Certificate = std::shared_ptr<X509>;
using PrivateKey = std::shared_ptr<EVP_PKEY>;
using Clock = std::chrono::system_clock;

// A certificate with its private key. Copies share the same OpenSSL objects.
struct Identity {
  Certificate certificate;
  PrivateKey key;

  X509* cert() const { return certificate.get(); }
  EVP_PKEY* pkey() const { return key.get(); }
};

// What a certificate should carry. Empty optionals take the defaults noted.
struct CertificateRequest {
  std::string country = "CN";
  std::string organization = "演示财政局";
  std::string organizational_unit;  // omitted when empty
  std::string common_name = "张三";  // UTF8String
  // Serial as hexadecimal digits, most significant first ("1A2B3C"); default: a fresh serial
  // unique within this DemoPki.
  std::optional<std::string> serial_hex;
  // Validity; default: one day ago to one year ahead. Whole seconds are kept.
  std::optional<Clock::time_point> not_before;
  std::optional<Clock::time_point> not_after;
  bool authority_key_identifier = true;  // false: the extension is left out
  bool subject_key_identifier = true;
  bool certificate_authority = false;    // basicConstraints CA:TRUE and keyCertSign, cRLSign
  bool tls_server = false;               // serverAuth and the subjectAltName below
  std::vector<std::string> ip_addresses;  // subjectAltName IP entries (tls_server)
  std::vector<std::string> dns_names;     // subjectAltName DNS entries (tls_server)
  // Issuer; null means the seal issuer CA. Ignored when self_signed.
  const Identity* issuer = nullptr;
  bool self_signed = false;
  // The key to certify; null takes the next key of the pool.
  PrivateKey key;
};

class DemoPki {
 public:
  // Makes the seal issuer CA and the untrusted issuer (both self-signed roots).
  DemoPki();

  const Identity& seal_issuer() const { return seal_issuer_; }
  const Identity& untrusted_issuer() const { return untrusted_issuer_; }

  // The general form: a certificate exactly as requested.
  Identity issue(CertificateRequest request);

  // A currently valid user certificate from the seal issuer with this common name.
  Identity user(const std::string& common_name = "张三");
  // A user certificate whose validity ended a day ago (issued two years ago).
  Identity expired_user(const std::string& common_name = "过期用户");
  // A user certificate whose validity starts in thirty days.
  Identity not_yet_valid_user(const std::string& common_name = "未生效用户");
  // A user certificate issued by the untrusted issuer.
  Identity untrusted_user(const std::string& common_name = "不可信用户");

  // TLS server certificates from the seal issuer for 127.0.0.1 and localhost; the wrong-host
  // one names only 192.0.2.1 and "wrong.example"; the expired one is for 127.0.0.1.
  Identity tls_server();
  Identity tls_server_wrong_host();
  Identity tls_server_expired();

  // How many issued identities in a row get distinct keys (authorities not counted).
  static int pool_size();
  // A fresh RSA 2048 key outside the pool (slow: use only when a test needs a key nobody has).
  static PrivateKey generate_key();

 private:
  PrivateKey next_key();

  Identity seal_issuer_;
  Identity untrusted_issuer_;
  unsigned long next_serial_ = 0x1001;
  int next_key_index_ = 0;
};

// The certificate's serial as upper-case hexadecimal digits, most significant first.
std::string serial_hex(const X509* certificate);
// The subject or issuer as one line of RFC 2253 text with UTF-8 kept ("CN=张三,O=...,C=CN").
std::string subject_text(const X509* certificate);
std::string issuer_text(const X509* certificate);

}  // namespace testkit
