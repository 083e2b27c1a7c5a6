#pragma once
// A loaded PKCS#11 module and the handful of operations the key layers need, each call going
// through check_rv so that a failure names its function and CK_RV.
//
//   Pkcs11Module   the library (loaded through platform/dynlib by its Windows name or a path),
//                  its function list, and one counted C_Initialize (shared_initialization.h)
//                  that lasts as long as the object.
//   Pkcs11Session  an open session, closed by its destructor.
//   LoginGuard     a user login on a session, logged out by its destructor unless released.
//   SecretBytes    a PIN buffer that is wiped when it dies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/csp/pkcs11.h"
#include "platform/dynlib/dynlib.h"

namespace platform::csp {

// Bytes wiped with OPENSSL_cleanse when the object dies.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::string_view text) : bytes_(text.begin(), text.end()) {}
  ~SecretBytes();
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  CK_UTF8CHAR_PTR data() { return reinterpret_cast<CK_UTF8CHAR_PTR>(bytes_.data()); }
  CK_ULONG size() const { return static_cast<CK_ULONG>(bytes_.size()); }

 private:
  std::vector<char> bytes_;
};

// A slot that counts as a user's key, with the token information read when it was chosen.
struct KeyToken {
  CK_SLOT_ID slot;
  CK_TOKEN_INFO info;
};

class Pkcs11Module {
 public:
  // Loads the module (DynLib::load), fetches C_GetFunctionList and initialises it; while a
  // module of that name is still held by someone, that one is shared instead. Throws
  // platform::Error when the library does not load or has no function list, Pkcs11Error when
  // C_Initialize fails.
  static std::shared_ptr<Pkcs11Module> load(std::string_view name_or_path);
  ~Pkcs11Module();
  Pkcs11Module(const Pkcs11Module&) = delete;
  Pkcs11Module& operator=(const Pkcs11Module&) = delete;

  CK_FUNCTION_LIST* functions() const { return functions_; }
  const std::string& name() const { return name_; }

  // Slots, in the module's order (two-call size query).
  std::vector<CK_SLOT_ID> slots(bool token_present) const;
  CK_TOKEN_INFO token_info(CK_SLOT_ID slot) const;
  // The one rule for which slots are a user's key, for every layer that reaches keys: a present
  // token whose information can be read and that has been initialised. A token never
  // initialised holds no keys (SoftHSM2 always shows one beside the real ones); a token whose
  // information cannot be read has no serial and no state to trust, so it is no usable key
  // either. In the module's slot order. Throws Pkcs11Error when the slot list fails.
  std::vector<KeyToken> key_tokens() const;
  std::vector<CK_SLOT_ID> key_slots() const;

 private:
  static std::shared_ptr<Pkcs11Module> load_uncached(std::string_view name_or_path);
  Pkcs11Module(DynLib library, CK_FUNCTION_LIST* functions, std::string name);
  DynLib library_;
  CK_FUNCTION_LIST* functions_;
  std::string name_;
};

class Pkcs11Session {
 public:
  // C_OpenSession with CKF_SERIAL_SESSION (and CKF_RW_SESSION when read_write).
  Pkcs11Session(std::shared_ptr<Pkcs11Module> module, CK_SLOT_ID slot, bool read_write = false);
  ~Pkcs11Session();
  Pkcs11Session(Pkcs11Session&& other) noexcept;
  Pkcs11Session& operator=(Pkcs11Session&&) = delete;
  Pkcs11Session(const Pkcs11Session&) = delete;

  CK_SESSION_HANDLE handle() const { return handle_; }
  CK_SLOT_ID slot() const { return slot_; }
  CK_FUNCTION_LIST* functions() const { return module_->functions(); }
  const std::shared_ptr<Pkcs11Module>& module() const { return module_; }

  // All objects matching the template (C_FindObjectsInit / C_FindObjects / C_FindObjectsFinal).
  std::vector<CK_OBJECT_HANDLE> find(std::vector<CK_ATTRIBUTE> match) const;
  // The value of one attribute (two-call size query); nullopt when the object lacks it or it is
  // sensitive.
  std::optional<std::vector<uint8_t>> attribute(CK_OBJECT_HANDLE object,
                                                CK_ATTRIBUTE_TYPE type) const;
  std::optional<bool> bool_attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;
  // C_CreateObject / C_DestroyObject.
  CK_OBJECT_HANDLE create(std::vector<CK_ATTRIBUTE> attributes) const;
  void destroy(CK_OBJECT_HANDLE object) const;

 private:
  std::shared_ptr<Pkcs11Module> module_;
  CK_SLOT_ID slot_;
  CK_SESSION_HANDLE handle_;
};

// C_Login(CKU_USER). The login state belongs to the token and is shared by every session of the
// process; when the token is already logged in the PIN is checked again by logging out and in,
// so a wrong PIN is always refused (and leaves the token logged out). Throws Pkcs11Error on
// refusal.
class LoginGuard {
 public:
  LoginGuard(const Pkcs11Session& session, std::string_view pin);
  ~LoginGuard();
  LoginGuard(const LoginGuard&) = delete;
  LoginGuard& operator=(const LoginGuard&) = delete;
  // Keeps the login when the guard dies.
  void keep() { active_ = false; }

 private:
  const Pkcs11Session& session_;
  bool active_ = true;
};

// Attribute template helpers; the referenced values must outlive the template.
inline CK_ATTRIBUTE attribute_of(CK_ATTRIBUTE_TYPE type, const CK_OBJECT_CLASS& value) {
  return {type, const_cast<CK_OBJECT_CLASS*>(&value), sizeof value};
}
inline CK_ATTRIBUTE attribute_of(CK_ATTRIBUTE_TYPE type, const CK_BBOOL& value) {
  return {type, const_cast<CK_BBOOL*>(&value), sizeof value};
}
inline CK_ATTRIBUTE attribute_of(CK_ATTRIBUTE_TYPE type, std::string_view bytes) {
  return {type, const_cast<char*>(bytes.data()), static_cast<CK_ULONG>(bytes.size())};
}
inline CK_ATTRIBUTE attribute_of(CK_ATTRIBUTE_TYPE type, const std::vector<uint8_t>& bytes) {
  return {type, const_cast<uint8_t*>(bytes.data()), static_cast<CK_ULONG>(bytes.size())};
}

}  // namespace platform::csp
