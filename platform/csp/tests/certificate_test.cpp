/*
 * Tests certificate decoding and its accessors against certificates that a demo PKI issues on the
 * fly. It covers the byte order of the stored serial, the display-name fallback from common name
 * to organisational unit to organisation, and the presence and size of the authority key
 * identifier. It also checks that every truncated or over-long encoding is rejected with Error.
 */
#include "platform/csp/certificate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"

namespace platform::csp {
namespace {

// Re-encodes the identity's certificate to DER and copies it into a byte vector, the form
// decode_certificate takes.
std::vector<uint8_t> der_of(const testkit::Identity& identity) {
  std::string der = testkit::certificate_der(identity.cert());
  return {der.begin(), der.end()};
}

TEST(Certificate, SerialIsStoredLeastSignificantFirstWithTheSignOctet) {
  testkit::DemoPki pki;
  struct Case {
    std::string serial_hex;
    std::vector<uint8_t> stored;
  };
  // Worked example: serial 8A01 has its top bit set, so DER encodes it as 00 8A 01; stored least
  // significant first, that gives 01 8A 00.
  const Case cases[] = {
      {"1A2B3C", {0x3c, 0x2b, 0x1a}},
      {"8A01", {0x01, 0x8a, 0x00}},  // the DER encoding needs a leading zero octet
      {"01", {0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial_hex);
    testkit::CertificateRequest request;
    request.serial_hex = c.serial_hex;
    CertificatePtr certificate = decode_certificate(der_of(pki.issue(request)));
    EXPECT_EQ(serial_number_stored(certificate.get()), c.stored);
  }
}

TEST(Certificate, SimpleDisplayNameAndAuthorityKeyIdentifier) {
  testkit::DemoPki pki;
  struct Case {
    const char* name;
    std::string common_name, unit;
    bool authority_key_id;
    std::string display_name;
  };
  const Case cases[] = {
      {"common name", "张三", "财务处", true, "张三"},
      {"organisational unit without a common name", "", "财务处", true, "财务处"},
      {"organisation only", "", "", false, "演示财政局"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::CertificateRequest request;
    request.common_name = c.common_name;
    request.organizational_unit = c.unit;
    request.authority_key_identifier = c.authority_key_id;
    CertificatePtr certificate = decode_certificate(der_of(pki.issue(request)));
    EXPECT_EQ(simple_display_name(certificate.get()), c.display_name);
    auto key_id = authority_key_identifier(certificate.get());
    EXPECT_EQ(key_id.has_value(), c.authority_key_id);
    if (key_id) {
      EXPECT_EQ(key_id->size(), 20u);  // SHA-1 of the issuer key
    }
  }
}

TEST(Certificate, EveryTruncationAndTrailingBytesFailCleanly) {
  testkit::DemoPki pki;
  const std::vector<uint8_t> der = der_of(pki.user());
  // Every proper prefix, the empty one included, must throw. One extra trailing byte must also
  // throw, while the exact encoding must decode.
  for (size_t length = 0; length < der.size(); ++length) {
    std::vector<uint8_t> prefix(der.begin(), der.begin() + static_cast<long>(length));
    EXPECT_THROW(decode_certificate(prefix), Error) << "prefix of " << length << " bytes";
  }
  std::vector<uint8_t> longer = der;
  longer.push_back(0);
  EXPECT_THROW(decode_certificate(longer), Error);
  EXPECT_NO_THROW(decode_certificate(der));
}

}  // namespace
}  // namespace platform::csp
