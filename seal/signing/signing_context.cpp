/*
 * Keeps one signer between stampings with the same key: an open provider context, the signing
 * certificate, its key spec and the key serial it belongs to. PrepareSigner reuses this state
 * while the middleware still reports the same serial, and otherwise rebuilds it and hands over a
 * cached or typed PIN. Sign dispatches to the provider or to the BJCA library. Any failure clears
 * the serial and the cached PIN, so the next PrepareSigner starts over. PrepareSigner must run
 * before Sign for the provider path to find a context.
 */
#include "seal/signing/signing_context.h"

#include <algorithm>

#include "seal/include/pelorfin.h"
#include "seal/keys/key_dialogs.h"
#include "seal/records/certificate_reader.h"
#include "seal/records/x500_name.h"

namespace seal::signing {
namespace csp = platform::csp;

SigningContext& signing_context() {
  // Built on first call from the shared key middleware and PIN verification, then used by every
  // stamping.
  static SigningContext instance(keys::key_middleware(), keys::pin_verification());
  return instance;
}

// The subject as "CN=..., O=..." text: rendered one part a line, each line end becoming ", ";
// nothing when it cannot be rendered or needs more than 511 bytes.
std::optional<std::string> SigningContext::subject_text(const std::vector<uint8_t>& certificate) {
  try {
    const records::X509Ptr parsed = records::read_certificate(certificate);
    if (!parsed) return std::nullopt;
    std::string text = records::x500_name_text(X509_get_subject_name(parsed.get()), "\r\n");
    // Adding 1 counts a terminator: text under 2 bytes or over 510 bytes gives nothing.
    if (text.size() + 1 < 3 || text.size() + 1 > 511) return std::nullopt;
    std::replace(text.begin(), text.end(), '\r', ',');
    // Each "\r\n" becomes ", ", so "CN=a\r\nO=b" turns into "CN=a, O=b".
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  } catch (const platform::Error&) {
    return std::nullopt;
  }
}

void SigningContext::Release() {
  subject_.reset();
  provider_.reset();
  certificate_.clear();
  key_spec_ = 0;
  // A zero serial makes the reuse test in PrepareSigner fail, so the next call rebuilds
  // everything.
  key_serial_.fill(0);
}

void SigningContext::forget() {
  // The provider context is left in place, but with the serial zeroed PrepareSigner no longer
  // reuses it and calls Release.
  key_serial_.fill(0);
  keys::forget_pin(keys_.state().cached_pin);
}

int32_t SigningContext::PrepareSigner(int32_t& capacity, std::string* subject) {
  keys::KeyMiddleware& state = keys_.state();
  // Reuse needs a kept context and a non-empty serial equal to the serial of the key now
  // connected.
  const bool reuse = provider_.has_value() && key_serial_[0] != '\0' && key_serial_ == state.key_serial;
  if (!reuse) {
    Release();
    keys::KeyCertificate found;
    const int32_t rc = keys_.FindCertificate(found);
    if (rc != 0) return rc;
    if (state.kind == keys::MiddlewareKind::Bjca) {
      // BJCA keys keep no context and get no subject, so `subject` stays as the caller had it.
      capacity = static_cast<int32_t>(found.der.size() + 512);
      return 0;
    }
    std::optional<csp::CspContext> context;
    try {
      context = csp::CspContext::acquire(state.provider_name, found.container, csp::kProvRsaFull, 0);
    } catch (const platform::Error&) {
      // A container that cannot be opened is reported as an unknown key.
      return CSS_ERR_KEY_UNKNOWN;
    }
    // The PIN goes to the signature or the key-exchange PIN parameter, according to the key spec
    // of the found certificate.
    const uint32_t parameter = found.key_spec == csp::kAtSignature ? csp::kPpSignaturePin : csp::kPpKeyExchangePin;
    auto hand_over = [&](const std::string& pin) {
      try {
        context->set_pin(parameter, pin);
        return true;
      } catch (const platform::Error&) {
        return false;
      }
    };
    // A cached PIN the key refuses is forgotten, which sends control to the dialog below.
    if (!state.cached_pin.empty() && !hand_over(state.cached_pin)) keys::forget_pin(state.cached_pin);
    if (state.cached_pin.empty()) {
      auto typed = keys::ask_pin();
      if (!typed) return CSS_ERR_CANCELLED;
      // A refused typed PIN is forgotten, not cached; only an accepted one becomes the cached PIN.
      if (!hand_over(*typed)) {
        keys::forget_pin(*typed);
        return CSS_ERR_WRONG_PIN;
      }
      state.cached_pin = std::move(*typed);
    }
    // The certificate must parse before anything is kept, so a failure here leaves the context
    // released.
    if (!records::read_certificate(found.der)) return CSS_ERR_KEY_UNKNOWN;
    provider_ = std::move(context);
    certificate_ = std::move(found.der);
    key_spec_ = found.key_spec;
    key_serial_ = state.key_serial;
  }
  // Room for the signature is the certificate length plus 512, so a 1200-byte certificate gives
  // 1712.
  capacity = static_cast<int32_t>(certificate_.size() + 512);
  if (!reuse) subject_ = subject_text(certificate_);
  // When the subject cannot be rendered, the caller's string stays unchanged.
  if (subject != nullptr && subject_) *subject = *subject_;
  return 0;
}

int32_t SigningContext::Sign(std::span<const uint8_t> content, int32_t capacity, std::vector<uint8_t>& signature) {
  signature.clear();
  const int32_t rc = keys_.state().kind == keys::MiddlewareKind::Bjca
                         ? sign_with_bjca(content, capacity, signature)
                         : sign_with_provider(content, capacity, signature);
  // Any failure from either path forgets the serial and the cached PIN.
  if (rc != 0) forget();
  return rc;
}

int32_t SigningContext::sign_with_provider(std::span<const uint8_t> content, int32_t capacity,
                                           std::vector<uint8_t>& signature) {
  // Without a kept context, such as after Release, there is nothing to sign with.
  if (!provider_) return CSS_ERR_KEY_UNKNOWN;
  try {
    signature = provider_->sign_pkcs7(
        key_spec_, certificate_, {reinterpret_cast<const char*>(content.data()), content.size()}, true);
  } catch (const csp::CspError& e) {
    // Only the provider's cancel code maps to a cancel; every other provider error is an unknown
    // key.
    return e.code() == kProviderCancelled ? CSS_ERR_CANCELLED : CSS_ERR_KEY_UNKNOWN;
  } catch (const platform::Error&) {
    return CSS_ERR_KEY_UNKNOWN;
  }
  if (signature.empty() || signature.size() > kSignatureLimit) return CSS_ERR_KEY_UNKNOWN;
  return 0;
}

int32_t SigningContext::sign_with_bjca(std::span<const uint8_t> content, int32_t capacity,
                                       std::vector<uint8_t>& signature) {
  keys::KeyMiddleware& state = keys_.state();
  // Signing needs a login result of exactly 1 and a loaded SOF_SignMessage entry point.
  if (pins_.BjcaLogin("") != 1 || !state.sof.SOF_SignMessage) return CSS_ERR_KEY_UNKNOWN;
  std::vector<uint8_t> buffer(kBjcaSignatureCapacity);
  // `length` goes in as the buffer size and comes back as the signature length.
  uint32_t length = static_cast<uint32_t>(buffer.size());
  if (state.sof.SOF_SignMessage(state.bjca.application, state.bjca.user_id.c_str(), 1, content.data(),
                                static_cast<uint32_t>(content.size()), buffer.data(), &length) != 0)
    return CSS_ERR_KEY_UNKNOWN;
  // The length must lie between 1 and 8192 bytes, the signed seal's signature field.
  if (length == 0 || length > kSignatureLimit) return CSS_ERR_KEY_UNKNOWN;
  signature.assign(buffer.begin(), buffer.begin() + length);
  return 0;
}

std::vector<uint8_t> SigningContext::SignerCertificate() {
  // With a kept context its certificate is returned; otherwise the finder is asked again, and a
  // failure gives an empty vector.
  if (provider_) return certificate_;
  keys::KeyCertificate found;
  if (keys_.FindCertificate(found) != 0) return {};
  return found.der;
}

}  // namespace seal::signing
