/*
 * Checks the certificate helpers against certificates issued by a demo PKI that the whole suite
 * shares. It covers certificate_item's six items for every accepted input form, serial grouping,
 * name quoting and truncation, the X.500 name text, the codes for unknown items and unreadable
 * input, and signer_certificate's lookup by issuer and serial. Texts are compared with GBK
 * conversions of UTF-8 literals, since the items come back in GBK.
 */
#include <gtest/gtest.h>

#include <openssl/pkcs7.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/codepage/codepage.h"
#include "seal/include/pelorfin.h"
#include "seal/records/certificate_items.h"
#include "seal/records/certificate_reader.h"
#include "seal/records/signature_certificate.h"
#include "seal/records/x500_name.h"
#include "seal/include/seal_error.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"

namespace seal::records {
namespace {

using namespace std::chrono;

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The item's code and text (empty when there is none).
struct ItemResult {
  std::int32_t code;
  std::string text;
};

// Folds a missing text into an empty string so that tests can compare .text directly; the code is
// kept for the error cases.
ItemResult item_of(const std::string& certificate, int item) {
  const CertificateItem found = certificate_item(bytes(certificate), item);
  return {found.code, found.text.value_or("")};
}

class CertificateItems : public ::testing::Test {
 protected:
  // One DemoPki per suite keeps every issued identity under the same seal issuer, whose name item
  // 2 reads back.
  static void SetUpTestSuite() { pki_ = new testkit::DemoPki(); }
  static void TearDownTestSuite() { delete pki_; }
  static testkit::DemoPki& pki() { return *pki_; }

  // Every identity gets the same validity times, which items 4 and 5 render as 14-digit texts;
  // only the serial, name and organisation vary.
  static testkit::Identity user(const std::string& serial, const std::string& name = "张三",
                                const std::string& organization = "演示财政局") {
    testkit::CertificateRequest request;
    request.common_name = name;
    request.organization = organization;
    request.serial_hex = serial;
    request.not_before = sys_days{2024y / 1 / 2} + 3h + 4min + 5s;
    request.not_after = sys_days{2034y / 12 / 31} + 23h + 59min + 58s;
    return pki().issue(request);
  }

 private:
  static inline testkit::DemoPki* pki_ = nullptr;
};

TEST_F(CertificateItems, EveryInputFormGivesTheSameItems) {
  const auto identity = user("1A2B3C");
  const X509* cert = identity.cert();
  const X509* issuer = pki().seal_issuer().cert();
  const struct {
    std::string name;
    std::string input;
  } forms[] = {
      {"DER", testkit::certificate_der(cert)},
      {"PEM with LF", testkit::certificate_pem(cert, testkit::LineEnd::Lf)},
      {"PEM with CRLF", testkit::certificate_pem(cert, testkit::LineEnd::CrLf)},
      {"PKCS#7 bundle, user first", testkit::pkcs7_bundle_der({cert, issuer})},
      {"PKCS#12 without password", testkit::pkcs12_der(identity, {issuer})},
  };
  // Item 6 lists the subject parts in encoded order, joined by ", ".
  const std::string subject = platform::utf8_to_gbk("C=CN, O=演示财政局, CN=张三");
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    // Serial 1A2B3C is grouped two bytes from the end: 1A, then 2B3C.
    EXPECT_EQ(item_of(form.input, 1).text, "1A 2B3C");
    EXPECT_EQ(item_of(form.input, 2).text, platform::utf8_to_gbk("演示印章签发CA"));
    EXPECT_EQ(item_of(form.input, 3).text, platform::utf8_to_gbk("张三"));
    EXPECT_EQ(item_of(form.input, 4).text, "20240102030405");
    EXPECT_EQ(item_of(form.input, 5).text, "20341231235958");
    EXPECT_EQ(item_of(form.input, 6).text, subject);
  }
}

TEST_F(CertificateItems, SerialsGroupTwoBytesFromTheEnd) {
  const struct {
    std::string serial;
    std::string text;
  } cases[] = {
      {"01", "01"},
      {"0102", "0102"},
      {"0A1B2C", "0A 1B2C"},
      {"80AB", "00 80AB"},  // the sign byte of the encoding is part of the serial's bytes
      {"0102030405060708090A0B0C0D0E0F1011121314", "0102 0304 0506 0708 090A 0B0C 0D0E 0F10 1112 1314"},
  };
  // 80AB has its high bit set, so the DER integer carries a leading 00 and the three bytes group
  // as "00 80AB"; twenty bytes make ten groups.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(item_of(testkit::certificate_der(user(c.serial).cert()), 1).text, c.text);
  }
}

