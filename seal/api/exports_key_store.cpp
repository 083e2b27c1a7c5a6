// The seals on the key. Key access is not part of this build yet: after their argument checks
// the exports answer -12 (no key driver).

#include <memory>

#include "seal/api/c_boundary.h"
#include "seal/api/pelorfin.h"
#include "seal/records/seal_codec.h"

namespace {

constexpr std::int32_t kNoKeyAccess = CSS_ERR_NO_DRIVER;

}  // namespace

extern "C" {

PELORFIN_EXPORT int32_t CSS_UK_ConnectDev(int32_t* device) {
  if (device == nullptr) return CSS_ERR_GENERAL;
  *device = 0;
  return kNoKeyAccess;
}

PELORFIN_EXPORT int32_t CSS_UK_DisconnectDev(int32_t device) { return kNoKeyAccess; }

PELORFIN_EXPORT int32_t CSS_UK_VerifyPin(int32_t device, const char* pin, int32_t* info) {
  return device == 0 ? CSS_ERR_NO_KEY : kNoKeyAccess;
}

PELORFIN_EXPORT int32_t CSS_UK_ClearPinCache(void) { return kNoKeyAccess; }

PELORFIN_EXPORT int32_t CSS_UK_GetCertInfo(int32_t device, unsigned char* cert, int32_t* certLen, char unused) {
  return kNoKeyAccess;
}

PELORFIN_EXPORT int32_t CSS_UK_GetAllStampName(int32_t device, char* names, int32_t* count) { return kNoKeyAccess; }

PELORFIN_EXPORT int32_t CSS_UK_GetStamp(int32_t device, const char* stampId, unsigned char* seal, int32_t* sealLen) {
  if (stampId == nullptr || *stampId == '\0') return CSS_ERR_SEAL_ID;
  return kNoKeyAccess;
}

PELORFIN_EXPORT int32_t CSS_UK_AddStamp(int32_t device, const unsigned char* seal, int32_t sealLen) {
  return seal::api::guarded(CSS_ERR_SEAL_FORMAT, [&]() -> std::int32_t {
    if (seal == nullptr || sealLen <= 0) return CSS_ERR_SEAL_FORMAT;
    auto parsed = std::make_unique<SealRecord>();
    const std::int32_t result = seal::records::parse_seal({seal, static_cast<std::size_t>(sealLen)}, *parsed);
    if (result < 0) return result;
    if (parsed->seal_id[0] == '\0') return CSS_ERR_SEAL_ID;
    return kNoKeyAccess;
  });
}

PELORFIN_EXPORT int32_t CSS_UK_DelStamp(int32_t device, const char* stampId, int32_t confirm) { return kNoKeyAccess; }

PELORFIN_EXPORT int32_t CSS_UK_SetAdditionalInfo(int32_t device, const unsigned char* data, int32_t dataLen) {
  return kNoKeyAccess;
}

PELORFIN_EXPORT int32_t CSS_UK_GetAdditionalInfo(int32_t device, unsigned char* data, int32_t* dataLen) {
  return kNoKeyAccess;
}

}  // extern "C"
