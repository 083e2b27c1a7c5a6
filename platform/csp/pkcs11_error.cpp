/*
 * Turns PKCS#11 return values into readable text and builds the exception that check_rv throws, so
 * a failure reads like "C_Login failed: CKR_PIN_INCORRECT". ckr_name maps a fixed set of CK_RV
 * constants to their own macro names and falls back to a hexadecimal form for every other value.
 */
#include <cstdio>

#include "platform/csp/pkcs11.h"

namespace platform::csp {

std::string ckr_name(CK_RV rv) {
  switch (rv) {
// Each NAME(x) expands to a case that returns the constant's own spelling through the stringizing
// operator, so the text can never drift from the constant it names.
#define NAME(x) \
  case x: return #x;
    NAME(CKR_OK)
    NAME(CKR_HOST_MEMORY)
    NAME(CKR_SLOT_ID_INVALID)
    NAME(CKR_GENERAL_ERROR)
    NAME(CKR_FUNCTION_FAILED)
    NAME(CKR_ARGUMENTS_BAD)
    NAME(CKR_ATTRIBUTE_TYPE_INVALID)
    NAME(CKR_ATTRIBUTE_VALUE_INVALID)
    NAME(CKR_DEVICE_ERROR)
    NAME(CKR_DEVICE_REMOVED)
    NAME(CKR_KEY_HANDLE_INVALID)
    NAME(CKR_MECHANISM_INVALID)
    NAME(CKR_OBJECT_HANDLE_INVALID)
    NAME(CKR_OPERATION_ACTIVE)
    NAME(CKR_OPERATION_NOT_INITIALIZED)
    NAME(CKR_PIN_INCORRECT)
    NAME(CKR_PIN_LEN_RANGE)
    NAME(CKR_PIN_LOCKED)
    NAME(CKR_SESSION_CLOSED)
    NAME(CKR_SESSION_HANDLE_INVALID)
    NAME(CKR_TEMPLATE_INCOMPLETE)
    NAME(CKR_TEMPLATE_INCONSISTENT)
    NAME(CKR_TOKEN_NOT_PRESENT)
    NAME(CKR_TOKEN_NOT_RECOGNIZED)
    NAME(CKR_USER_ALREADY_LOGGED_IN)
    NAME(CKR_USER_NOT_LOGGED_IN)
    NAME(CKR_USER_PIN_NOT_INITIALIZED)
    NAME(CKR_USER_TYPE_INVALID)
    NAME(CKR_BUFFER_TOO_SMALL)
    NAME(CKR_CRYPTOKI_NOT_INITIALIZED)
    NAME(CKR_CRYPTOKI_ALREADY_INITIALIZED)
#undef NAME
  }
  // Only values missing from the switch reach here; %08lX pads to at least eight hex digits, so
  // 0x1A0 becomes "CKR_0x000001A0", which fits the 32-byte buffer with its terminator.
  char text[32];
  std::snprintf(text, sizeof text, "CKR_0x%08lX", static_cast<unsigned long>(rv));
  return text;
}

Pkcs11Error::Pkcs11Error(const char* function, CK_RV rv)
    : Error(ErrorKind::Library, std::string(function) + " failed: " + ckr_name(rv)),
      function_(function),
      rv_(rv) {}

}  // namespace platform::csp
