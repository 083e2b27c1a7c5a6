// Signed-seal parsing and certificate items.

#include <cstring>
#include <memory>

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
    // The parse fills the library's own record; the caller's is written here, whole (a parse
    // that ends early hands over what it read, zeroed beyond).
    auto parsed = std::make_unique<SignedSeal>();
    const std::int32_t result =
        seal::records::parse_signed_seal({signedSeal, static_cast<std::size_t>(signedSealLen)}, *parsed);
    std::memcpy(out, parsed.get(), sizeof *out);
    return result;
  });
}

PELORFIN_EXPORT int32_t CSS_GetCertItemInfo(const unsigned char* cert, int32_t certLen, char item, char* out,
                                            int32_t* outLen) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (out == nullptr || outLen == nullptr) return CSS_ERR_GENERAL;
    if (cert == nullptr || certLen <= 0) return CSS_ERR_KEY_UNKNOWN;
    const auto found = seal::records::certificate_item({cert, static_cast<std::size_t>(certLen)}, item);
    if (found.code != CSS_OK || !found.text) return found.code;
    if (!seal::records::is_time_item(item)) return seal::api::copy_out_cut_text(*found.text, out, outLen);
    // The time items need their whole room; the start of validity also reports it.
    if (*outLen < seal::records::kTimeItemRoom) return CSS_ERR_NO_MEMORY;
    seal::api::copy_out_text(*found.text, out, seal::records::kTimeItemRoom);
    if (item == seal::records::kValidFromItem) *outLen = seal::records::kTimeItemRoom;
    return CSS_OK;
  });
}

}  // extern "C"
