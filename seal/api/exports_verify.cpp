// Verification of seals and signed seals, and the seal picture of the verify exports.

#include "seal/api/c_boundary.h"
#include "seal/api/configuration.h"
#include "seal/include/pelorfin.h"
#include "seal/verify/seal_check.h"
#include "seal/verify/signed_seal_check.h"

namespace {

// A null pointer or a length of 0 or less becomes an empty span, so the checks see missing input
// as empty bytes.
std::span<const std::uint8_t> bytes_of(const unsigned char* data, int32_t length) {
  if (data == nullptr || length <= 0) return {};
  return {data, static_cast<std::size_t>(length)};
}

// The picture into the caller's buffer (capacity in *imageLen) with the size rule, and the
// answer: the drawing's failure where it counts, else the check's result. No picture (the
// signed seal could not be parsed) or none drawn leaves the length 0.
int32_t answer_with_picture(const seal::verify::CheckedPicture& checked, unsigned char* image, int32_t* imageLen) {
  // With no picture, or a failed drawing, the length is set to 0. The answer is the drawing's code
  // only when drawing failures count; otherwise it is the check's result.
  if (!checked.picture || checked.picture->code != CSS_OK) {
    *imageLen = 0;
    if (!checked.picture || !checked.drawing_failure_answers) return checked.code;
    return checked.picture->code;
  }
  const int32_t copied = seal::api::copy_out_sized(checked.picture->gif, image, imageLen);
  // A copy failure, such as -3 for a short buffer with the needed length reported, replaces the
  // answer only when drawing failures count. Otherwise the check's result stands even though
  // nothing was written.
  return copied != CSS_OK && checked.drawing_failure_answers ? copied : checked.code;
}

}  // namespace

extern "C" {

PELORFIN_EXPORT int32_t CSS_VerifyData(const unsigned char* data, int32_t dataLen, const unsigned char* signedSeal,
                                       int32_t signedSealLen) {
  // No argument is refused here; null or empty input reaches the check as empty bytes.
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    seal::api::ensure_configuration_loaded();
    return seal::verify::verify_signed_seal(bytes_of(data, dataLen), bytes_of(signedSeal, signedSealLen));
  });
}

PELORFIN_EXPORT int32_t CSS_VerifyDataEx(const unsigned char* data, int32_t dataLen, const unsigned char* signedSeal,
                                         int32_t signedSealLen, unsigned char* image, int32_t* imageLen) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    // A null buffer is refused with -1, so unlike the plain size-query rule these exports offer no
    // size query. The refusal also comes before the configuration is read.
    if (image == nullptr || imageLen == nullptr) return CSS_ERR_GENERAL;
    seal::api::ensure_configuration_loaded();
    return answer_with_picture(
        seal::verify::verify_signed_seal_ex(bytes_of(data, dataLen), bytes_of(signedSeal, signedSealLen)), image,
        imageLen);
  });
}

PELORFIN_EXPORT int32_t CSS_VerifyData2(const unsigned char* data, int32_t dataLen, const unsigned char* signedSeal,
                                        int32_t signedSealLen, unsigned char* image, int32_t* imageLen, int32_t left,
                                        int32_t top, int32_t right, int32_t bottom, const char* fontName,
                                        int32_t color) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (image == nullptr || imageLen == nullptr) return CSS_ERR_GENERAL;
    // Each edge is checked on its own: left and top must lie in 0 to 999, right and bottom in 1 to
    // 1000.
    if (left < 0 || left > 999 || top < 0 || top > 999 || right < 1 || right > 1000 || bottom < 1 || bottom > 1000) {
      return CSS_ERR_GENERAL;
    }
    seal::api::ensure_configuration_loaded();
    // A missing font name is passed as empty text. The colour is passed as its bit pattern, so -1
    // arrives as 0xFFFFFFFF.
    return answer_with_picture(
        seal::verify::verify_signed_seal_2(bytes_of(data, dataLen), bytes_of(signedSeal, signedSealLen),
                                           {left, top, right, bottom}, fontName != nullptr ? fontName : "",
                                           static_cast<std::uint32_t>(color)),
        image, imageLen);
  });
}

PELORFIN_EXPORT int32_t CSS_VerifyStamp(const SealRecord* seal, const char* verifyAddr) {
  return seal::api::guarded(CSS_ERR_SEAL_FORMAT, [&]() -> std::int32_t {
    // A null seal answers -1 before the configuration is read.
    if (seal == nullptr) return CSS_ERR_GENERAL;
    seal::api::ensure_configuration_loaded();
    return seal::verify::check_seal(*seal, verifyAddr, std::nullopt);
  });
}

}  // extern "C"
