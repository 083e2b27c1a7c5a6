// Signing with the seal on the key, and the signer certificate of a signature.

#include <vector>

#include "seal/api/c_boundary.h"
#include "seal/api/configuration.h"
#include "seal/include/pelorfin.h"
#include "seal/records/signature_certificate.h"
#include "seal/signing/data_signing.h"

extern "C" {

PELORFIN_EXPORT int32_t CSS_SignData(const char* data, int32_t dataLen, const char* stampId, const char* verifyAddr,
                                     const char* reserved, unsigned char* out, int32_t* outLen) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    // The size query touches neither the configuration nor the key.
    if (out == nullptr) {
      if (outLen == nullptr) return CSS_ERR_GENERAL;
      *outLen = static_cast<int32_t>(sizeof(SignedSeal));
      return CSS_OK;
    }
    if (dataLen < 0 || (data == nullptr && dataLen > 0) || outLen == nullptr) return CSS_ERR_GENERAL;
    seal::api::ensure_configuration_loaded();
    std::vector<std::uint8_t> signed_seal;
    const std::int32_t rc = seal::signing::sign_data(
        {reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(dataLen)}, stampId, verifyAddr,
        signed_seal);
    if (rc != 0) return rc;
    // The caller's buffer holds a SignedSeal's size, which the encoding never exceeds.
    const std::int32_t written = seal::api::copy_out_bytes(signed_seal, out, sizeof(SignedSeal));
    if (written < 0) return CSS_ERR_KEY_UNKNOWN;
    *outLen = written;
    return CSS_OK;
  });
}

PELORFIN_EXPORT int32_t CSS_GetCert(const unsigned char* signature, int32_t signatureLen, unsigned char* cert,
                                    int32_t* certLen) {
  return seal::api::guarded(CSS_ERR_SIGNATURE_FORMAT, [&]() -> std::int32_t {
    if (signature == nullptr || signatureLen <= 0) return CSS_ERR_SIGNATURE_FORMAT;
    const auto certificate =
        seal::records::signer_certificate({signature, static_cast<std::size_t>(signatureLen)});
    return seal::api::copy_out_sized(certificate, cert, certLen);
  });
}

}  // extern "C"
