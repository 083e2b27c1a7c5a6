/*
 * Implements provider contexts over registry entries and PKCS#11 tokens. A provider is a registry
 * subkey under kProviderRegistryKey whose Type, realPath and Pkcs11Module values describe it.
 * acquire checks that registration, loads the module, opens a session on the first key slot and
 * checks that the named container exists. A container is a CKA_LABEL value shared by the public
 * keys, private keys and certificates on the token. Token failures (Pkcs11Error) are rethrown as
 * CspError with the codes callers compare; a kCryptVerifyContext context keeps no session and
 * opens the token for each call.
 */
#include "platform/csp/csp.h"

#include <algorithm>
#include <utility>

#include "platform/csp/context_state.h"
#include "platform/registry/registry.h"

namespace platform::csp {

namespace {

// Provider "X" maps to kProviderRegistryKey followed by a backslash and "X".
std::string provider_key(std::string_view name) {
  return std::string(kProviderRegistryKey) + "\\" + std::string(name);
}

// Copies the attribute bytes unchanged; no code page conversion is made.
std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Labels of the key objects of one class on the token.
void collect_key_labels(const Pkcs11Session& session, CK_OBJECT_CLASS key_class,
                        std::vector<std::string>& labels) {
  CK_OBJECT_CLASS wanted = key_class;
  // Labels are appended in first-seen order without duplicates; a key with no or an empty
  // CKA_LABEL belongs to no container.
  for (CK_OBJECT_HANDLE object : session.find({attribute_of(CKA_CLASS, wanted)})) {
    auto label = session.attribute(object, CKA_LABEL);
    if (!label || label->empty()) continue;
    std::string name = text_of(*label);
    if (std::find(labels.begin(), labels.end(), name) == labels.end()) labels.push_back(name);
  }
}

std::vector<CK_OBJECT_HANDLE> objects_labelled(const Pkcs11Session& session,
                                               CK_OBJECT_CLASS object_class,
                                               std::string_view label) {
  CK_OBJECT_CLASS wanted = object_class;
  // Matches objects of the class whose CKA_LABEL equals label byte for byte.
  return session.find({attribute_of(CKA_CLASS, wanted), attribute_of(CKA_LABEL, label)});
}

// Wraps a token failure into the provider error the callers compare.
[[noreturn]] void rethrow_as_csp(uint32_t code, const std::string& what, const Pkcs11Error& e) {
  throw CspError(code, what + ": " + e.what());
}

// The key pair of a container able to act as key_spec: its CKA_ID, or nullopt.
std::optional<std::vector<uint8_t>> usable_key_id(const Pkcs11Session& session,
                                                  std::string_view label, uint32_t key_spec) {
  struct Probe {
    CK_OBJECT_CLASS object_class;
    CK_ATTRIBUTE_TYPE signature_use, exchange_use, exchange_use_2;
  };
  // Public keys are probed before private keys. kAtSignature needs CKA_VERIFY or CKA_SIGN; any
  // other key_spec accepts either of encrypt/wrap or decrypt/unwrap; an attribute the token does
  // not report counts as false.
  const Probe probes[] = {{CKO_PUBLIC_KEY, CKA_VERIFY, CKA_ENCRYPT, CKA_WRAP},
                          {CKO_PRIVATE_KEY, CKA_SIGN, CKA_DECRYPT, CKA_UNWRAP}};
  for (const Probe& probe : probes) {
    for (CK_OBJECT_HANDLE key : objects_labelled(session, probe.object_class, label)) {
      bool usable = key_spec == kAtSignature
                        ? session.bool_attribute(key, probe.signature_use).value_or(false)
                        : session.bool_attribute(key, probe.exchange_use).value_or(false) ||
                              session.bool_attribute(key, probe.exchange_use_2).value_or(false);
      // The first usable key decides. A key without CKA_ID gives an empty id rather than nullopt,
      // and CspKey::certificate then searches by label only.
      if (usable) return session.attribute(key, CKA_ID).value_or(std::vector<uint8_t>{});
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns an empty list when the provider root key is missing; every subkey under it is listed, in
// the order the registry gives, and a missing Type reads as 0.
std::vector<ProviderInfo> list_providers() {
  Registry registry = Registry::open_default();
  std::vector<ProviderInfo> providers;
  if (!registry.key_exists(Hive::LocalMachine, kProviderRegistryKey)) return providers;
  for (const std::string& name : registry.subkeys(Hive::LocalMachine, kProviderRegistryKey)) {
    std::string key = provider_key(name);
    ProviderInfo info;
    info.name = name;
    // A value of the wrong type leaves its field empty; the provider is still listed.
    try {
      info.type = registry.read_dword(Hive::LocalMachine, key, "Type").value_or(0);
    } catch (const Error&) {
    }
    try {
      info.real_path = registry.read_string(Hive::LocalMachine, key, "realPath").value_or("");
    } catch (const Error&) {
    }
    try {
      info.pkcs11_module =
          registry.read_string(Hive::LocalMachine, key, "Pkcs11Module").value_or("");
    } catch (const Error&) {
    }
    providers.push_back(std::move(info));
  }
  return providers;
}

void register_provider(const ProviderInfo& provider) {
  Registry registry = Registry::open_default();
  std::string key = provider_key(provider.name);
  registry.create_key(Hive::LocalMachine, key);
  // Type is always written; an empty realPath or module name is left unwritten rather than written
  // as "".
  registry.write_dword(Hive::LocalMachine, key, "Type", provider.type);
  if (!provider.real_path.empty())
    registry.write_string(Hive::LocalMachine, key, "realPath", provider.real_path);
  if (!provider.pkcs11_module.empty())
    registry.write_string(Hive::LocalMachine, key, "Pkcs11Module", provider.pkcs11_module);
}

CspContext CspContext::acquire(std::string_view provider, std::string_view container,
                               uint32_t type, uint32_t flags) {
  Registry registry = Registry::open_default();
  std::string key = provider_key(provider);
  // The order of checks fixes the code: an empty or unregistered name gives kNteKeysetNotDef, a
  // Type mismatch (a missing Type reads as 0) gives kNteProvTypeNotDef, and a missing or empty
  // module name gives kNteProvDllNotFound.
  if (provider.empty() || !registry.key_exists(Hive::LocalMachine, key))
    throw CspError(kNteKeysetNotDef, "provider \"" + std::string(provider) + "\" is not registered");
  if (registry.read_dword(Hive::LocalMachine, key, "Type").value_or(0) != type)
    throw CspError(kNteProvTypeNotDef,
                   "provider \"" + std::string(provider) + "\" is not of type " + std::to_string(type));
  auto module_name = registry.read_string(Hive::LocalMachine, key, "Pkcs11Module");
  if (!module_name || module_name->empty())
    throw CspError(kNteProvDllNotFound, "provider \"" + std::string(provider) + "\" names no module");

  auto state = std::make_unique<ContextState>();
  state->provider = std::string(provider);
  state->container = std::string(container);
  state->flags = flags;
  state->module_name = *module_name;
  // A verification-only context returns without loading the module and without checking that the
  // container exists.
  if (state->verify_only()) return CspContext(std::move(state));
  open_token(*state);
  // An empty container name skips the check; user_key then takes the first name of container_names
  // instead.
  if (!container.empty()) {
    try {
      const Pkcs11Session& session = *state->session;
      // An object of any of the three classes carrying the label is enough for the container to
      // exist.
      bool exists = !objects_labelled(session, CKO_PUBLIC_KEY, container).empty() ||
                    !objects_labelled(session, CKO_CERTIFICATE, container).empty() ||
                    !objects_labelled(session, CKO_PRIVATE_KEY, container).empty();
      if (!exists)
        throw CspError(kNteBadKeyset, "provider \"" + state->provider + "\" has no container \"" +
                                          state->container + "\"");
    } catch (const Pkcs11Error& e) {
      rethrow_as_csp(kNteFail, "provider \"" + state->provider + "\"", e);
    }
  }
  return CspContext(std::move(state));
}

void open_token(ContextState& state) {
  try {
    // A module that cannot be loaded gives kNteProvDllNotFound; no key slot or a token failure
    // gives kScardNoSmartcard.
    state.module = Pkcs11Module::load(state.module_name);
  } catch (const Error& e) {
    throw CspError(kNteProvDllNotFound, "provider \"" + state.provider + "\": " + e.what());
  }
  try {
    auto slots = state.module->key_slots();
    if (slots.empty())
      throw CspError(kScardNoSmartcard, "provider \"" + state.provider + "\": no token present");
    state.session.emplace(state.module, slots.front());
  } catch (const Pkcs11Error& e) {
    // The module is dropped on every failure here, so a failed open leaves the state holding
    // neither module nor session.
    state.module.reset();
    rethrow_as_csp(kScardNoSmartcard, "provider \"" + state.provider + "\"", e);
  } catch (...) {
    state.module.reset();
    throw;
  }
}

CspContext::CspContext(std::unique_ptr<ContextState> state) : state_(std::move(state)) {}
// Destruction releases the context like release(), so a context that was never released still
// drops its session and module.
CspContext::~CspContext() { release(); }
CspContext::CspContext(CspContext&&) noexcept = default;
CspContext& CspContext::operator=(CspContext&& other) noexcept {
  if (this != &other) {
    // What this context held is released before the other's state is taken; the moved-from context
    // then has no state, and its own release returns at once.
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

const std::string& CspContext::provider() const { return state_->provider; }
const std::string& CspContext::container() const { return state_->container; }


std::vector<std::string> CspContext::container_names() {
  if (!state_ || state_->released) throw CspError(kNteFail, "the provider context was released");
  // A verification-only context opens the token for this call only.
  std::optional<ContextState> temporary;
  const ContextState* token = state_.get();
  if (state_->verify_only()) {
    // The temporary context's module and session live only until this call returns, so the
    // verify-only context still holds nothing afterwards.
    temporary.emplace();
    temporary->provider = state_->provider;
    temporary->module_name = state_->module_name;
    open_token(*temporary);
    token = &*temporary;
  }
  const Pkcs11Session& session = open_session(token);
  std::vector<std::string> labels;
  try {
    collect_key_labels(session, CKO_PUBLIC_KEY, labels);
    collect_key_labels(session, CKO_PRIVATE_KEY, labels);  // visible once logged in
  } catch (const Pkcs11Error& e) {
    rethrow_as_csp(kNteFail, "listing containers of \"" + state_->provider + "\"", e);
  }
  // The token keeps no order of its own; name order makes every listing the same.
  std::sort(labels.begin(), labels.end());
  return labels;
}

std::optional<std::string> CspContext::next_container(bool first) {
  if (first) {
    // A call with first set takes a new snapshot; later calls walk it, so containers added since
    // the snapshot are missed until the next first call. Before any snapshot the list is empty and
    // nullopt is returned.
    state_->enumeration = container_names();
    state_->enumeration_next = 0;
  }
  if (state_->enumeration_next >= state_->enumeration.size()) return std::nullopt;
  return state_->enumeration[state_->enumeration_next++];
}

void CspContext::set_pin(uint32_t parameter, std::string_view pin) {
  const Pkcs11Session& session = open_session(state_.get());
  // The session check comes first, so a verification-only context fails with kNteFail even for an
  // unknown parameter.
  if (parameter != kPpSignaturePin && parameter != kPpKeyExchangePin)
    throw CspError(kNteFail, "unknown PIN parameter " + std::to_string(parameter));
  try {
    LoginGuard login(session, pin);
    login.keep();
  } catch (const Pkcs11Error& e) {
    // Only these four PIN return values map to kScardWrongPin; every other token failure, such as
    // a missing token, becomes kNteFail.
    bool refused = e.rv() == CKR_PIN_INCORRECT || e.rv() == CKR_PIN_LEN_RANGE ||
                   e.rv() == CKR_PIN_LOCKED || e.rv() == CKR_PIN_INVALID;
    rethrow_as_csp(refused ? kScardWrongPin : kNteFail, "PIN for \"" + state_->provider + "\"", e);
  }
}

bool CspContext::has_user_key(uint32_t key_spec) {
  try {
    user_key(key_spec);
    return true;
  } catch (const CspError& e) {
    // Only kNteNoKey means no key; any other failure, such as a context without a session, still
    // propagates.
    if (e.code() == kNteNoKey) return false;
    throw;
  }
}

CspKey CspContext::user_key(uint32_t key_spec) {
  const Pkcs11Session& session = open_session(state_.get());
  std::string label = state_->container;
  if (label.empty()) {
    // container_names is sorted, so the fallback is the first label in name order.
    auto names = container_names();
    if (names.empty()) throw CspError(kNteNoKey, "\"" + state_->provider + "\" holds no key");
    label = names.front();
  }
  try {
    auto id = usable_key_id(session, label, key_spec);
    if (!id)
      throw CspError(kNteNoKey, "container \"" + label + "\" has no key of spec " +
                                    std::to_string(key_spec));
    return CspKey(*state_, key_spec, std::move(*id), label);
  } catch (const Pkcs11Error& e) {
    rethrow_as_csp(kNteFail, "key of container \"" + label + "\"", e);
  }
}

void CspContext::release(uint32_t flags) {
  if (!state_ || state_->released) return;
  state_->released = true;
  // kReleaseForgetPin logs out of the open session; the result of C_Logout is ignored. A
  // verification-only context has no session, so it opens the token just to log out, and a missing
  // token is silently skipped.
  if (flags == kReleaseForgetPin) {
    if (state_->session) {
      state_->session->functions()->C_Logout(state_->session->handle());
    } else if (state_->verify_only()) {
      try {
        ContextState token;
        token.provider = state_->provider;
        token.module_name = state_->module_name;
        open_token(token);
        token.session->functions()->C_Logout(token.session->handle());
      } catch (const Error&) {
        // No token to log out of.
      }
    }
  }
  // The session is dropped before the module, so it closes while the module whose functions it
  // calls is still held here.
  state_->session.reset();
  state_->module.reset();
}

std::vector<uint8_t> CspKey::certificate() const {
  const Pkcs11Session& session = open_session(context_);
  try {
    CK_OBJECT_CLASS certificate_class = CKO_CERTIFICATE;
    std::vector<CK_OBJECT_HANDLE> found;
    // The search by CKA_ID comes first when the key has an id; the label is the fallback when the
    // id is empty or matches no certificate.
    if (!id_.empty())
      found = session.find({attribute_of(CKA_CLASS, certificate_class), attribute_of(CKA_ID, id_)});
    if (found.empty()) found = objects_labelled(session, CKO_CERTIFICATE, label_);
    // The first certificate with a non-empty CKA_VALUE is returned; certificates with empty values
    // are passed over.
    for (CK_OBJECT_HANDLE object : found)
      if (auto value = session.attribute(object, CKA_VALUE); value && !value->empty())
        return *value;
  } catch (const Pkcs11Error& e) {
    rethrow_as_csp(kNteFail, "certificate of \"" + label_ + "\"", e);
  }
  // Reached when no certificate is found or every one found has an empty value.
  throw CspError(kNteNoKey, "container \"" + label_ + "\" stores no certificate");
}

}  // namespace platform::csp
