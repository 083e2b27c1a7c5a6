/*
 * Builds signing material for verification tests with OpenSSL directly. It makes SHA-1 PKCS#7
 * signatures, detached or with the content inside, and seal records with a drawn round PNG stamp
 * and GBK text fields. It also makes signed seals whose signed content is the data, the signing
 * time and the seal encoding, joined in that order. A seal's issuer signature is made last, over
 * the encoding of the otherwise finished record, so a field set after sign_issuer would not be
 * covered.
 */
#include "testkit/seals/seal_fixtures.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "platform/base/openssl_handles.h"
#include "platform/codepage/codepage.h"
#include "seal/records/picture_blocks.h"
#include "seal/records/seal_codec.h"
#include "testkit/pki/pki_writers.h"
#include "testkit/report/picture_samples.h"

namespace seal::verify::testing {
namespace {

// Turns any failing OpenSSL step into a std::runtime_error that names the step.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

Bytes der(PKCS7* p7) {
  unsigned char* out = nullptr;
  // With a null output pointer, i2d_PKCS7 allocates the buffer itself; the buffer is copied and
  // then freed with OPENSSL_free.
  const int length = i2d_PKCS7(p7, &out);
  check(length > 0, "i2d_PKCS7");
  Bytes bytes(out, out + length);
  OPENSSL_free(out);
  return bytes;
}

Bytes round_stamp_png(int size) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Pixel centres are mapped to the range -1..1. A pixel is opaque when its squared distance
      // from the centre lies between 0.86 and 0.98, which draws a thin ring, and transparent
      // elsewhere; every pixel uses the seal red.
      const double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
      const double d = dx * dx + dy * dy;
      rgba.insert(rgba.end(), {0xD8, 0x1E, 0x1E, std::uint8_t(d <= 0.98 && d >= 0.86 ? 255 : 0)});
    }
  return bytes_of(testkit::encode_png_rgba(size, size, rgba));
}

template <std::size_t N>
void set_text(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  // At most N - 1 bytes are copied, so a zero always ends the field.
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

std::unique_ptr<SealRecord> base_seal(int size) {
  auto seal = std::make_unique<SealRecord>();
  std::memset(seal.get(), 0, sizeof(SealRecord));
  seal->version = 1;
  set_text(seal->seal_id, "SEAL-0001");
  // The name and owner are converted to GBK before they are stored.
  set_text(seal->seal_name, platform::utf8_to_gbk("财务专用章"));
  const Bytes picture = round_stamp_png(size);
  std::memcpy(seal->picture, picture.data(), picture.size());
  seal->picture_length = static_cast<std::int32_t>(picture.size());
  const std::string owner = platform::utf8_to_gbk("C=CN, O=演示财政局, CN=张三");
  std::memcpy(seal->owner_name, owner.data(), owner.size());
  seal->owner_name_length = static_cast<std::int32_t>(owner.size());
  set_text(seal->valid_from, "2026-01-01 00:00:00");
  set_text(seal->valid_to, "2030-12-31 23:59:59");
  return seal;
}

void sign_issuer(SealRecord& seal, const testkit::Identity* issuer) {
  // A null issuer leaves the issuer signature empty, with length 0.
  if (issuer == nullptr) return;
  // The signature covers the record's encoding made with false as the second argument, taken while
  // the signature field is still empty.
  const Bytes signature = sign_pkcs7(*issuer, records::encode_seal(seal, false));
  std::memcpy(seal.issuer_signature, signature.data(), signature.size());
  seal.issuer_signature_length = static_cast<std::int32_t>(signature.size());
}

}  // namespace

Bytes sha1_of(std::span<const std::uint8_t> bytes) {
  Bytes out(SHA_DIGEST_LENGTH);
  SHA1(bytes.data(), bytes.size(), out.data());
  return out;
}

