/*
 * Extracts the signer's certificate from a DER PKCS#7 signed-data blob through OpenSSL, turning
 * every parse or lookup failure into one SealError.
 */
#include "seal/records/signature_certificate.h"

#include <openssl/err.h>

#include "platform/base/openssl_handles.h"
#include "seal/include/pelorfin.h"
#include "seal/include/seal_error.h"

namespace seal::records {
namespace {

// Clears the OpenSSL error queue so that errors left by d2i_PKCS7 or the lookup do not linger into
// later calls, then throws CSS_ERR_SIGNATURE_FORMAT.
[[noreturn]] void unreadable(const char* what) {
  ERR_clear_error();
  throw SealError(CSS_ERR_SIGNATURE_FORMAT, platform::ErrorKind::Format, what);
}

}  // namespace

std::vector<std::uint8_t> signer_certificate(std::span<const std::uint8_t> signature) {
  const unsigned char* p = signature.data();
  platform::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(signature.size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) unreadable("not PKCS#7 signed data");
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
  if (signers == nullptr || sk_PKCS7_SIGNER_INFO_num(signers) == 0) unreadable("signature without signer");
  const PKCS7_ISSUER_AND_SERIAL* id = sk_PKCS7_SIGNER_INFO_value(signers, 0)->issuer_and_serial;
  if (id == nullptr || p7->d.sign->cert == nullptr) unreadable("signer certificate missing");
  // The returned certificate belongs to the blob's certificate stack and is freed with p7, so here
  // it is only encoded, not freed.
  X509* certificate = X509_find_by_issuer_and_serial(p7->d.sign->cert, id->issuer, id->serial);
  if (certificate == nullptr) unreadable("signer certificate missing");
  unsigned char* der = nullptr;
  // Because der starts as null, i2d_X509 allocates the buffer itself; the bytes are copied out
  // before OPENSSL_free.
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) unreadable("signer certificate cannot be encoded");
  std::vector<std::uint8_t> out(der, der + length);
  OPENSSL_free(der);
  return out;
}

}  // namespace seal::records
