// Signed-seal parsing and certificate items.

#include <cstring>

#include "seal/api/c_boundary.h"
#include "seal/include/pelorfin.h"
#include "seal/records/certificate_items.h"
#include "seal/records/seal_codec.h"

extern "C" {

PELORFIN_EXPORT int32_t CSS_GetSignInfo(const unsigned char* signedSeal, int32_t signedSealLen, SignedSeal* out) {
  return seal::api::guarded(CSS_ERR_SEAL_FORMAT, [&]() -> std::int32_t {
    if (out == nullptr) return CSS_ERR_GENERAL;
    if (signedSeal == nullptr || signedSealLen <= 0) {
      std::memset(out, 0, sizeof *out);
      return CSS_ERR_SIGNED_SEAL_FORMAT;
    }
    return seal::records::parse_signed_seal({signedSeal, static_cast<std::size_t>(signedSealLen)}, *out);
  });
}

PELORFIN_EXPORT int32_t CSS_GetCertItemInfo(const unsigned char* cert, int32_t certLen, char item, char* out,
                                            int32_t* outLen) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (out == nullptr || outLen == nullptr) return CSS_ERR_GENERAL;
    if (cert == nullptr || certLen <= 0) return CSS_ERR_KEY_UNKNOWN;
    return seal::records::certificate_item({cert, static_cast<std::size_t>(certLen)}, item, out, *outLen);
  });
}

}  // extern "C"