Bytes sign_pkcs7(const testkit::Identity& signer, std::span<const std::uint8_t> content, SignOptions options) {
  // PKCS7_PARTIAL defers signing so that signers and extra certificates can be added first;
  // PKCS7_final then reads the content and signs. PKCS7_BINARY keeps the content bytes as given,
  // with no line-ending conversion.
  int flags = PKCS7_BINARY | PKCS7_PARTIAL;
  if (options.detached) flags |= PKCS7_DETACHED;
  // Without attributes, the signature is over the content digest itself rather than over a signed
  // attribute set.
  if (!options.attributes) flags |= PKCS7_NOATTR;
  if (!options.include_certificate) flags |= PKCS7_NOCERTS;
  platform::Pkcs7Ptr p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
  check(p7 != nullptr, "PKCS7_sign");
  check(PKCS7_sign_add_signer(p7.get(), signer.cert(), signer.pkey(), EVP_sha1(), flags) != nullptr,
        "PKCS7_sign_add_signer");
  for (const X509* extra : options.extra_certificates) {
    check(PKCS7_add_certificate(p7.get(), const_cast<X509*>(extra)) == 1, "add certificate");
  }
  platform::BioPtr in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  check(PKCS7_final(p7.get(), in.get(), flags) == 1, "PKCS7_final");
  if (options.reverse_signature) {
    // Reversing the first signer's signature bytes after signing keeps the blob well-formed, but
    // the signature no longer verifies.
    PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
    unsigned char* data = si->enc_digest->data;
    std::reverse(data, data + si->enc_digest->length);
  }
  return der(p7.get());
}

std::unique_ptr<SealRecord> make_seal(const testkit::Identity* issuer, std::string_view params, std::string_view cn,
                                      int size) {
  auto seal = base_seal(size);
  seal->picture_kind = 3;
  seal->picture_flags = 0x10;
  const std::string owner = platform::utf8_to_gbk("C=CN, O=演示财政局, CN=" + std::string(cn));
  std::memset(seal->owner_name, 0, sizeof seal->owner_name);
  std::memcpy(seal->owner_name, owner.data(), owner.size());
  seal->owner_name_length = static_cast<std::int32_t>(owner.size());
  // The picture-block store is cleared, then the params are stored as block 0. picture_params[0]
  // keeps what store_picture_block returns, and [1] keeps the params length; empty params leave
  // both zero.
  records::clear_picture_blocks();
  if (!params.empty()) {
    seal->picture_params[0] =
        records::store_picture_block(0, {reinterpret_cast<const std::uint8_t*>(params.data()), params.size()});
    seal->picture_params[1] = static_cast<std::int32_t>(params.size());
  }
  // The issuer signs last, after the owner and params are set, so its signature covers them.
  sign_issuer(*seal, issuer);
  return seal;
}

std::unique_ptr<SealRecord> make_dated_seal(const testkit::Identity* issuer, int left, int top, int height,
                                            int width) {
  auto seal = base_seal(160);
  seal->picture_kind = 1;
  seal->picture_params[0] = left;
  seal->picture_params[1] = top;
  seal->picture_params[2] = height;
  seal->picture_params[3] = width;
  sign_issuer(*seal, issuer);
  return seal;
}

Bytes make_signed_seal(const SealRecord& seal, const testkit::Identity& signer, std::span<const std::uint8_t> data,
                       std::string_view signing_time,
                       std::function<Bytes(std::span<const std::uint8_t>)> make_signature) {
  auto signed_seal = std::make_unique<SignedSeal>();
  // The record is allocated on the heap and zero-filled, so unset fields read as empty.
  std::memset(signed_seal.get(), 0, sizeof(SignedSeal));
  signed_seal->version = 2;
  signed_seal->seal = seal;
  set_text(signed_seal->signing_time, signing_time);
  const std::string certificate = testkit::certificate_der(signer.cert());
  std::memcpy(signed_seal->signer_certificate, certificate.data(), certificate.size());
  signed_seal->signer_certificate_length = static_cast<std::int32_t>(certificate.size());

  // What the signer signs: the data, the signing time text, the seal's encoding.
  Bytes content(data.begin(), data.end());
  content.insert(content.end(), signing_time.begin(), signing_time.end());
  const Bytes seal_encoding = records::encode_seal(seal, true);
  content.insert(content.end(), seal_encoding.begin(), seal_encoding.end());

  // A make_signature hook replaces the default detached PKCS#7. An empty result leaves the
  // signature field zero, with length 0.
  const Bytes signature = make_signature ? make_signature(content) : sign_pkcs7(signer, content);
  if (!signature.empty()) std::memcpy(signed_seal->signature, signature.data(), signature.size());
  signed_seal->signature_length = static_cast<std::int32_t>(signature.size());
  return records::encode_signed_seal(*signed_seal, true);
}

}  // namespace seal::verify::testing
