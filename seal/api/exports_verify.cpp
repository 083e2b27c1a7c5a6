// Verification of seals and signed seals. The signature checks are not part of this build yet:
// after the argument checks and the parse of the signed seal the exports answer -12 (the
// verification provider is not installed).

#include "seal/api/c_boundary.h"
#include "seal/api/configuration.h"
#include "seal/api/pelorfin.h"
#include "seal/records/seal_codec.h"

#include <memory>

namespace {

std::int32_t parse_for_verification(const unsigned char* signedSeal, int32_t signedSealLen) {
  if (signedSeal == nullptr || signedSealLen <= 0) return CSS_ERR_SIGNED_SEAL_FORMAT;
  auto parsed = std::make_unique<SignedSeal>();
  const std::int32_t result =
      seal::records::parse_signed_seal({signedSeal, static_cast<std::size_t>(signedSealLen)}, *parsed);
  if (result < 0) return result;
  if (parsed->signature_length == 0) return CSS_ERR_DATA_SIGNATURE_FORMAT;
  return CSS_OK;
}

}  // namespace

extern "C" {

PELORFIN_EXPORT int32_t CSS_VerifyData(const unsigned char* data, int32_t dataLen, const unsigned char* signedSeal,
                                       int32_t signedSealLen) {
  seal::api::ensure_configuration_loaded();
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    const std::int32_t parsed = parse_for_verification(signedSeal, signedSealLen);
    return parsed != CSS_OK ? parsed : CSS_ERR_NO_DRIVER;
  });
}

PELORFIN_EXPORT int32_t CSS_VerifyDataEx(const unsigned char* data, int32_t dataLen, const unsigned char* signedSeal,
                                         int32_t signedSealLen, unsigned char* image, int32_t* imageLen) {
  seal::api::ensure_configuration_loaded();
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (image == nullptr || imageLen == nullptr) return CSS_ERR_GENERAL;
    const std::int32_t parsed = parse_for_verification(signedSeal, signedSealLen);
    *imageLen = 0;
    return parsed != CSS_OK ? parsed : CSS_ERR_NO_DRIVER;
  });
}

PELORFIN_EXPORT int32_t CSS_VerifyData2(const unsigned char* data, int32_t dataLen, const unsigned char* signedSeal,
                                        int32_t signedSealLen, unsigned char* image, int32_t* imageLen, int32_t left,
                                        int32_t top, int32_t right, int32_t bottom, const char* fontName,
                                        int32_t color) {
  seal::api::ensure_configuration_loaded();
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (image == nullptr || imageLen == nullptr) return CSS_ERR_GENERAL;
    if (left < 0 || left > 999 || top < 0 || top > 999 || right < 1 || right > 1000 || bottom < 1 || bottom > 1000) {
      return CSS_ERR_GENERAL;
    }
    const std::int32_t parsed = parse_for_verification(signedSeal, signedSealLen);
    *imageLen = 0;
    return parsed != CSS_OK ? parsed : CSS_ERR_NO_DRIVER;
  });
}

PELORFIN_EXPORT int32_t CSS_VerifyStamp(const SealRecord* seal, const char* verifyAddr) {
  seal::api::ensure_configuration_loaded();
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (seal == nullptr) return CSS_ERR_GENERAL;
    return CSS_ERR_NO_DRIVER;
  });
}

}  // extern "C"
