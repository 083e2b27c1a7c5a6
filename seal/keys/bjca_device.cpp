// Kind 7: the BJCA application handle, the one device and the chosen user.

#include <cstring>

#include "seal/keys/middleware_discovery.h"

namespace seal::keys {
namespace {

// The serial and info buffers are zeroed with one byte more than the capacity passed to the
// middleware, so a full answer still ends with a terminator.
constexpr uint32_t kDeviceSerialCapacity = 256;
constexpr uint32_t kDeviceInfoCapacity = 64;
constexpr size_t kUserIdLimit = 511;
constexpr size_t kUserNameLimit = 255;

// A null text gives an empty string; otherwise it copies up to the first NUL or `limit` bytes,
// whichever comes first.
std::string bounded_text(const char* text, size_t limit) {
  if (!text) return {};
  return std::string(text, strnlen(text, limit));
}

}  // namespace

// Returns 0 when no middleware library is loaded, and reuses an existing application handle. A
// failed SOF_Initialize leaves the handle null, so the next call tries again.
int MiddlewareDiscovery::BjcaInit() {
  if (!state_.library) return 0;
  BjcaState& bjca = state_.bjca;
  if (bjca.application) return 1;
  if (!state_.sof.SOF_Initialize || state_.sof.SOF_Initialize(&bjca.application) != 0) {
    bjca.application = nullptr;
    return 0;
  }
  bjca.sm2 = false;
  return 1;
}

// A remembered serial is trusted without asking the middleware until kBjcaDeviceTrustSeconds have
// passed since the last check. For example, with a last check at t and a trust of T seconds, a
// call at t+T passes unasked, while a call at t+T+1 queries IsDeviceExist. A device that has gone
// triggers BjcaReset and then a fresh search.
int MiddlewareDiscovery::BjcaCheckDevice() {
  BjcaState& bjca = state_.bjca;
  const SofTable& sof = state_.sof;
  const time_t now = environment_.now();
  if (!bjca.device_serial.empty()) {
    if (now <= bjca.last_device_check + kBjcaDeviceTrustSeconds) return 1;
    int32_t exists = 0;
    if (bjca.application && sof.IsDeviceExist &&
        sof.IsDeviceExist(bjca.application, bjca.device_serial.c_str(), &exists) == 0 && exists) {
      bjca.last_device_check = now;
      return 1;
    }
    BjcaReset();
  }
  if (!BjcaInit()) return 0;
  int32_t count = 0;
  // Exactly one device must be present: with none or several, the function returns 0 and picks
  // none.
  if (!sof.GetDeviceCount || sof.GetDeviceCount(bjca.application, &count) != 0 || count != 1)
    return 0;

  char serial[kDeviceSerialCapacity + 1] = {};
  uint32_t length = kDeviceSerialCapacity;
  // A failed serial read also drops the cached PIN, so it is not carried to a device that cannot
  // be named.
  if (!sof.GetDeviceSNByIndex || sof.GetDeviceSNByIndex(bjca.application, 0, serial, &length) != 0) {
    state_.cached_pin.clear();
    bjca.device_serial.clear();
    return 0;
  }
  bjca.device_serial = bounded_text(serial, kDeviceSerialCapacity - 1);
  bjca.last_device_check = now;

  char info[kDeviceInfoCapacity + 1] = {};
  uint32_t info_length = kDeviceInfoCapacity;
  // SM2 is set only when the key-algorithm answer begins with "SM2". The reported info_length is
  // not consulted.
  bjca.sm2 = sof.GetDeviceInfo &&
             sof.GetDeviceInfo(bjca.application, bjca.device_serial.c_str(), kSofInfoKeyAlgorithm,
                               info, &info_length) == 0 &&
             std::memcmp(info, "SM2", 3) == 0;
  return 1;
}

// A user already chosen is kept. Otherwise only entries whose user id, after its first '/', equals
// the device serial count. The first entry with a signing certificate wins, and failing that, the
// first with only an encryption certificate.
int MiddlewareDiscovery::BjcaSelectUser() {
  if (!BjcaCheckDevice()) return 0;
  BjcaState& bjca = state_.bjca;
  if (!bjca.user_id.empty()) return 1;
  const SofTable& sof = state_.sof;
  SofUserList* list = nullptr;
  if (!sof.SOF_GetUserListEx || sof.SOF_GetUserListEx(bjca.application, &list) != 0 || !list)
    return 0;

  const SofUserEntry* chosen = nullptr;
  const SofUserEntry* encryption_only = nullptr;
  for (uint32_t i = 0; i < list->count && !chosen; ++i) {
    const SofUserEntry& entry = list->entries[i];
    const char* slash = entry.user_id ? std::strchr(entry.user_id, '/') : nullptr;
    if (!slash || bjca.device_serial != slash + 1) continue;
    if (entry.sign_certificate && entry.sign_certificate_length)
      chosen = &entry;
    else if (!encryption_only && entry.encrypt_certificate && entry.encrypt_certificate_length)
      encryption_only = &entry;
  }
  if (!chosen) chosen = encryption_only;
  if (chosen) {
    bjca.user_id = bounded_text(chosen->user_id, kUserIdLimit);
    bjca.user_name = bounded_text(chosen->user_name, kUserNameLimit);
    bjca.sign_certificate.clear();
    bjca.encrypt_certificate.clear();
    if (chosen->sign_certificate)
      bjca.sign_certificate.assign(chosen->sign_certificate,
                                   chosen->sign_certificate + chosen->sign_certificate_length);
    if (chosen->encrypt_certificate)
      bjca.encrypt_certificate.assign(
          chosen->encrypt_certificate,
          chosen->encrypt_certificate + chosen->encrypt_certificate_length);
  }
  // The list is freed only after its texts and certificates have been copied, because `chosen`
  // points into it.
  if (sof.FreeUserInfo) sof.FreeUserInfo(bjca.application, list);
  return chosen ? 1 : 0;
}

void MiddlewareDiscovery::BjcaReset() {
  if (!state_.library) return;
  BjcaState& bjca = state_.bjca;
  const SofTable& sof = state_.sof;
  // Logout comes before SOF_Finalize because it needs the application handle still open.
  if (bjca.logged_in) {
    if (sof.SOF_Logout && bjca.application) sof.SOF_Logout(bjca.application, bjca.user_id.c_str());
    bjca.logged_in = false;
  }
  if (bjca.application) {
    if (sof.SOF_Finalize) sof.SOF_Finalize(bjca.application);
    bjca.application = nullptr;
  }
  state_.pin_cache_last_store = 0;
  state_.cached_pin.clear();
  bjca.device_serial.clear();
  bjca.user_id.clear();
  bjca.sign_certificate.clear();
  bjca.encrypt_certificate.clear();
}

}  // namespace seal::keys
