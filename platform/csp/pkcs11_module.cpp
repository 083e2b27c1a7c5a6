/*
 * Loads PKCS#11 modules and wraps the calls the key layers make. Pkcs11Module::load keeps a
 * process-wide map of weak references, so contexts asking for the same name share one initialised
 * module until the last holder lets go. Each Pkcs11Session holds a shared_ptr to its module, so
 * the module outlives every session opened on it. find and attribute read token objects through a
 * session, and LoginGuard logs the user in on a session's token, logging out when it dies unless
 * keep() was called.
 */
#include "platform/csp/pkcs11_module.h"

#include <openssl/crypto.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/csp/shared_initialization.h"
#include "platform/paths/paths.h"

namespace platform::csp {

SecretBytes::~SecretBytes() {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

std::shared_ptr<Pkcs11Module> Pkcs11Module::load(std::string_view name_or_path) {
  // While any context holds a module, further contexts share it instead of loading and
  // initialising it again; once the last one is gone the module is finalised, so a later load
  // sees the tokens afresh.
  static std::mutex mutex;
  // Keyed by the exact string given, so a Windows name and an absolute path to the same library
  // are separate entries; weak_ptr values mean the map alone never keeps a module alive, and
  // std::less<> lets find take the string_view without building a string.
  static std::map<std::string, std::weak_ptr<Pkcs11Module>, std::less<>> loaded;
  std::lock_guard lock(mutex);
  // An entry whose weak_ptr has expired (the module already finalised) falls through, and its slot
  // is overwritten by the fresh load below.
  if (auto it = loaded.find(name_or_path); it != loaded.end())
    if (auto module = it->second.lock()) return module;
  // Loading runs while the mutex is held, so two threads asking for the same name cannot both
  // initialise a module.
  auto module = load_uncached(name_or_path);
  loaded[std::string(name_or_path)] = module;
  return module;
}

std::shared_ptr<Pkcs11Module> Pkcs11Module::load_uncached(std::string_view name_or_path) {
  DynLib library = DynLib::load(name_or_path, machine().system_dir);
  auto get_list = library.function<CK_RV(CK_FUNCTION_LIST_PTR_PTR)>("C_GetFunctionList");
  if (!get_list)
    throw Error(ErrorKind::Library,
                std::string(name_or_path) + " is not a PKCS#11 module: no C_GetFunctionList");
  CK_FUNCTION_LIST* functions = nullptr;
  check_rv("C_GetFunctionList", get_list(&functions));
  // A module that reports CKR_OK but hands back a null list, or one without C_Initialize, is
  // rejected before any of its function pointers is called.
  if (!functions || !functions->C_Initialize)
    throw Error(ErrorKind::Library, std::string(name_or_path) + ": empty PKCS#11 function list");
  // If C_Initialize fails, check_rv throws before the object exists, so the destructor's
  // shared_finalize never runs for a module that was not initialised.
  check_rv("C_Initialize", shared_initialize(functions->C_Initialize));
  return std::shared_ptr<Pkcs11Module>(
      new Pkcs11Module(std::move(library), functions, std::string(name_or_path)));
}

Pkcs11Module::Pkcs11Module(DynLib library, CK_FUNCTION_LIST* functions, std::string name)
    : library_(std::move(library)), functions_(functions), name_(std::move(name)) {}

Pkcs11Module::~Pkcs11Module() {
  // Undoes the shared_initialize from load_uncached; this runs when the last shared_ptr, whether
  // held by a context or a session, is released.
  shared_finalize(functions_->C_Initialize, functions_->C_Finalize);
}

std::vector<CK_SLOT_ID> Pkcs11Module::slots(bool token_present) const {
  CK_BBOOL present = token_present ? CK_TRUE : CK_FALSE;
  // The first call only counts slots; the loop exists because a slot can gain a token between the
  // count and the fill.
  for (;;) {
    CK_ULONG count = 0;
    check_rv("C_GetSlotList", functions_->C_GetSlotList(present, nullptr, &count));
    std::vector<CK_SLOT_ID> list(count);
    // With zero slots the fill call is skipped and the empty list returned.
    if (count == 0) return list;
    CK_RV rv = functions_->C_GetSlotList(present, list.data(), &count);
    // On CKR_BUFFER_TOO_SMALL the whole query starts again; on success count may have shrunk,
    // hence the resize to what the module wrote.
    if (rv == CKR_BUFFER_TOO_SMALL) continue;  // a token arrived between the two calls
    check_rv("C_GetSlotList", rv);
    list.resize(count);
    return list;
  }
}

CK_TOKEN_INFO Pkcs11Module::token_info(CK_SLOT_ID slot) const {
  CK_TOKEN_INFO info{};
  check_rv("C_GetTokenInfo", functions_->C_GetTokenInfo(slot, &info));
  return info;
}

std::vector<KeyToken> Pkcs11Module::key_tokens() const {
  std::vector<KeyToken> keys;
  for (CK_SLOT_ID slot : slots(true)) {
    CK_TOKEN_INFO info{};
    // Unlike token_info, a failing C_GetTokenInfo here does not throw; the slot is simply left
    // out.
    if (functions_->C_GetTokenInfo(slot, &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED))
      keys.push_back({slot, info});
  }
  return keys;
}

std::vector<CK_SLOT_ID> Pkcs11Module::key_slots() const {
  std::vector<CK_SLOT_ID> slots;
  for (const KeyToken& key : key_tokens()) slots.push_back(key.slot);
  return slots;
}

Pkcs11Session::Pkcs11Session(std::shared_ptr<Pkcs11Module> module, CK_SLOT_ID slot,
                             bool read_write)
    : module_(std::move(module)), slot_(slot), handle_(CK_INVALID_HANDLE) {
  CK_FLAGS flags = CKF_SERIAL_SESSION | (read_write ? CKF_RW_SESSION : 0);
  check_rv("C_OpenSession",
           module_->functions()->C_OpenSession(slot, flags, nullptr, nullptr, &handle_));
}

Pkcs11Session::~Pkcs11Session() {
  // A moved-from session has a null module_ and an invalid handle, so its destructor closes
  // nothing.
  if (module_ && handle_ != CK_INVALID_HANDLE) module_->functions()->C_CloseSession(handle_);
}

Pkcs11Session::Pkcs11Session(Pkcs11Session&& other) noexcept
    : module_(std::move(other.module_)), slot_(other.slot_), handle_(other.handle_) {
  other.handle_ = CK_INVALID_HANDLE;
}

std::vector<CK_OBJECT_HANDLE> Pkcs11Session::find(std::vector<CK_ATTRIBUTE> match) const {
  CK_FUNCTION_LIST* f = functions();
  check_rv("C_FindObjectsInit",
           f->C_FindObjectsInit(handle_, match.data(), static_cast<CK_ULONG>(match.size())));
  std::vector<CK_OBJECT_HANDLE> found;
  CK_RV rv = CKR_OK;
  for (;;) {
    // Handles are fetched 16 at a time until a call returns none or fails.
    CK_OBJECT_HANDLE batch[16];
    CK_ULONG count = 0;
    rv = f->C_FindObjects(handle_, batch, 16, &count);
    if (rv != CKR_OK || count == 0) break;
    found.insert(found.end(), batch, batch + count);
  }
  // Called even after a failed C_FindObjects so the search is not left active on the session; only
  // then is the error thrown, discarding any handles already collected.
  f->C_FindObjectsFinal(handle_);
  check_rv("C_FindObjects", rv);
  return found;
}

std::optional<std::vector<uint8_t>> Pkcs11Session::attribute(CK_OBJECT_HANDLE object,
                                                             CK_ATTRIBUTE_TYPE type) const {
  // A null pValue makes the first call report only the value's length.
  CK_ATTRIBUTE query{type, nullptr, 0};
  CK_RV rv = functions()->C_GetAttributeValue(handle_, object, &query, 1);
  // A missing or sensitive attribute is an ordinary "absent" answer, not an error.
  if (rv == CKR_ATTRIBUTE_TYPE_INVALID || rv == CKR_ATTRIBUTE_SENSITIVE) return std::nullopt;
  check_rv("C_GetAttributeValue", rv);
  if (query.ulValueLen == CK_UNAVAILABLE_INFORMATION) return std::nullopt;
  std::vector<uint8_t> value(query.ulValueLen);
  query.pValue = value.data();
  check_rv("C_GetAttributeValue", functions()->C_GetAttributeValue(handle_, object, &query, 1));
  // The second call may report fewer bytes than the first announced.
  value.resize(query.ulValueLen);
  return value;
}

std::optional<bool> Pkcs11Session::bool_attribute(CK_OBJECT_HANDLE object,
                                                  CK_ATTRIBUTE_TYPE type) const {
  auto value = attribute(object, type);
  // A value that is not exactly one CK_BBOOL counts as absent; any nonzero byte counts as true.
  if (!value || value->size() != sizeof(CK_BBOOL)) return std::nullopt;
  return (*value)[0] != CK_FALSE;
}

CK_OBJECT_HANDLE Pkcs11Session::create(std::vector<CK_ATTRIBUTE> attributes) const {
  CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
  check_rv("C_CreateObject", functions()->C_CreateObject(handle_, attributes.data(),
                                                         static_cast<CK_ULONG>(attributes.size()),
                                                         &object));
  return object;
}

void Pkcs11Session::destroy(CK_OBJECT_HANDLE object) const {
  check_rv("C_DestroyObject", functions()->C_DestroyObject(handle_, object));
}

LoginGuard::LoginGuard(const Pkcs11Session& session, std::string_view pin) : session_(session) {
  // The PIN is copied into SecretBytes so the copy is wiped on return, including when check_rv
  // throws.
  SecretBytes secret(pin);
  CK_FUNCTION_LIST* f = session.functions();
  CK_RV rv = f->C_Login(session.handle(), CKU_USER, secret.data(), secret.size());
  if (rv == CKR_USER_ALREADY_LOGGED_IN) {
    // The token answers without looking at the PIN; log out and in again so that a wrong PIN
    // is still refused.
    f->C_Logout(session.handle());
    rv = f->C_Login(session.handle(), CKU_USER, secret.data(), secret.size());
  }
  // A refusal throws from the constructor, so this guard's destructor never runs and sends no
  // C_Logout; after the retry path a wrong PIN leaves the token logged out.
  check_rv("C_Login", rv);
}

LoginGuard::~LoginGuard() {
  // Logging out affects the token, so every other session on it loses the login too.
  if (active_) session_.functions()->C_Logout(session_.handle());
}

}  // namespace platform::csp
