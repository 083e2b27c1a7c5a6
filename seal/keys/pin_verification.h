#pragma once
// Getting the user's PIN to the key, by middleware kind:
//   kinds 1, 2  the caller's PIN goes to C_Login on the connected session (VerifyPin);
//   kind 7      SOF_Login with, in this order, an existing login, the caller's PIN, the
//               remembered PIN (CachedPin), the PinCache value, or the PIN dialog (BjcaLogin);
//   kind 8      the PIN is set on a provider context of the HaiTai provider: CachedPin, else the
//               PIN dialog; the caller's PIN is not used (CspPinCheck).
// CachedPin (KeyMiddleware::cached_pin) holds the last PIN a key accepted. The dialog is
// key_dialogs.h's.
//
// Results are the seal library's codes or, for kinds 1 and 2, C_Login's value unchanged.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/csp/csp.h"
#include "seal/keys/middleware_discovery.h"
#include "seal/keys/pin_cache.h"

namespace seal::keys {

class PinVerification {
 public:
  PinVerification(MiddlewareDiscovery& keys, PinCache& cache) : keys_(keys), cache_(cache) {}

  // CSS_UK_VerifyPin: -11 device 0; kind 7: 0 logged in, -13 not; kind 8: CspPinCheck; else
  // C_Login's value (info set to 0).
  int32_t VerifyPin(int32_t device, const char* pin, int32_t* info);
  // CSS_UK_ClearPinCache: forgets CachedPin; on kind 1 the provider forgets its login too
  // (-11 when it cannot be opened). The registry value is deleted (PinCache::Forget).
  int32_t ClearPinCache();
  // 1 logged in, 0 not. An empty pin means none given.
  int BjcaLogin(std::string_view pin);
  // 0, -13 (no provider context, PIN refused, dialog left) or -14 (no private key).
  int32_t CspPinCheck();

 private:
  MiddlewareDiscovery& keys_;
  PinCache& cache_;
  // The provider context a PIN was accepted on; kept open so the login stays.
  std::optional<platform::csp::CspContext> accepted_;
};

// The library's process-wide PIN handling, its PinCache and the PIN cache's random source.
PinCache& pin_cache();
PinVerification& pin_verification();

}  // namespace seal::keys
