#pragma once
// What a provider context holds; shared by the files that implement CspContext.

#include <optional>
#include <string>
#include <vector>

#include "platform/csp/csp.h"
#include "platform/csp/pkcs11_module.h"

namespace platform::csp {

struct ContextState {
  std::string provider;
  std::string container;
  uint32_t flags = 0;
  std::string module_name;
  bool released = false;
  // A verification-only context holds no module or session between calls, so that holding
  // one never keeps a module initialised (tokens of some modules are only rescanned by
  // C_Initialize); its calls open the token for their own duration.
  bool verify_only() const { return (flags & kCryptVerifyContext) != 0; }
  std::shared_ptr<Pkcs11Module> module;
  std::optional<Pkcs11Session> session;
  std::vector<std::string> enumeration;  // snapshot taken by next_container(true)
  size_t enumeration_next = 0;
  // The private key that last signed through this context, so that repeated signatures skip
  // the key search; dropped (and the search made again) whenever using it fails.
  struct SigningKey {
    uint32_t key_spec;
    CK_OBJECT_HANDLE handle;
  };
  std::optional<SigningKey> signing_key;
};

inline const Pkcs11Session& open_session(const ContextState* state) {
  if (!state || !state->session) throw CspError(kNteFail, "the provider context holds no token");
  return *state->session;
}

// Loads the context's module and opens a session on its first token. Throws CspError
// kNteProvDllNotFound or kScardNoSmartcard.
void open_token(ContextState& state);

}  // namespace platform::csp
