/*
 * Wraps the SoftHSM2 module's C interface for the token fixture. softhsm_functions loads the
 * module once, check_rv turns return values into exceptions, and ModuleScope and Session pair
 * initialisation, session opening and login with cleanup in their destructors.
 */
#include "testkit/softhsm/pkcs11_calls.h"

#include <cstdio>

#include "platform/base/error.h"
#include "platform/dynlib/dynlib.h"
#include "testkit/softhsm/softhsm_token.h"

namespace testkit::detail {

CK_FUNCTION_LIST* softhsm_functions() {
  // The lambda runs once; if it throws, the static stays uninitialised and the next call tries
  // again.
  static CK_FUNCTION_LIST* functions = [] {
    // Kept for the life of the process: code under test shares this copy of the module.
    static const platform::DynLib module =
        platform::DynLib::open_path(SoftHsmToken::module_path());
    auto get_list = module.function<CK_RV(CK_FUNCTION_LIST_PTR_PTR)>("C_GetFunctionList");
    if (get_list == nullptr)
      throw platform::Error(platform::ErrorKind::Library,
                            module.loaded_path() + " has no C_GetFunctionList");
    CK_FUNCTION_LIST* list = nullptr;
    check_rv(get_list(&list), "C_GetFunctionList");
    return list;
  }();
  return functions;
}

void check_rv(CK_RV rv, const char* function) {
  if (rv == CKR_OK) return;
  char text[32];
  // Example: rv 160 gives "C_Login failed: CKR 0x000000A0".
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(rv));
  throw platform::Error(platform::ErrorKind::Library,
                        std::string(function) + " failed: CKR " + text);
}

ModuleScope::ModuleScope() : functions_(softhsm_functions()) {
  const CK_RV rv = functions_->C_Initialize(nullptr);
  // finalize_ stays false here, so a nested scope does not finalise a module that an outer scope
  // still uses.
  if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) return;
  check_rv(rv, "C_Initialize");
  finalize_ = true;
}

ModuleScope::~ModuleScope() {
  if (finalize_) functions_->C_Finalize(nullptr);
}

Session::Session(CK_FUNCTION_LIST* functions, CK_SLOT_ID slot) : functions_(functions) {
  // PKCS#11 requires CKF_SERIAL_SESSION on every session; CKF_RW_SESSION allows token objects to
  // be created and destroyed.
  check_rv(functions_->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr,
                                     &handle_),
           "C_OpenSession");
}

Session::~Session() {
  if (logged_in_) functions_->C_Logout(handle_);
  functions_->C_CloseSession(handle_);
}

void Session::login(CK_USER_TYPE user, const std::string& pin) {
  // C_Login takes a non-const pointer, so the PIN is passed from a copy.
  std::string copy = pin;
  check_rv(functions_->C_Login(handle_, user, reinterpret_cast<CK_UTF8CHAR*>(copy.data()),
                               copy.size()),
           "C_Login");
  logged_in_ = true;
}

std::string token_serial(const CK_TOKEN_INFO& info) {
  // The field has no terminating null, so all its bytes are copied, blank padding included.
  return std::string(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
}

std::string token_label(const CK_TOKEN_INFO& info) {
  return std::string(reinterpret_cast<const char*>(info.label), sizeof info.label);
}

std::string padded_label(const std::string& label) {
  constexpr size_t kWidth = sizeof(CK_TOKEN_INFO{}.label);
  if (label.size() > kWidth)
    throw platform::Error(platform::ErrorKind::Argument,
                          "token label longer than 32 bytes: " + label);
  // Example: a 5-byte label gets 27 spaces, and a 32-byte label is returned unchanged.
  return label + std::string(kWidth - label.size(), ' ');
}

}  // namespace testkit::detail
