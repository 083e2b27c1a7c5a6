/*
 * Builds X.509 certificates with OpenSSL for the demo PKI, signing them under two self-signed
 * authorities that the constructor makes first. Every certificate goes through issue(), which
 * picks a key, serial, names, validity and extensions from a CertificateRequest and then signs
 * with the issuer's key. The user and TLS helpers only fill in a request. Keys come from the
 * shared pool in key_pool: slots 0 and 1 go to the authorities, and the following slots rotate
 * through the identities of this instance. Each OpenSSL failure is turned into a platform::Error
 * by throw_openssl_failure.
 */
#include "testkit/pki/demo_pki.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include "platform/base/error.h"
#include "platform/base/openssl_handles.h"
#include "testkit/pki/key_pool.h"
#include "testkit/pki/openssl_failure.h"

namespace testkit {
namespace {

using detail::check_openssl;
using detail::pooled_key;
using detail::throw_openssl_failure;

// Pool slots 0 and 1 hold the seal issuer's and the untrusted issuer's keys; the rest are
// handed to issued identities in turn.
constexpr int kAuthorityKeys = 2;
// With six identity keys the identities cycle through slots 2 to 7, so the seventh identity issued
// by one DemoPki gets the same key as the first.
constexpr int kIdentityKeys = 6;

// The shared_ptr frees the object with its OpenSSL free function when the last copy of a
// Certificate, PrivateKey or Identity goes away.
Certificate adopt(X509* certificate) { return Certificate(certificate, X509_free); }
PrivateKey adopt(EVP_PKEY* key) { return PrivateKey(key, EVP_PKEY_free); }

void add_name_entry(X509_NAME* name, int nid, int string_type, const std::string& value) {
  // An empty value adds no entry, so an empty organizational_unit leaves OU out of the subject
  // entirely.
  if (value.empty()) return;
  // The position -1 appends, so entries appear in the order of the calls: C, O, OU, CN.
  check_openssl(X509_NAME_add_entry_by_NID(name, nid, string_type,
                                           reinterpret_cast<const unsigned char*>(value.data()),
                                           static_cast<int>(value.size()), -1, 0),
                "adding a name entry");
}

void set_time(ASN1_TIME* field, Clock::time_point when) {
  // to_time_t drops anything below a second, which is why only whole seconds of a requested
  // validity survive.
  if (ASN1_TIME_set(field, Clock::to_time_t(when)) == nullptr)
    throw_openssl_failure("setting a validity time");
}

void add_extension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
  if (extension == nullptr) throw_openssl_failure("making extension " + value);
  // X509_add_ext stores a copy, so the local extension is freed before the result is checked, and
  // it is not leaked when check_openssl throws.
  const int added = X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
  check_openssl(added, "adding an extension");
}

std::string join_alt_names(const CertificateRequest& request) {
  std::string text;
  for (const auto& ip : request.ip_addresses) text += (text.empty() ? "" : ",") + ("IP:" + ip);
  for (const auto& dns : request.dns_names) text += (text.empty() ? "" : ",") + ("DNS:" + dns);
  return text;
}

std::string name_text(const X509_NAME* name) {
  const platform::BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio) throw_openssl_failure("allocating a memory BIO");
  // RFC 2253 flags normally escape bytes above 0x7F; clearing that flag keeps UTF-8 names such as
  // Chinese common names readable in the text.
  const unsigned long flags = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
  if (X509_NAME_print_ex(bio.get(), name, 0, flags) < 0) throw_openssl_failure("printing a name");
  char* data = nullptr;
  // The memory BIO's data is not null-terminated, so the string is built from the returned length.
  const long length = BIO_get_mem_data(bio.get(), &data);
  std::string text(data, static_cast<size_t>(length));
  return text;
}

CertificateRequest authority_request(const std::string& organization, const std::string& name,
                                     int key_slot) {
  CertificateRequest request;
  // A fixed pool slot is set here, so issue() never calls next_key() for an authority and the
  // identity rotation starts at slot 2.
  request.key = pooled_key(key_slot);
  request.organization = organization;
  request.common_name = name;
  request.certificate_authority = true;
  request.self_signed = true;
  // A validity of three years back to ten years ahead keeps the roots valid around every user
  // certificate, including the expired and not-yet-valid ones.
  request.not_before = Clock::now() - std::chrono::hours(24 * 365 * 3);
  request.not_after = Clock::now() + std::chrono::hours(24 * 365 * 10);
  return request;
}

}  // namespace

