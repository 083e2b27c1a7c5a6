// The signature check against PKCS#7 blobs made by OpenSSL in both shapes, and the SHA-1 digest
// object against OpenSSL's one-shot SHA1.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "seal/verify/sha1_digest.h"
#include "seal/verify/signature_check.h"
#include "testkit/seals/seal_fixtures.h"
#include "testkit/pki/pki_writers.h"

namespace seal::verify {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::sha1_of;
using testing::sign_pkcs7;

// Splitting the input at byte 10 must give the same digest as one piece. A second round after
// finish must not carry over anything from the first.
TEST(Sha1Digest, PiecesAndFinishAgreeWithOneShotDigest) {
  const Bytes text = bytes_of("The quick brown fox jumps over the lazy dog");
  Sha1Digest digest;
  digest.update(std::span(text).first(10));
  digest.update(std::span(text).subspan(10));
  digest.finish();
  EXPECT_EQ(Bytes(digest.digest().begin(), digest.digest().end()), sha1_of(text));
  // Finishing cleared the state: the next digest starts afresh.
  digest.update(text);
  digest.finish();
  EXPECT_EQ(Bytes(digest.digest().begin(), digest.digest().end()), sha1_of(text));
  // The empty input is hashed too, through the one-call form.
  const Sha1Value empty = sha1({});
  EXPECT_EQ(Bytes(empty.begin(), empty.end()), sha1_of({}));
}

TEST(SignatureCheck, BothShapesAndTheirFailures) {
  testkit::DemoPki pki;
  const testkit::Identity signer = pki.user("张三");
  const testkit::Identity other = pki.user("李四");
  const Bytes data = bytes_of("<voucher no=\"1\">amount 100.00</voucher>");
  Bytes changed = data;
  // Flipping one bit of one data byte is enough to fail both shapes.
  changed[5] ^= 1;
  const Bytes digest = sha1_of(data);
  Bytes flipped = sign_pkcs7(signer, digest, {.detached = false});
  // A bit flip near the blob's end damages the RSA signature while the content still matches the
  // data, so the failure is -32, not -33.
  flipped[flipped.size() - 20] ^= 0x40;  // inside the encrypted digest at the end of the blob

  // The SHA-1 algorithm identifier (1.3.14.3.2.26) turned into one nobody knows (1.3.14.255.2.26).
  Bytes unknown_digest = sign_pkcs7(signer, data);
  const Bytes sha1_oid = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
  for (auto at = std::search(unknown_digest.begin(), unknown_digest.end(), sha1_oid.begin(), sha1_oid.end());
       at != unknown_digest.end(); at = std::search(at + 1, unknown_digest.end(), sha1_oid.begin(), sha1_oid.end())) {
    // Each match is changed at its fifth byte, so no announced digest algorithm is known any more.
    // check_detached then refuses the blob before PKCS7_verify and reports -32.
    at[4] = 0xFF;
  }

  struct Case {
    const char* name;
    Bytes blob;
    Bytes checked;
    std::int32_t expected;
  };
  // The 32-byte content case fails on its length alone (-36), before any digest is compared.
  const Case cases[] = {
      {"detached", sign_pkcs7(signer, data), data, 0},
      {"detached with signed attributes", sign_pkcs7(signer, data, {.attributes = true}), data, 0},
      {"detached, one data byte changed", sign_pkcs7(signer, data), changed, -32},
      {"detached with attributes, data changed", sign_pkcs7(signer, data, {.attributes = true}), changed, -32},
      {"digest content", sign_pkcs7(signer, digest, {.detached = false}), data, 0},
      {"digest content, signature reversed", sign_pkcs7(signer, digest, {.detached = false, .reverse_signature = true}), data, 0},
      {"digest content of other data", sign_pkcs7(signer, digest, {.detached = false}), changed, -33},
      {"content of 32 bytes", sign_pkcs7(signer, Bytes(32, 7), {.detached = false}), data, -36},
      {"digest content, signature damaged", flipped, data, -32},
      {"no certificates", sign_pkcs7(signer, data, {.include_certificate = false}), data, -36},
      {"only another certificate",
       sign_pkcs7(signer, data, {.include_certificate = false, .extra_certificates = {other.cert()}}), data, -36},
      {"unknown digest algorithm", unknown_digest, data, -32},
      {"not DER", bytes_of("MIIB not a signature"), data, -36},
      {"empty", {}, data, -36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_signature(c.blob, std::span<const std::uint8_t>(c.checked)).code, c.expected);
  }
}

TEST(SignatureCheck, SignerCertificateIsFoundByIssuerAndSerial) {
  testkit::DemoPki pki;
  const testkit::Identity signer = pki.user("张三");
  const testkit::Identity other = pki.user("李四");
  // The other certificate comes first among the blob's certificates.
  const Bytes blob =
      sign_pkcs7(signer, bytes_of("x"), {.include_certificate = false, .extra_certificates = {other.cert()}});
  const Bytes with_both = sign_pkcs7(
      signer, bytes_of("x"), {.include_certificate = false, .extra_certificates = {other.cert(), signer.cert()}});
  // With both certificates present, the lookup skips the first one and returns the signer's DER.
  const SignatureCheck found = check_signature(with_both, std::nullopt);
  EXPECT_EQ(found.code, 0);
  EXPECT_EQ(found.certificate, bytes_of(testkit::certificate_der(signer.cert())));
  // With only the other certificate, no issuer and serial match, so the result is -36.
  EXPECT_EQ(check_signature(blob, std::nullopt).code, -36);
  // Every cut-short blob is refused without reading past its end.
  for (std::size_t length = 0; length < with_both.size(); length += 7) {
    EXPECT_EQ(check_signature(std::span(with_both).first(length), std::nullopt).code, -36) << length;
  }
}

TEST(SignatureCheck, SignedSealMapping) {
  // Codes outside the three remapped ones, success included, pass through unchanged.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{-36, -45}, {-33, -47}, {-32, -46}, {0, 0}, {-15, -15}, {-17, -17}};
  for (const auto& [local, mapped] : cases) EXPECT_EQ(signed_seal_result(local), mapped) << local;
}

}  // namespace
}  // namespace seal::verify
