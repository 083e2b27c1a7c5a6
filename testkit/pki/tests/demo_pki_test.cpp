#include "testkit/pki/demo_pki.h"

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/x509v3.h>

#include <set>
#include <string>

#include "platform/base/error.h"
#include "testkit/pki/tests/pki_test_support.h"

namespace testkit {
namespace {

std::string octets(const ASN1_OCTET_STRING* value) {
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                     static_cast<size_t>(ASN1_STRING_length(value)));
}

const ASN1_STRING* name_entry(const X509_NAME* name, int nid, int* type = nullptr) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return nullptr;
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  if (type) *type = ASN1_STRING_type(value);
  return value;
}

// One DemoPki for the whole file: making its authorities costs two key generations.
DemoPki& pki() {
  static DemoPki instance;
  return instance;
}

TEST(DemoPki, UserCertificateCarriesChineseNameAndAuthorityKeyIdentifier) {
  const Identity user = pki().user("张三");
  const X509_NAME* subject = X509_get_subject_name(user.cert());

  int type = 0;
  const ASN1_STRING* cn = name_entry(subject, NID_commonName, &type);
  ASSERT_NE(cn, nullptr);
  EXPECT_EQ(type, V_ASN1_UTF8STRING);
  EXPECT_EQ(octets(cn), "\xE5\xBC\xA0\xE4\xB8\x89");  // 张三 in UTF-8
  const ASN1_STRING* country = name_entry(subject, NID_countryName, &type);
  ASSERT_NE(country, nullptr);
  EXPECT_EQ(type, V_ASN1_PRINTABLESTRING);
  EXPECT_EQ(octets(country), "CN");
  EXPECT_NE(name_entry(subject, NID_organizationName), nullptr);

  // The authority key identifier must name the seal issuer's subject key identifier.
  const ASN1_OCTET_STRING* issuer_skid = X509_get0_subject_key_id(pki().seal_issuer().cert());
  const ASN1_OCTET_STRING* authority_kid = X509_get0_authority_key_id(user.cert());
  ASSERT_NE(issuer_skid, nullptr);
  ASSERT_NE(authority_kid, nullptr);
  EXPECT_EQ(octets(authority_kid), octets(issuer_skid));
  EXPECT_NE(X509_get0_subject_key_id(user.cert()), nullptr);

  EXPECT_EQ(X509_check_private_key(user.cert(), user.pkey()), 1);
  EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(user.cert()),
                          X509_get_subject_name(pki().seal_issuer().cert())),
            0);
  EXPECT_EQ(X509_check_ca(user.cert()), 0);
  EXPECT_EQ(X509_check_ca(pki().seal_issuer().cert()), 1);
  EXPECT_NE(X509_get_key_usage(user.cert()) & KU_NON_REPUDIATION, 0u);
}

TEST(DemoPki, ChainVerificationTellsTheKindsOfUserCertificatesApart) {
  struct Case {
    const char* name;
    Identity identity;
    int expected;
  };
  const Case cases[] = {
      {"valid", pki().user(), X509_V_OK},
      {"expired", pki().expired_user(), X509_V_ERR_CERT_HAS_EXPIRED},
      {"not yet valid", pki().not_yet_valid_user(), X509_V_ERR_CERT_NOT_YET_VALID},
      {"untrusted issuer", pki().untrusted_user(),
       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::verify_against(c.identity.cert(), {pki().seal_issuer().cert()}), c.expected);
  }
  // The untrusted user is well formed: trusting its own issuer makes it verify.
  EXPECT_EQ(test::verify_against(cases[3].identity.cert(), {pki().untrusted_issuer().cert()}),
            X509_V_OK);
}

