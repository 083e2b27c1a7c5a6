// The seals on the key and the PIN exports, over the stamp store and PIN handling of seal/keys.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "seal/api/c_boundary.h"
#include "seal/include/pelorfin.h"
#include "seal/keys/key_dialogs.h"
#include "seal/keys/pin_verification.h"
#include "seal/keys/stamp_store.h"
#include "seal/records/seal_codec.h"
#include "seal/signing/signing_context.h"

namespace {

using seal::keys::stamp_store;

// Reads at most `limit` bytes, so a seal id that fills its field without a terminator still yields
// a bounded name.
std::string bounded(const char* text, std::size_t limit) { return std::string(text, strnlen(text, limit)); }

}  // namespace

extern "C" {

// Each export in this block reports an unexpected exception as the key's unknown error. The one
// exception is CSS_UK_AddStamp, whose fallback is the seal format error.
PELORFIN_EXPORT int32_t CSS_UK_ConnectDev(int32_t* device) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (device == nullptr) return CSS_ERR_GENERAL;
    return stamp_store().ConnectDev(*device);
  });
}

PELORFIN_EXPORT int32_t CSS_UK_DisconnectDev(int32_t device) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&] { return stamp_store().DisconnectDev(device); });
}

PELORFIN_EXPORT int32_t CSS_UK_VerifyPin(int32_t device, const char* pin, int32_t* info) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN,
                            [&] { return seal::keys::pin_verification().VerifyPin(device, pin, info); });
}

// Forgetting the PIN also drops the signer kept between stampings: a context still logged in
// would let the next stamping go ahead without the PIN that the caller meant to forget.
PELORFIN_EXPORT int32_t CSS_UK_ClearPinCache(void) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&] {
    // Release runs first; if it throws, the guard answers and the PIN cache is left as it was.
    seal::signing::signing_context().Release();
    return seal::keys::pin_verification().ClearPinCache();
  });
}

PELORFIN_EXPORT int32_t CSS_UK_GetCertInfo(int32_t device, unsigned char* cert, int32_t* certLen, char unused) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    seal::keys::KeyCertificate found;
    // The lookup takes no device argument and goes through the key middleware whatever `device`
    // holds.
    const std::int32_t rc = seal::keys::key_middleware().FindCertificate(found);
    if (rc != 0) return rc;
    // With no length to report into, a found certificate answers 0 and nothing is copied, even
    // when `cert` is given.
    if (certLen == nullptr) return 0;
    return seal::api::copy_out_sized(found.der, cert, certLen);
  });
}

PELORFIN_EXPORT int32_t CSS_UK_GetAllStampName(int32_t device, char* names, int32_t* count) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (names == nullptr || count == nullptr) return CSS_ERR_GENERAL;
    // The outputs are emptied first, so the no-key answer below still leaves a terminated empty
    // list and a count of 0.
    names[0] = '\0';
    *count = 0;
    if (device == 0) return CSS_ERR_NO_KEY;
    std::string text;
    const std::int32_t rc = stamp_store().ListStampObjects(device, text, *count);
    // The names are copied whatever rc is, so a failed listing still hands back whatever text it
    // produced, cut to kNamesLimit - 1 bytes and terminated.
    seal::api::copy_out_text(text, names, seal::keys::kNamesLimit);
    return rc;
  });
}

PELORFIN_EXPORT int32_t CSS_UK_GetStamp(int32_t device, const char* stampId, unsigned char* seal, int32_t* sealLen) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    // The id is checked before the length, so a missing id answers CSS_ERR_SEAL_ID even when
    // sealLen is null.
    if (stampId == nullptr || *stampId == '\0') return CSS_ERR_SEAL_ID;
    if (sealLen == nullptr) return CSS_ERR_GENERAL;
    std::vector<std::uint8_t> bytes;
    const std::int32_t rc = stamp_store().ReadStampObject(device, stampId, bytes);
    if (rc != 0) return rc;
    return seal::api::copy_out_sized(bytes, seal, sealLen);
  });
}

PELORFIN_EXPORT int32_t CSS_UK_AddStamp(int32_t device, const unsigned char* seal, int32_t sealLen) {
  return seal::api::guarded(CSS_ERR_SEAL_FORMAT, [&]() -> std::int32_t {
    if (seal == nullptr || sealLen <= 0) return CSS_ERR_SEAL_FORMAT;
    auto parsed = std::make_unique<SealRecord>();
    // The seal is parsed before anything is stored, so bytes that fail to parse never reach the
    // key. Only a negative result stops here.
    const std::int32_t result = seal::records::parse_seal({seal, static_cast<std::size_t>(sealLen)}, *parsed);
    if (result < 0) return result;
    // The parsed seal id becomes the object name, cut to kStampNameLimit bytes. An empty id
    // answers CSS_ERR_SEAL_ID.
    const std::string name = bounded(parsed->seal_id, seal::keys::kStampNameLimit);
    if (name.empty()) return CSS_ERR_SEAL_ID;
    // The caller's raw bytes are written, not the parsed record.
    return stamp_store().WriteStampObject(device, name, {seal, static_cast<std::size_t>(sealLen)}, true);
  });
}

PELORFIN_EXPORT int32_t CSS_UK_DelStamp(int32_t device, const char* stampId, int32_t confirm) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (stampId == nullptr || *stampId == '\0') return CSS_ERR_SEAL_ID;
    // A nonzero confirm asks first; declining deletes nothing and answers CSS_ERR_CANCELLED.
    if (confirm != 0 && !seal::keys::confirm_delete()) return CSS_ERR_CANCELLED;
    return stamp_store().DeleteStampObject(device, stampId);
  });
}

PELORFIN_EXPORT int32_t CSS_UK_SetAdditionalInfo(int32_t device, const unsigned char* data, int32_t dataLen) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    // Missing or empty data is refused with the key's unknown error rather than CSS_ERR_GENERAL.
    if (data == nullptr || dataLen <= 0) return CSS_ERR_KEY_UNKNOWN;
    // The additional info is kept as one more stamp object under a fixed name, through the same
    // write as the seals.
    return stamp_store().WriteStampObject(device, seal::keys::kAdditionalInfoName,
                                          {data, static_cast<std::size_t>(dataLen)}, true);
  });
}

PELORFIN_EXPORT int32_t CSS_UK_GetAdditionalInfo(int32_t device, unsigned char* data, int32_t* dataLen) {
  return seal::api::guarded(CSS_ERR_KEY_UNKNOWN, [&]() -> std::int32_t {
    if (dataLen == nullptr) return CSS_ERR_GENERAL;
    std::vector<std::uint8_t> bytes;
    const std::int32_t rc = stamp_store().ReadStampObjectCopy(device, seal::keys::kAdditionalInfoName, bytes);
    if (rc != 0) return rc;
    // A null `data` makes this a size query under copy_out_sized.
    return seal::api::copy_out_sized(bytes, data, dataLen);
  });
}

}  // extern "C"
