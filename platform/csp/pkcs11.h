#pragma once
// PKCS#11 declarations (the Debian-packaged p11-kit copy of the OASIS header) and the one place
// that turns a failing call into a typed error.

#include <p11-kit/pkcs11.h>

#include <string>

#include "platform/base/error.h"

namespace platform::csp {

// A PKCS#11 call failed: which function, and the CK_RV it returned.
class Pkcs11Error : public Error {
 public:
  Pkcs11Error(const char* function, CK_RV rv);
  const std::string& function() const noexcept { return function_; }
  CK_RV rv() const noexcept { return rv_; }

 private:
  std::string function_;
  CK_RV rv_;
};

// "CKR_PIN_INCORRECT" and the like; "CKR_0x..." for values without a name here.
std::string ckr_name(CK_RV rv);

// Throws Pkcs11Error(function, rv) unless rv is CKR_OK.
inline void check_rv(const char* function, CK_RV rv) {
  if (rv != CKR_OK) throw Pkcs11Error(function, rv);
}

}  // namespace platform::csp
