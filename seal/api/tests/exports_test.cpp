/*
 * Calls the library's exports in-process with hand-built seal encodings and a demo PKI, and checks
 * return codes and what each export writes into caller-owned buffers. Inputs that must fail early
 * show that argument checks come before any key or server access. Record sizes are compared with
 * what a C translation unit sees, and the certificate exports are exercised with PKCS#7 signatures
 * made through OpenSSL.
 */
#include <gtest/gtest.h>

#include <openssl/pkcs7.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "seal/include/pelorfin.h"
#include "testkit/seals/record_builders.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/pki/pki_writers.h"

namespace {

using seal::records::testing::from_hex;
using Bytes = std::vector<std::uint8_t>;

// The small signed seal of the records tests, written out by hand.
Bytes small_signed_seal() {
  using namespace seal::records::testing;
  return from_hex("30 81 99 02 01 02 04 77 " + std::string(kSmallSealHead) + " " + std::string(kSmallSealFields) +
                  " " + std::string(kSmallSealPicture) + " " + std::string(kSmallSealTail) + " " +
                  std::string(kSmallSealIssuerSignature) +
                  " 04 13 32 30 32 34 2D 30 36 2D 30 31 20 31 32 3A 30 30 3A 30 30 04 02 C1 C2 04 02 51 52");
}

// Views a string's bytes as the unsigned pointer the C exports take; the string must outlive the
// call.
const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(Exports, GetSignInfoFillsTheCallersRecord) {
  const Bytes encoding = small_signed_seal();
  auto out = std::make_unique<SignedSeal>();
  // Filling the record with 0xEE shows whether the export clears fields it never sets, which the
  // extra_text check below relies on.
  std::memset(out.get(), 0xEE, sizeof(SignedSeal));
  // On success the export returns the number of bytes it consumed, here the whole encoding.
  EXPECT_EQ(CSS_GetSignInfo(encoding.data(), static_cast<int32_t>(encoding.size()), out.get()),
            static_cast<int32_t>(encoding.size()));
  EXPECT_EQ(out->version, 2);
  EXPECT_STREQ(out->seal.seal_id, "S1");
  EXPECT_STREQ(out->signing_time, "2024-06-01 12:00:00");
  EXPECT_EQ(out->seal.picture_params[3], 70000);
  EXPECT_EQ(out->signature_length, 2);
  EXPECT_EQ(out->seal.extra_text[5], 0);  // zeroed first

  // A zero length, a null input and a 40-byte cut-off prefix are all format errors, while a null
  // output record is the general error.
  EXPECT_EQ(CSS_GetSignInfo(encoding.data(), 0, out.get()), CSS_ERR_SIGNED_SEAL_FORMAT);
  EXPECT_EQ(CSS_GetSignInfo(nullptr, 10, out.get()), CSS_ERR_SIGNED_SEAL_FORMAT);
  EXPECT_EQ(CSS_GetSignInfo(encoding.data(), 40, out.get()), CSS_ERR_SIGNED_SEAL_FORMAT);
  EXPECT_EQ(CSS_GetSignInfo(encoding.data(), static_cast<int32_t>(encoding.size()), nullptr), CSS_ERR_GENERAL);
}

TEST(Exports, SignDataAnswersItsSizeWithoutAKeyAndRefusesAnEmptySealId) {
  int32_t length = 0;
  EXPECT_EQ(CSS_SignData("data", 4, "S1", nullptr, nullptr, nullptr, &length), CSS_OK);
  // 49896 is sizeof(SignedSeal), the same value the C view reports below; a null output buffer
  // turns the call into a size query that needs no key.
  EXPECT_EQ(length, 49896);
  std::vector<unsigned char> out(49896);
  EXPECT_EQ(CSS_SignData("data", 4, "", "", "", out.data(), &length), CSS_ERR_SEAL_ID);
}

TEST(Exports, CheckTheirArgumentsBeforeAnyKeyOrServerAccess) {
  const Bytes signed_seal = small_signed_seal();
  Bytes unsigned_seal = signed_seal;  // the same with an empty signature element 04 00
  // Dropping the last two content bytes makes the final element's length byte the last byte, which
  // is then set to zero. Byte 2 is the outer sequence's one-byte length after 30 81, so it shrinks
  // by the same 2 and the encoding stays well-formed.
  unsigned_seal.resize(unsigned_seal.size() - 2);
  unsigned_seal.back() = 0x00;
  unsigned_seal[2] -= 2;
  const auto n = static_cast<int32_t>(signed_seal.size());
  const auto n_unsigned = static_cast<int32_t>(unsigned_seal.size());
  unsigned char image[64];
  int32_t image_length = sizeof image;
  int32_t value = 0;
  const unsigned char data[] = "voucher";
  const Bytes version_only = from_hex("30 03 02 01 01");  // a seal that ends after its version

  struct Case {
    const char* name;
    int32_t actual;
    int32_t expected;
  };
  // Each call runs while the array is initialised, in order, and its result is stored; the loop
  // then reports every mismatch by name. The VerifyData2 range cases pass a zero-width span and a
  // left edge beyond the right, and both are refused.
  const Case cases[] = {
      {"VerifyData unsigned", CSS_VerifyData(data, 7, unsigned_seal.data(), n_unsigned), CSS_ERR_DATA_SIGNATURE_FORMAT},
      {"VerifyData malformed", CSS_VerifyData(data, 7, data, 7), CSS_ERR_SIGNED_SEAL_FORMAT},
      {"VerifyDataEx null image", CSS_VerifyDataEx(data, 7, signed_seal.data(), n, nullptr, &image_length),
       CSS_ERR_GENERAL},
      {"VerifyDataEx null length", CSS_VerifyDataEx(data, 7, signed_seal.data(), n, image, nullptr), CSS_ERR_GENERAL},
      {"VerifyData2 right 0",
       CSS_VerifyData2(data, 7, signed_seal.data(), n, image, &image_length, 0, 0, 0, 10, "", 255), CSS_ERR_GENERAL},
      {"VerifyData2 left 1000",
       CSS_VerifyData2(data, 7, signed_seal.data(), n, image, &image_length, 1000, 0, 10, 10, "", 255),
       CSS_ERR_GENERAL},
      {"VerifyData2 malformed before range ok",
       CSS_VerifyData2(data, 7, data, 7, image, &image_length, 0, 0, 1000, 1000, "", 255),
       CSS_ERR_SIGNED_SEAL_FORMAT},
      {"VerifyStamp null", CSS_VerifyStamp(nullptr, nullptr), CSS_ERR_GENERAL},
      {"VerifyPin device 0", CSS_UK_VerifyPin(0, "1234", &value), CSS_ERR_NO_KEY},
      {"GetStamp empty id", CSS_UK_GetStamp(1, "", image, &image_length), CSS_ERR_SEAL_ID},
      {"GetStamp null id", CSS_UK_GetStamp(1, nullptr, image, &image_length), CSS_ERR_SEAL_ID},
      {"AddStamp malformed", CSS_UK_AddStamp(1, version_only.data(), 5), CSS_ERR_SEAL_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(Exports, AddStampRefusesASealWithoutIdentifier) {
  using namespace seal::records::testing;
  // The small seal with its identifier "S1" replaced by the empty text 04 01 00.
  std::string hex = std::string(kSmallSealFields);
  // 11 is the length of the hex text "04 02 53 31" including its spaces, so exactly that element
  // is replaced.
  hex.replace(hex.find("04 02 53 31"), 11, "04 01 00");
  const Bytes seal = from_hex("30 81 73 " + hex + " " + std::string(kSmallSealPicture) + " " +
                              std::string(kSmallSealTail) + " " + std::string(kSmallSealIssuerSignature));
  EXPECT_EQ(CSS_UK_AddStamp(1, seal.data(), static_cast<int32_t>(seal.size())), CSS_ERR_SEAL_ID);
}

// The export is called here with no arguments and with three, and the C file calls it with two;
// each call returns success.
TEST(Exports, VerifyCertAcceptsAnyArgumentsAndReturnsZero) {
  EXPECT_EQ(CSS_VerifyCert(), CSS_OK);
  EXPECT_EQ(CSS_VerifyCert("x", 5, "y"), CSS_OK);
}

// Defined in the C source, so the sizes come from the header as a C compiler lays the records out;
// a C/C++ layout difference would show as a mismatch.
extern "C" void pelorfin_seen_from_c(size_t* seal_size, size_t* signed_seal_size, int* verify_cert);

TEST(Exports, CCallersSeeTheSameRecordSizes) {
  size_t seal_size = 0;
  size_t signed_seal_size = 0;
  int verify_cert = -1;
  pelorfin_seen_from_c(&seal_size, &signed_seal_size, &verify_cert);
  EXPECT_EQ(seal_size, 33476u);
  EXPECT_EQ(signed_seal_size, 49896u);
  EXPECT_EQ(verify_cert, CSS_OK);
}

class CertificateExports : public ::testing::Test {
 protected:
  // The PKI is built once for the suite, shared by its tests and freed after the last one.
  static void SetUpTestSuite() { pki_ = new testkit::DemoPki(); }
  static void TearDownTestSuite() { delete pki_; }
  static inline testkit::DemoPki* pki_ = nullptr;
};

TEST_F(CertificateExports, GetCertItemInfoReadsPemAndDer) {
  const auto user = pki_->user("王五");
  // The same certificate as DER and as PEM with CRLF line ends must give identical results.
  for (const std::string& input : {testkit::certificate_der(user.cert()),
                                   testkit::certificate_pem(user.cert(), testkit::LineEnd::CrLf)}) {
    char out[64];
    int32_t length = sizeof out;
    EXPECT_EQ(CSS_GetCertItemInfo(u(input), static_cast<int32_t>(input.size()), 3, out, &length), CSS_OK);
    EXPECT_EQ(std::string(out), platform::utf8_to_gbk("王五"));
    // 5 is the four GBK bytes of the two-character name plus the terminating zero.
    EXPECT_EQ(length, 5);
    EXPECT_EQ(CSS_GetCertItemInfo(u(input), static_cast<int32_t>(input.size()), 3, nullptr, &length),
              CSS_ERR_GENERAL);
  }
  char out[16];
  int32_t length = sizeof out;
  // Input that parses as neither DER nor PEM gets the key-unknown code.
  EXPECT_EQ(CSS_GetCertItemInfo(u("garbage"), 7, 3, out, &length), CSS_ERR_KEY_UNKNOWN);
}

TEST_F(CertificateExports, GetCertWalksSizeQueryShortBufferAndCopy) {
  const auto signer = pki_->user();
  const std::string content = "voucher";
  BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  // A detached PKCS#7 signature over the content; the export must extract the signer's certificate
  // from it.
  PKCS7* p7 = PKCS7_sign(signer.cert(), signer.pkey(), nullptr, data, PKCS7_DETACHED | PKCS7_BINARY);
  ASSERT_NE(p7, nullptr);
  unsigned char* der = nullptr;
  const int der_length = i2d_PKCS7(p7, &der);
  const std::string signature(reinterpret_cast<char*>(der), static_cast<std::size_t>(der_length));
  OPENSSL_free(der);
  PKCS7_free(p7);
  BIO_free(data);
  const std::string expected = testkit::certificate_der(signer.cert());
  const auto n = static_cast<int32_t>(signature.size());

  int32_t length = 0;
  EXPECT_EQ(CSS_GetCert(u(signature), n, nullptr, &length), CSS_OK);
  EXPECT_EQ(length, static_cast<int32_t>(expected.size()));
  std::vector<unsigned char> buffer(expected.size());
  // One byte short: the export answers no-memory but writes the needed size into length, so the
  // retry with that length succeeds.
  length = static_cast<int32_t>(expected.size()) - 1;
  EXPECT_EQ(CSS_GetCert(u(signature), n, buffer.data(), &length), CSS_ERR_NO_MEMORY);
  EXPECT_EQ(length, static_cast<int32_t>(expected.size()));
  EXPECT_EQ(CSS_GetCert(u(signature), n, buffer.data(), &length), CSS_OK);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
  // Bytes that are not a PKCS#7 signature give the signature-format code.
  EXPECT_EQ(CSS_GetCert(u("garbage"), 7, buffer.data(), &length), CSS_ERR_SIGNATURE_FORMAT);
}

}  // namespace
