// The certificate of the key's signing identity.

#include <limits>

#include "platform/csp/csp.h"
#include "seal/include/pelorfin.h"
#include "seal/keys/middleware_discovery.h"

namespace seal::keys {
namespace {

namespace csp = platform::csp;

// One container opened on the provider, paired with the key slot (signature or exchange) found in
// it; FindCertificate reads the certificate from that slot.
struct OpenedContainer {
  csp::CspContext context;
  uint32_t key_spec;
};

// The first container with a signature key, else the first with an exchange key.
std::optional<OpenedContainer> first_container_with_key(const std::string& provider,
                                                        int32_t& failure) {
  // The names are gathered in an inner scope so that the verify-only context is released before
  // any container is opened.
  std::vector<std::string> names;
  {
    csp::CspContext verify =
        csp::CspContext::acquire(provider, "", csp::kProvRsaFull, csp::kCryptVerifyContext);
    names = verify.container_names();
  }
  // Every container is checked for a signature key before any is checked for an exchange key. For
  // example, with container A holding only an exchange key and B a signature key, B is chosen with
  // the signature slot.
  for (uint32_t key_spec : {csp::kAtSignature, csp::kAtKeyExchange}) {
    for (const std::string& name : names) {
      csp::CspContext context = csp::CspContext::acquire(provider, name);
      if (context.has_user_key(key_spec)) return OpenedContainer{std::move(context), key_spec};
    }
  }
  // Also reached when the provider lists no containers at all.
  failure = CSS_ERR_NO_PRIVATE_KEY;
  return std::nullopt;
}

}  // namespace

int32_t MiddlewareDiscovery::FindCertificate(KeyCertificate& out) {
  // Cleared first, so an early failure return leaves the caller an empty certificate.
  out = KeyCertificate{};
  // The BJCA route takes the certificate that BjcaSelectUser left in the state, preferring the
  // signing one. key_spec and container stay empty on this route.
  if (state_.kind == MiddlewareKind::Bjca) {
    if (!BjcaSelectUser()) return CSS_ERR_NO_KEY;
    out.der = !state_.bjca.sign_certificate.empty() ? state_.bjca.sign_certificate
                                                     : state_.bjca.encrypt_certificate;
    return 0;
  }
  if (state_.provider_name.empty()) return CSS_ERR_NO_DRIVER;

  std::optional<OpenedContainer> opened;
  try {
    const std::string& container = state_.reader_choice.container;
    // A container remembered by reader selection is opened directly; only an empty name leads to
    // the scan over all containers.
    if (!container.empty()) {
      csp::CspContext context = csp::CspContext::acquire(state_.provider_name, container);
      uint32_t key_spec = 0;
      if (context.has_user_key(csp::kAtSignature))
        key_spec = csp::kAtSignature;
      else if (context.has_user_key(csp::kAtKeyExchange))
        key_spec = csp::kAtKeyExchange;
      else
        return CSS_ERR_NO_PRIVATE_KEY;
      opened = OpenedContainer{std::move(context), key_spec};
    } else {
      int32_t failure = 0;
      opened = first_container_with_key(state_.provider_name, failure);
      if (!opened) return failure;
    }
  } catch (const platform::Error&) {
    return CSS_ERR_NO_KEY;
  }

  try {
    csp::CspKey key = opened->context.user_key(opened->key_spec);
    out.der = key.certificate();
  } catch (const platform::Error&) {
    // This platform keeps no user certificate store to fall back on: a key without a
    // certificate has no signing identity.
    return CSS_ERR_NO_KEY;
  }
  // A certificate longer than 65535 bytes is refused, and out is cleared again so that no partial
  // result escapes.
  if (out.der.size() > std::numeric_limits<uint16_t>::max()) {
    out = KeyCertificate{};
    return CSS_ERR_KEY_UNKNOWN;
  }
  // key_spec and container are filled only on success, after the size check.
  out.key_spec = opened->key_spec;
  out.container = opened->context.container();
  return 0;
}

}  // namespace seal::keys