// The seal issuer is made first, and untrusted_user() needs the untrusted issuer, so both exist
// before any user certificate can be issued.
DemoPki::DemoPki() {
  seal_issuer_ = issue(authority_request("演示电子印章中心", "演示印章签发CA", 0));
  untrusted_issuer_ = issue(authority_request("Unknown Issuer Ltd", "不受信任的签发者", 1));
}

int DemoPki::pool_size() { return kIdentityKeys; }

PrivateKey DemoPki::generate_key() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  if (key == nullptr) throw_openssl_failure("generating an RSA 2048 key");
  return adopt(key);
}

PrivateKey DemoPki::next_key() {
  // The index is taken before it is incremented: the first call gives slot 2 + 0 % 6 = 2, and the
  // seventh call gives 2 + 6 % 6 = 2 again.
  return pooled_key(kAuthorityKeys + next_key_index_++ % kIdentityKeys);
}

Identity DemoPki::issue(CertificateRequest request) {
  Identity result;
  result.key = request.key ? request.key : next_key();
  // For a self-signed request the issuer is the result itself, whose key was set just above. Its
  // certificate is still empty, so the certificate check below is skipped.
  const Identity& issuer =
      request.self_signed ? result : (request.issuer ? *request.issuer : seal_issuer_);
  if (!request.self_signed && !issuer.certificate)
    throw platform::Error(platform::ErrorKind::Argument, "issuer has no certificate yet");

  Certificate certificate = adopt(X509_new());
  if (!certificate) throw_openssl_failure("allocating a certificate");
  X509* cert = certificate.get();
  check_openssl(X509_set_version(cert, X509_VERSION_3), "setting the version");

  BIGNUM* serial = nullptr;
  const std::string hex =
      request.serial_hex ? *request.serial_hex : [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%lX", next_serial_++);
        return std::string(text);
      }();
  // BN_hex2bn returns how many digits it read. Comparing that count with the string length rejects
  // trailing junk: "12G" reads 2 digits out of 3 and is refused.
  if (hex.empty() || BN_hex2bn(&serial, hex.c_str()) != static_cast<int>(hex.size())) {
    BN_free(serial);
    throw platform::Error(platform::ErrorKind::Argument, "serial is not hexadecimal: " + hex);
  }
  ASN1_INTEGER* serial_integer = BN_to_ASN1_INTEGER(serial, nullptr);
  BN_free(serial);
  if (serial_integer == nullptr) throw_openssl_failure("converting the serial");
  const int serial_set = X509_set_serialNumber(cert, serial_integer);
  ASN1_INTEGER_free(serial_integer);
  check_openssl(serial_set, "setting the serial");

  X509_NAME* subject = X509_get_subject_name(cert);
  add_name_entry(subject, NID_countryName, V_ASN1_PRINTABLESTRING, request.country);
  add_name_entry(subject, NID_organizationName, V_ASN1_UTF8STRING, request.organization);
  add_name_entry(subject, NID_organizationalUnitName, V_ASN1_UTF8STRING,
                 request.organizational_unit);
  add_name_entry(subject, NID_commonName, V_ASN1_UTF8STRING, request.common_name);
  // A self-signed certificate names its own subject as issuer. Any other certificate copies the
  // issuer certificate's subject, so the chain links by name.
  check_openssl(X509_set_issuer_name(cert, request.self_signed
                                               ? subject
                                               : X509_get_subject_name(issuer.cert())),
                "setting the issuer name");

  const auto now = Clock::now();
  // A field left unset in the request defaults to one day before now, and one year after now for
  // the end.
  set_time(X509_getm_notBefore(cert), request.not_before.value_or(now - std::chrono::hours(24)));
  set_time(X509_getm_notAfter(cert),
           request.not_after.value_or(now + std::chrono::hours(24 * 365)));
  // The public key must be set before the extensions, because the "hash" subject key identifier is
  // computed from it.
  check_openssl(X509_set_pubkey(cert, result.pkey()), "setting the public key");

  X509V3_CTX context;
  // The context's issuer certificate is what the authority key identifier reads from. For a
  // self-signed certificate that is the certificate itself.
  X509V3_set_ctx(&context, request.self_signed ? cert : issuer.cert(), cert, nullptr, nullptr, 0);
  if (request.certificate_authority) {
    add_extension(cert, &context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, &context, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  } else {
    add_extension(cert, &context, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, &context, NID_key_usage,
                  request.tls_server ? "critical,digitalSignature,keyEncipherment"
                                     : "critical,digitalSignature,nonRepudiation");
  }
  // The subject key identifier is added before the authority key identifier, so a self-signed
  // certificate already has one to refer to.
  if (request.subject_key_identifier)
    add_extension(cert, &context, NID_subject_key_identifier, "hash");
  if (request.authority_key_identifier)
    add_extension(cert, &context, NID_authority_key_identifier, "keyid:always");
  if (request.tls_server) {
    add_extension(cert, &context, NID_ext_key_usage, "serverAuth");
    const std::string alt_names = join_alt_names(request);
    if (!alt_names.empty()) add_extension(cert, &context, NID_subject_alt_name, alt_names);
  }

  // The certificate is signed with the issuer's private key, which for a root is its own key,
  // using SHA-256.
  if (X509_sign(cert, issuer.pkey(), EVP_sha256()) <= 0)
    throw_openssl_failure("signing the certificate");
  result.certificate = certificate;
  return result;
}

Identity DemoPki::user(const std::string& common_name) {
  CertificateRequest request;
  request.common_name = common_name;
  return issue(request);
}

Identity DemoPki::expired_user(const std::string& common_name) {
  CertificateRequest request;
  request.common_name = common_name;
  request.not_before = Clock::now() - std::chrono::hours(24 * 365 * 2);
  request.not_after = Clock::now() - std::chrono::hours(24);
  return issue(request);
}

Identity DemoPki::not_yet_valid_user(const std::string& common_name) {
  CertificateRequest request;
  request.common_name = common_name;
  request.not_before = Clock::now() + std::chrono::hours(24 * 30);
  request.not_after = Clock::now() + std::chrono::hours(24 * 400);
  return issue(request);
}

Identity DemoPki::untrusted_user(const std::string& common_name) {
  CertificateRequest request;
  request.common_name = common_name;
  request.issuer = &untrusted_issuer_;
  return issue(request);
}

namespace {
CertificateRequest server_request(std::vector<std::string> ips, std::vector<std::string> dns) {
  CertificateRequest request;
  request.organization = "演示电子凭证服务";
  // The common name is the first DNS name, or the first IP address when no DNS names are given.
  request.common_name = dns.empty() ? ips.front() : dns.front();
  request.tls_server = true;
  request.ip_addresses = std::move(ips);
  request.dns_names = std::move(dns);
  return request;
}
}  // namespace

Identity DemoPki::tls_server() {
  return issue(server_request({"127.0.0.1"}, {"localhost"}));
}

Identity DemoPki::tls_server_wrong_host() {
  return issue(server_request({"192.0.2.1"}, {"wrong.example"}));
}

Identity DemoPki::tls_server_expired() {
  CertificateRequest request = server_request({"127.0.0.1"}, {"localhost"});
  request.not_before = Clock::now() - std::chrono::hours(24 * 365 * 2);
  request.not_after = Clock::now() - std::chrono::hours(24);
  return issue(request);
}

std::string serial_hex(const X509* certificate) {
  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
  if (serial == nullptr) throw_openssl_failure("reading the serial");
  // BN_bn2hex prints whole bytes in upper case, so a serial requested as "ABC" reads back as
  // "0ABC", while "1001" reads back unchanged.
  char* hex = BN_bn2hex(serial);
  BN_free(serial);
  if (hex == nullptr) throw_openssl_failure("formatting the serial");
  std::string text(hex);
  OPENSSL_free(hex);
  return text;
}

std::string subject_text(const X509* certificate) {
  return name_text(X509_get_subject_name(certificate));
}

std::string issuer_text(const X509* certificate) {
  return name_text(X509_get_issuer_name(certificate));
}

}  // namespace testkit