TEST(DemoPki, RequestedSerialValidityAndExtensionsAreKept) {
  struct Case {
    std::string serial_hex;
    std::string expected_hex;
    std::string expected_der_content;
  };
  // The high bit forces a leading zero byte in DER; leading zero digits are not kept.
  const Case cases[] = {
      {"1A2B3C", "1A2B3C", "\x1A\x2B\x3C"},
      {"80", "80", std::string("\x00\x80", 2)},
      {"00FF01", "FF01", std::string("\x00\xFF\x01", 3)},
      {"0123456789ABCDEF0123456789ABCDEF", "0123456789ABCDEF0123456789ABCDEF",
       "\x01\x23\x45\x67\x89\xAB\xCD\xEF\x01\x23\x45\x67\x89\xAB\xCD\xEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial_hex);
    CertificateRequest request;
    request.serial_hex = c.serial_hex;
    const Identity identity = pki().issue(request);
    EXPECT_EQ(serial_hex(identity.cert()), c.expected_hex);
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_INTEGER(X509_get0_serialNumber(identity.cert()), &der);
    ASSERT_GT(length, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(der) + 2, static_cast<size_t>(length - 2)),
              c.expected_der_content);
    OPENSSL_free(der);
  }

  CertificateRequest request;
  request.common_name = "李四";
  request.organizational_unit = "国库处";
  request.not_before = Clock::from_time_t(1700000000);
  request.not_after = Clock::from_time_t(1900000000);
  request.authority_key_identifier = false;
  const Identity identity = pki().issue(request);
  EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notBefore(identity.cert()), 1700000000), 0);
  EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(identity.cert()), 1900000000), 0);
  EXPECT_EQ(X509_get0_authority_key_id(identity.cert()), nullptr);
  EXPECT_EQ(subject_text(identity.cert()), "CN=李四,OU=国库处,O=演示财政局,C=CN");
}

TEST(DemoPki, IssuedIdentitiesNeverShareKeysWithEachOtherOrTheAuthorities) {
  DemoPki own;  // a fresh instance, so the walk starts at its first identity
  std::vector<Identity> issued;
  std::set<std::string> serials;
  // Twice the pool: after wrapping, keys repeat among identities but never reach an authority.
  for (int i = 0; i < 2 * DemoPki::pool_size(); ++i) {
    issued.push_back(own.user("用户" + std::to_string(i)));
    serials.insert(serial_hex(issued.back().cert()));
    EXPECT_EQ(EVP_PKEY_get_bits(issued.back().pkey()), 2048);
  }
  EXPECT_EQ(serials.size(), issued.size());
  for (size_t i = 0; i < issued.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(EVP_PKEY_eq(issued[i].pkey(), own.seal_issuer().pkey()), 1);
    EXPECT_NE(EVP_PKEY_eq(issued[i].pkey(), own.untrusted_issuer().pkey()), 1);
    for (size_t j = 0; j < i && i < static_cast<size_t>(DemoPki::pool_size()); ++j)
      EXPECT_NE(EVP_PKEY_eq(issued[i].pkey(), issued[j].pkey()), 1) << "shared with " << j;
  }
  EXPECT_NE(EVP_PKEY_eq(own.seal_issuer().pkey(), own.untrusted_issuer().pkey()), 1);
}

TEST(DemoPki, TlsServerCertificatesMatchOnlyTheirHosts) {
  const Identity good = pki().tls_server();
  const Identity wrong = pki().tls_server_wrong_host();
  const Identity expired = pki().tls_server_expired();

  EXPECT_EQ(X509_check_ip_asc(good.cert(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(good.cert(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(wrong.cert(), "127.0.0.1", 0), 0);
  EXPECT_EQ(X509_check_host(wrong.cert(), "localhost", 0, 0, nullptr), 0);
  EXPECT_EQ(X509_check_ip_asc(expired.cert(), "127.0.0.1", 0), 1);

  EXPECT_NE(X509_get_extended_key_usage(good.cert()) & XKU_SSL_SERVER, 0u);
  EXPECT_EQ(test::verify_against(good.cert(), {pki().seal_issuer().cert()}), X509_V_OK);
  EXPECT_EQ(test::verify_against(wrong.cert(), {pki().seal_issuer().cert()}), X509_V_OK);
  EXPECT_EQ(test::verify_against(expired.cert(), {pki().seal_issuer().cert()}),
            X509_V_ERR_CERT_HAS_EXPIRED);
}

TEST(DemoPki, BadSerialIsAnArgumentError) {
  for (const char* serial : {"", "12G4", "0x12"}) {
    SCOPED_TRACE(serial);
    CertificateRequest request;
    request.serial_hex = serial;
    try {
      pki().issue(request);
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
      EXPECT_EQ(error.kind(), platform::ErrorKind::Argument);
    }
  }
}

}  // namespace
}  // namespace testkit
