#pragma once
// The fixture's access to the SoftHSM2 module: one process-wide function list, a scope that
// initialises and finalises the module, and an RW session with an optional login.

#include <p11-kit/pkcs11.h>

#include <string>

namespace testkit::detail {

// The module's function list; loads the module on first use (kept loaded for the process).
CK_FUNCTION_LIST* softhsm_functions();

// Throws platform::Error(Library, "<function> failed: CKR 0x...") unless rv is CKR_OK.
void check_rv(CK_RV rv, const char* function);

// C_Initialize for the scope; C_Finalize at its end unless the module was already initialised.
class ModuleScope {
 public:
  ModuleScope();
  ~ModuleScope();
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;
  CK_FUNCTION_LIST* operator->() const { return functions_; }

 private:
  CK_FUNCTION_LIST* functions_;
  bool finalize_ = false;
};

// An RW session on one slot; logged in as `user` (CKU_USER or CKU_SO) when a PIN is given.
class Session {
 public:
  Session(CK_FUNCTION_LIST* functions, CK_SLOT_ID slot);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void login(CK_USER_TYPE user, const std::string& pin);
  CK_SESSION_HANDLE handle() const { return handle_; }

 private:
  CK_FUNCTION_LIST* functions_;
  CK_SESSION_HANDLE handle_ = 0;
  bool logged_in_ = false;
};

// The CK_TOKEN_INFO text fields as strings of their full fixed width (blank padding kept).
std::string token_serial(const CK_TOKEN_INFO& info);
std::string token_label(const CK_TOKEN_INFO& info);
// A label blank-padded to the 32 bytes of CK_TOKEN_INFO.label; throws Error(Argument) when longer.
std::string padded_label(const std::string& label);

}  // namespace testkit::detail
