#pragma once
// SigningContext: the signer kept between stampings with the same key.
//
// PrepareSigner finds the key's signing certificate (certificate finder of seal/keys), opens a
// provider context on its container and hands the key the PIN: CachedPin when it is set, else
// the PIN dialog (leaving it: -2; a refused typed PIN: -13; an accepted one becomes CachedPin).
// The context is kept while the connected key (KeySerial) stays the same, so later stampings
// neither search containers nor ask for the PIN. BJCA keys (kind 7) keep no context: their
// library signs after a login (BjcaLogin).
//
// Sign makes a detached PKCS#7 signature (SHA-1, the certificate included, no attributes) over
// the content with the key; any failure forgets the context's key serial and CachedPin, so the
// next stamping starts over and asks again.
//
// Every provider kind, HaiTai PKCS#11 (kind 1) included, gets its PIN from this library: the
// providers here have no PIN window of their own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/csp/csp.h"
#include "seal/keys/middleware_discovery.h"
#include "seal/keys/pin_verification.h"

namespace seal::signing {

// Provider code of a cancel typed into the provider's own PIN window.
inline constexpr uint32_t kProviderCancelled = 0x88000098u;
inline constexpr size_t kSignatureLimit = 8192;
inline constexpr size_t kBjcaSignatureCapacity = 32768;

class SigningContext {
 public:
  SigningContext(keys::MiddlewareDiscovery& keys, keys::PinVerification& pins) : keys_(keys), pins_(pins) {}

  // Fills or reuses the context. `capacity`: room the signature needs (certificate length plus
  // 512); `subject` (when given): the certificate's subject as "CN=..., O=..." GBK text, left as
  // it was for BJCA keys. 0, -2, -13, -17 or the certificate finder's code.
  int32_t PrepareSigner(int32_t& capacity, std::string* subject);
  // The detached signature over content into `signature`. 0, -2 (the provider reported a
  // cancel) or -17 (also for a signature longer than the signed seal's 8192-byte field: the
  // capacity from PrepareSigner is an estimate that a signature with signed attributes may
  // exceed, and a signature is never cut short).
  int32_t Sign(std::span<const uint8_t> content, int32_t capacity, std::vector<uint8_t>& signature);
  // The signer certificate (DER) of the cached context, or the certificate finder's answer.
  std::vector<uint8_t> SignerCertificate();

  bool cached() const { return provider_.has_value(); }
  // Drops the context (library unload, tests).
  void Release();

 private:
  int32_t sign_with_provider(std::span<const uint8_t> content, int32_t capacity, std::vector<uint8_t>& signature);
  int32_t sign_with_bjca(std::span<const uint8_t> content, int32_t capacity, std::vector<uint8_t>& signature);
  void forget();
  static std::optional<std::string> subject_text(const std::vector<uint8_t>& certificate);

  keys::MiddlewareDiscovery& keys_;
  keys::PinVerification& pins_;
  std::optional<platform::csp::CspContext> provider_;
  std::vector<uint8_t> certificate_;
  uint32_t key_spec_ = 0;
  keys::KeySerial key_serial_{};
  std::optional<std::string> subject_;  // rendered once per context
};

SigningContext& signing_context();

}  // namespace seal::signing
