/*
 * Parses a DER PKCS#7 signed-data blob, finds the first signer's certificate among the blob's
 * certificates by issuer and serial, and returns its DER. When data is given, the content picks
 * the path. A data-type content goes to check_digest_content, which compares it with the data's
 * SHA-1 and does a raw RSA verify, retried on the reversed signature. An absent content goes to
 * check_detached, which runs PKCS7_verify with the data behind a null filter BIO. The OpenSSL
 * error queue is cleared on the way out so no stale error reaches later calls.
 */
#include "seal/verify/signature_check.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/base/openssl_handles.h"
#include "seal/include/pelorfin.h"
#include "seal/verify/sha1_digest.h"

namespace seal::verify {
namespace {

// Clears the OpenSSL error queue so a failed parse leaves no errors for the next OpenSSL call. A
// certificate that was already found is passed through.
SignatureCheck fail(std::int32_t code, std::vector<std::uint8_t> certificate = {}) {
  ERR_clear_error();
  return {code, std::move(certificate)};
}

// Any failed setup step (no context, init, padding or digest choice) reads as a non-verifying
// signature. The queue is cleared because a failed verify leaves errors behind.
bool verify_rsa_sha1(EVP_PKEY* key, const Sha1Value& digest, const std::uint8_t* signature, std::size_t length) {
  platform::EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  const bool ok = ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) == 1 &&
                  EVP_PKEY_verify(ctx.get(), signature, length, digest.data(), digest.size()) == 1;
  ERR_clear_error();
  return ok;
}

// The digest-content shape: content = SHA-1(data), encrypted digest = RSA over SHA-1(content).
std::int32_t check_digest_content(const ASN1_OCTET_STRING* content, PKCS7_SIGNER_INFO* signer, X509* certificate,
                                  std::span<const std::uint8_t> data) {
  // The content must be exactly a SHA-1 digest. Any other length is a format error, raised before
  // any hashing.
  if (ASN1_STRING_length(content) != 20) return CSS_ERR_SIGNATURE_FORMAT;
  const Sha1Value data_digest = sha1(data);
  if (std::memcmp(ASN1_STRING_get0_data(content), data_digest.data(), 20) != 0) return CSS_ERR_SEAL_MODIFIED;

  EVP_PKEY* key = X509_get0_pubkey(certificate);
  if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return CSS_ERR_NO_CERTIFICATE;
  // The RSA signature covers the SHA-1 of the 20 content bytes, not the data, so the content
  // digest is itself hashed once more before verifying.
  const Sha1Value content_digest = sha1({ASN1_STRING_get0_data(content), 20});
  if (signer->enc_digest == nullptr) return CSS_ERR_SEAL_ISSUER_SIGNATURE;
  const std::uint8_t* signature = ASN1_STRING_get0_data(signer->enc_digest);
  const auto length = static_cast<std::size_t>(ASN1_STRING_length(signer->enc_digest));
  if (verify_rsa_sha1(key, content_digest, signature, length)) return CSS_OK;
  // This is the second attempt, with the signature bytes in reverse order (e.g. a 256-byte
  // signature stored little-endian). The signature is refused only when both attempts fail.
  std::vector<std::uint8_t> reversed(signature, signature + length);
  std::reverse(reversed.begin(), reversed.end());
  if (verify_rsa_sha1(key, content_digest, reversed.data(), reversed.size())) return CSS_OK;
  return CSS_ERR_SEAL_ISSUER_SIGNATURE;
}

// True when OpenSSL knows every digest algorithm the blob announces. PKCS7_verify of this
// OpenSSL (3.0) loses its copy of the data when it cannot set up a digest, so such blobs are
// refused before it is called.
bool digests_known(const PKCS7* p7) {
  // md_algs lists the digest algorithms the blob announces. An empty list passes the loop and
  // returns true.
  const STACK_OF(X509_ALGOR)* algorithms = p7->d.sign->md_algs;
  for (int i = 0; i < sk_X509_ALGOR_num(algorithms); ++i) {
    if (EVP_get_digestbyobj(sk_X509_ALGOR_value(algorithms, i)->algorithm) == nullptr) return false;
  }
  return true;
}

std::int32_t check_detached(PKCS7* p7, std::span<const std::uint8_t> data) {
  // The blob is refused before PKCS7_verify sees it, with the same code a bad signature gets.
  if (!digests_known(p7)) return CSS_ERR_SEAL_ISSUER_SIGNATURE;
  platform::BioPtr content(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
  if (!content) return CSS_ERR_SEAL_ISSUER_SIGNATURE;
  // The content goes in behind a pass-through filter: handed a memory BIO, OpenSSL 3.0's
  // PKCS7_verify makes its own copy of it and loses that copy when it refuses the digest setup.
  platform::BioPtr in(BIO_new(BIO_f_null()));
  if (!in) return CSS_ERR_SEAL_ISSUER_SIGNATURE;
  // PKCS7_verify reads the data through the filter, which passes the bytes of content on
  // unchanged.
  BIO_push(in.get(), content.get());
  // The chain is not verified (PKCS7_NOVERIFY); the bytes are taken as they are (PKCS7_BINARY).
  const int ok = PKCS7_verify(p7, nullptr, nullptr, in.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY);
  ERR_clear_error();
  return ok == 1 ? CSS_OK : CSS_ERR_SEAL_ISSUER_SIGNATURE;
}

}  // namespace

SignatureCheck check_signature(std::span<const std::uint8_t> blob,
                               std::optional<std::span<const std::uint8_t>> data) {
  // An empty blob is a format error, and so is one longer than the long length d2i_PKCS7 takes.
  if (blob.empty() || blob.size() > static_cast<std::size_t>(LONG_MAX)) return fail(CSS_ERR_SIGNATURE_FORMAT);
  const unsigned char* p = blob.data();
  // d2i_PKCS7 advances p. A truncated or malformed blob yields null, which is a format error.
  platform::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(blob.size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) return fail(CSS_ERR_SIGNATURE_FORMAT);
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
  if (signers == nullptr || sk_PKCS7_SIGNER_INFO_num(signers) == 0) return fail(CSS_ERR_SIGNATURE_FORMAT);
  // Only the first signer is used. Any further signers are ignored.
  PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  const PKCS7_ISSUER_AND_SERIAL* id = signer->issuer_and_serial;
  if (id == nullptr || p7->d.sign->cert == nullptr) return fail(CSS_ERR_SIGNATURE_FORMAT);
  // The certificate is matched by issuer and serial, not by position, so other certificates placed
  // before it are skipped.
  X509* certificate = X509_find_by_issuer_and_serial(p7->d.sign->cert, id->issuer, id->serial);
  if (certificate == nullptr) return fail(CSS_ERR_SIGNATURE_FORMAT);

  unsigned char* der = nullptr;
  const int der_length = i2d_X509(certificate, &der);
  if (der_length <= 0) return fail(CSS_ERR_KEY_UNKNOWN);
  // The DER is copied into the result and OpenSSL's buffer is freed at once. The certificate is
  // therefore returned even when the data check later fails.
  SignatureCheck result{CSS_OK, std::vector<std::uint8_t>(der, der + der_length)};
  OPENSSL_free(der);
  if (!data) return result;

  const PKCS7* contents = p7->d.sign->contents;
  // A data-type content whose octet string is null counts as detached, just like no content at
  // all.
  const bool has_content = contents != nullptr && !(PKCS7_type_is_data(contents) && contents->d.data == nullptr);
  if (has_content) {
    // A content of any other PKCS#7 type is a format error. The certificate that was found is
    // still returned.
    if (!PKCS7_type_is_data(contents)) return fail(CSS_ERR_SIGNATURE_FORMAT, std::move(result.certificate));
    result.code = check_digest_content(contents->d.data, signer, certificate, *data);
  } else {
    result.code = check_detached(p7.get(), *data);
  }
  ERR_clear_error();
  return result;
}

std::int32_t signed_seal_result(std::int32_t signature_result) {
  switch (signature_result) {
    case CSS_ERR_SIGNATURE_FORMAT: return CSS_ERR_SEAL_SIGNATURE_FORMAT;
    case CSS_ERR_SEAL_MODIFIED: return CSS_ERR_SIGNED_SEAL_TAMPERED;
    case CSS_ERR_SEAL_ISSUER_SIGNATURE: return CSS_ERR_SEAL_SIGNATURE_INVALID;
    default: return signature_result;
  }
}

}  // namespace seal::verify