TEST_F(CertificateItems, CommonNameFallsBackToOrganisationAndValuesAreQuoted) {
  // An empty common name makes item 3 fall back to the organisation, and the comma in it forces
  // quotes.
  const auto no_name = testkit::certificate_der(user("05", "", "Finance, Bureau").cert());
  EXPECT_EQ(item_of(no_name, 3).text, "\"Finance, Bureau\"");
  EXPECT_EQ(item_of(no_name, 6).text, "C=CN, O=\"Finance, Bureau\"");
  const auto quote = testkit::certificate_der(user("06", "a\"b").cert());
  // An embedded quote is doubled inside the surrounding quotes.
  EXPECT_EQ(item_of(quote, 3).text, "\"a\"\"b\"");
  const auto long_name = testkit::certificate_der(user("07", std::string(200, 'n')).cert());
  // A 200-character name is cut to 127 characters.
  EXPECT_EQ(item_of(long_name, 3).text, std::string(127, 'n'));
}

TEST(X500NameText, UsesThePlatformKeysInEncodedOrderWithPlusForMultiValuedParts) {
  X509_NAME* name = X509_NAME_new();
  auto add = [&](const char* field, const char* value, int set) {
    ASSERT_EQ(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value), -1,
                                         -1, set),
              1);
  };
  add("C", "CN", 0);
  add("ST", "北京", 0);
  add("L", "Haidian", 0);
  add("street", "1 Road", 0);
  add("OU", "Unit A", 0);
  // Passing set -1 adds the entry to the previous RDN, which gives the "OU=Unit A + OU=Unit B"
  // part.
  add("OU", "Unit B", -1);  // joins the previous part
  add("emailAddress", "a@b.cn", 0);
  add("serialNumber", "42", 0);
  // An attribute without a platform key is written as OID. followed by its dotted number.
  add("1.2.3.4", "x", 0);
  // A leading space forces quotes around the value.
  add("CN", " padded", 0);
  EXPECT_EQ(x500_name_text(name, ", "),
            platform::utf8_to_gbk("C=CN, S=北京, L=Haidian, STREET=1 Road, OU=Unit A + OU=Unit B, E=a@b.cn, "
                                  "SERIALNUMBER=42, OID.1.2.3.4=x, CN=\" padded\""));
  // The first 14 bytes are "C=CN" (4), the separator (2), "S=" (2), the GBK text (4) and the
  // separator (2). This shows the second argument replaces ", " between parts.
  EXPECT_EQ(x500_name_text(name, "\r\n").substr(0, 14), "C=CN\r\nS=" + platform::utf8_to_gbk("北京") + "\r\n");
  X509_NAME_free(name);
}

// How much of a text reaches the caller's buffer is the export's copy rule (seal/api).
TEST_F(CertificateItems, OnlyItemsOneToSixHaveAText) {
  const auto der = testkit::certificate_der(user("1A2B3C").cert());
  // Items outside 1..6 are not errors: they give CSS_OK and no text.
  for (int item : {0, 7, 100}) {
    SCOPED_TRACE(item);
    const CertificateItem found = certificate_item(bytes(der), item);
    EXPECT_EQ(found.code, CSS_OK);
    EXPECT_FALSE(found.text.has_value());
  }
}

TEST_F(CertificateItems, UnreadableInputGivesMinus17) {
  const auto der = testkit::certificate_der(user("1A").cert());
  // Empty input, plain text, a tiny sequence holding only an integer, half of a DER certificate
  // and a PEM whose body is no certificate must each give CSS_ERR_KEY_UNKNOWN.
  const std::string inputs[] = {
      "",
      "not a certificate",
      std::string("\x30\x03\x02\x01\x05", 5),
      der.substr(0, der.size() / 2),
      "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.size());
    EXPECT_EQ(item_of(input, 3).code, CSS_ERR_KEY_UNKNOWN);
  }
}

TEST_F(CertificateItems, SignerCertificateComesFromTheSignatureByIssuerAndSerial) {
  const auto signer = user("0B");
  const auto other = user("0C", "李四");
  const std::string content = "voucher text";
  BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  STACK_OF(X509)* extra = sk_X509_new_null();
  // Another certificate comes first in the bundle, so taking the first certificate would give the
  // wrong one; only a lookup by issuer and serial passes.
  sk_X509_push(extra, other.cert());  // another certificate first in the bundle
  PKCS7* p7 = PKCS7_sign(signer.cert(), signer.pkey(), extra, data, PKCS7_DETACHED | PKCS7_BINARY);
  ASSERT_NE(p7, nullptr);
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7, &der);
  const std::string signature(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  PKCS7_free(p7);
  sk_X509_free(extra);
  BIO_free(data);

  const auto certificate = signer_certificate(bytes(signature));
  EXPECT_EQ(std::string(certificate.begin(), certificate.end()), testkit::certificate_der(signer.cert()));

  // Empty input, garbage, a certificate bundle and a truncated signature must each throw SealError
  // with CSS_ERR_SIGNATURE_FORMAT.
  const std::string unreadable[] = {"", "garbage", testkit::pkcs7_bundle_der({signer.cert()}),
                                    signature.substr(0, signature.size() - 10)};
  for (const auto& input : unreadable) {
    SCOPED_TRACE(input.size());
    try {
      signer_certificate(bytes(input));
      ADD_FAILURE() << "no error";
    } catch (const SealError& e) {
      EXPECT_EQ(e.code(), CSS_ERR_SIGNATURE_FORMAT);
    }
  }
}

}  // namespace
}  // namespace seal::records
