/*
 * Checks a key's PIN in the way the loaded middleware kind needs. For the Bjca kind it logs in
 * through the SOF table, trying PINs in a fixed order. For the HaiTaiFile kind it sets the PIN on
 * a provider container. For any other kind it calls C_Login on the key's open PKCS#11 session. A
 * PIN that works is kept in the middleware record's cached_pin, and the Bjca path also writes it
 * to the cross-process PinCache. Both singletons share key_middleware()'s record.
 */
#include "seal/keys/pin_verification.h"

#include <cstring>

#include "platform/csp/pkcs11_module.h"
#include "seal/include/pelorfin.h"
#include "seal/keys/key_dialogs.h"

namespace seal::keys {
namespace csp = platform::csp;
namespace {

// BJCA PINs taken from the dialog are cut at 63 characters.
constexpr size_t kDialogPinLimit = 63;

// Any key spec other than the signature spec selects the key-exchange PIN parameter.
uint32_t pin_parameter(uint32_t key_spec) {
  return key_spec == csp::kAtSignature ? csp::kPpSignaturePin : csp::kPpKeyExchangePin;
}

bool set_pin(csp::CspContext& context, uint32_t key_spec, std::string_view pin) {
  try {
    context.set_pin(pin_parameter(key_spec), pin);
    return true;
  } catch (const platform::Error&) {
    return false;
  }
}

}  // namespace

PinCache& pin_cache() {
  // The first use of either singleton builds this one against the process-wide middleware record;
  // pin_verification() then shares it.
  static PinCache instance(key_middleware());
  return instance;
}

PinVerification& pin_verification() {
  static PinVerification instance(key_middleware(), pin_cache());
  return instance;
}

int32_t PinVerification::VerifyPin(int32_t device, const char* pin, int32_t* info) {
  if (device == 0) return CSS_ERR_NO_KEY;
  KeyMiddleware& state = keys_.state();
  switch (state.kind) {
    case MiddlewareKind::Bjca:
      // A null PIN becomes empty, and BjcaLogin then tries the cached, stored and typed PINs in
      // turn.
      return BjcaLogin(pin != nullptr ? pin : "") == 1 ? 0 : CSS_ERR_WRONG_PIN;
    case MiddlewareKind::HaiTaiFile:
      // The `pin` argument is not used on this path; CspPinCheck supplies the PIN from the cache
      // or the dialog.
      return CspPinCheck();
    default: {
      if (!state.library) return CSS_ERR_NO_DRIVER;
      if (info != nullptr) *info = 0;
      auto connection = state.pkcs11_sessions.find(device);
      // A device with no open session gets the PKCS#11 invalid-session code rather than a seal
      // library code.
      if (connection == state.pkcs11_sessions.end()) return static_cast<int32_t>(CKR_SESSION_HANDLE_INVALID);
      // The caller gets C_Login's own value (a token already logged in answers so), and the login
      // stays for the signing that follows.
      const csp::Pkcs11Session& session = connection->second;
      csp::SecretBytes secret(pin != nullptr ? std::string_view(pin) : std::string_view());
      return static_cast<int32_t>(
          session.functions()->C_Login(session.handle(), CKU_USER, secret.data(), secret.size()));
    }
  }
}

int32_t PinVerification::ClearPinCache() {
  KeyMiddleware& state = keys_.state();
  forget_pin(state.cached_pin);
  accepted_.reset();
  cache_.Forget();
  // The provider's own remembered PIN is dropped by releasing a verify context with the forget-PIN
  // flag. A failure here reports no key, but the local and registry caches have already been
  // cleared.
  if (state.kind == MiddlewareKind::HaiTaiPkcs11) {
    try {
      csp::CspContext::acquire(state.provider_name, "", csp::kProvRsaFull, csp::kCryptVerifyContext)
          .release(csp::kReleaseForgetPin);
    } catch (const platform::Error&) {
      return CSS_ERR_NO_KEY;
    }
  }
  return 0;
}

int PinVerification::BjcaLogin(std::string_view pin) {
  KeyMiddleware& state = keys_.state();
  BjcaState& bjca = state.bjca;
  if (bjca.logged_in) {
    // An existing login refreshes the stored value, subject to PinCacheStore's 15-second throttle.
    if (!state.cached_pin.empty()) cache_.PinCacheStore(state.cached_pin, bjca.device_serial);
    return 1;
  }
  if (!keys_.BjcaSelectUser()) {
    // Resetting the stamp makes the next successful store write at once.
    state.pin_cache_last_store = 0;
    return 0;
  }
  const SofTable& sof = state.sof;
  if (!sof.SOF_Login) return 0;
  auto login = [&](const std::string& candidate) {
    return sof.SOF_Login(bjca.application, bjca.user_id.c_str(), candidate.c_str()) == 0;
  };
  auto set_sign_method = [&] {
    if (sof.SOF_SetSignMethod) sof.SOF_SetSignMethod(bjca.application, bjca.sm2 ? kSofSignSm2Sm3 : kSofSignRsaSha1);
    return 1;
  };

  std::string chosen(pin);
  // An empty PIN is resolved in order: the in-process cached PIN, then the registry value, then
  // the dialog. A cached PIN that is rejected is wiped before falling through.
  if (chosen.empty()) {
    if (!state.cached_pin.empty()) {
      if (login(state.cached_pin)) {
        bjca.logged_in = true;
        cache_.PinCacheStore(state.cached_pin, bjca.device_serial);
        return 1;
      }
      forget_pin(state.cached_pin);
    }
    std::string stored;
    if (cache_.PinCacheLoad(stored, bjca.device_serial) && login(stored)) {
      cache_.PinCacheStore(stored, bjca.device_serial);
      state.cached_pin = stored;
      forget_pin(stored);
      bjca.logged_in = true;
      return set_sign_method();
    }
    forget_pin(stored);
    auto typed = ask_pin();
    if (!typed) return 0;
    // The typed PIN is cut to 63 characters, and the dialog's copy is wiped.
    chosen = typed->substr(0, kDialogPinLimit);
    forget_pin(*typed);
  }
  if (!login(chosen)) {
    forget_pin(chosen);
    return 0;
  }
  state.cached_pin = chosen;
  forget_pin(chosen);
  bjca.logged_in = true;
  cache_.PinCacheStore(state.cached_pin, bjca.device_serial);
  return set_sign_method();
}

int32_t PinVerification::CspPinCheck() {
  KeyMiddleware& state = keys_.state();
  std::optional<csp::CspContext> context;
  uint32_t key_spec = csp::kAtSignature;
  try {
    // A remembered reader choice names the container directly. Otherwise every container is
    // searched, first for a signature key and then for an exchange key, and the first match wins.
    const std::string& container = state.reader_choice.container;
    if (!container.empty()) {
      context = csp::CspContext::acquire(state.provider_name, container, csp::kProvRsaFull, 0);
    } else {
      std::vector<std::string> names =
          csp::CspContext::acquire(state.provider_name, "", csp::kProvRsaFull, csp::kCryptVerifyContext)
              .container_names();
      for (uint32_t spec : {csp::kAtSignature, csp::kAtKeyExchange}) {
        for (const std::string& name : names) {
          csp::CspContext candidate = csp::CspContext::acquire(state.provider_name, name, csp::kProvRsaFull, 0);
          if (candidate.has_user_key(spec)) {
            context = std::move(candidate);
            key_spec = spec;
            break;
          }
        }
        if (context) break;
      }
      if (!context) return CSS_ERR_NO_PRIVATE_KEY;
    }
  } catch (const platform::Error&) {
    // Any provider error while finding the container is reported as a wrong PIN.
    return CSS_ERR_WRONG_PIN;
  }
  if (!state.cached_pin.empty()) {
    // A cached PIN that works returns at once. One that fails is wiped, and the user is asked.
    if (set_pin(*context, key_spec, state.cached_pin)) return 0;
    forget_pin(state.cached_pin);
  }
  auto typed = ask_pin();
  if (!typed) return CSS_ERR_WRONG_PIN;
  if (!set_pin(*context, key_spec, *typed)) {
    forget_pin(*typed);
    return CSS_ERR_WRONG_PIN;
  }
  state.cached_pin = std::move(*typed);
  // Only a PIN typed in the dialog keeps its context open in accepted_, which ClearPinCache
  // resets.
  accepted_ = std::move(context);
  return 0;
}

}  // namespace seal::keys
