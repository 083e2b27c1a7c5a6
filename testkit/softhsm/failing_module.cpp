// A PKCS#11 module for tests that forwards every call to SoftHSM2 and fails the calls named in
// $TESTKIT_PKCS11_FAIL, a comma-separated list read at each call:
//   C_GetTokenInfo      every token's information cannot be read
//   C_GetTokenInfo#N    only the token in the N-th slot holding a token (from 0)
//   C_CreateObject      no object can be created
//   C_DestroyObject     no object can be destroyed
// A failing call answers CKR_DEVICE_ERROR and does nothing. The module exports
// C_GetFunctionList and, by name, the fourteen entry points key middleware binds.

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

CK_FUNCTION_LIST forwarded{};
CK_FUNCTION_LIST* softhsm = nullptr;

bool listed(std::string_view entry) {
  const char* value = std::getenv("TESTKIT_PKCS11_FAIL");
  if (value == nullptr) return false;
  std::string_view list(value);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (list.substr(0, comma) == entry) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

bool token_info_fails(CK_SLOT_ID slot) {
  if (listed("C_GetTokenInfo")) return true;
  CK_ULONG count = 0;
  if (softhsm->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return false;
  std::vector<CK_SLOT_ID> slots(count);
  if (softhsm->C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return false;
  for (CK_ULONG i = 0; i < count; ++i)
    if (slots[i] == slot) return listed("C_GetTokenInfo#" + std::to_string(i));
  return false;
}

CK_RV get_token_info(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
  if (token_info_fails(slot)) return CKR_DEVICE_ERROR;
  return softhsm->C_GetTokenInfo(slot, info);
}

CK_RV create_object(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count,
                    CK_OBJECT_HANDLE_PTR object) {
  if (listed("C_CreateObject")) return CKR_DEVICE_ERROR;
  return softhsm->C_CreateObject(session, attributes, count, object);
}

CK_RV destroy_object(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  if (listed("C_DestroyObject")) return CKR_DEVICE_ERROR;
  return softhsm->C_DestroyObject(session, object);
}

// SoftHSM2's function list with the failing entries in place; CKR_GENERAL_ERROR when SoftHSM2
// cannot be loaded.
CK_FUNCTION_LIST* functions() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen(TESTKIT_SOFTHSM_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    auto get_list = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
    if (get_list == nullptr || get_list(&softhsm) != CKR_OK || softhsm == nullptr) return;
    forwarded = *softhsm;
    forwarded.C_GetTokenInfo = get_token_info;
    forwarded.C_CreateObject = create_object;
    forwarded.C_DestroyObject = destroy_object;
  });
  return softhsm != nullptr ? &forwarded : nullptr;
}

}  // namespace

#define FORWARD(name, parameters, arguments)                  \
  extern "C" __attribute__((visibility("default"))) CK_RV name parameters { \
    CK_FUNCTION_LIST* f = functions();                        \
    return f != nullptr ? f->name arguments : CKR_GENERAL_ERROR; \
  }

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  CK_FUNCTION_LIST* f = functions();
  if (f == nullptr) return CKR_GENERAL_ERROR;
  *list = f;
  return CKR_OK;
}

FORWARD(C_Initialize, (CK_VOID_PTR args), (args))
FORWARD(C_Finalize, (CK_VOID_PTR reserved), (reserved))
FORWARD(C_GetSlotList, (CK_BBOOL present, CK_SLOT_ID_PTR slots, CK_ULONG_PTR count), (present, slots, count))
FORWARD(C_GetSlotInfo, (CK_SLOT_ID slot, CK_SLOT_INFO_PTR info), (slot, info))
FORWARD(C_GetTokenInfo, (CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info), (slot, info))
FORWARD(C_OpenSession,
        (CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR application, CK_NOTIFY notify, CK_SESSION_HANDLE_PTR session),
        (slot, flags, application, notify, session))
FORWARD(C_CloseSession, (CK_SESSION_HANDLE session), (session))
FORWARD(C_Login, (CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG length),
        (session, user, pin, length))
FORWARD(C_CreateObject,
        (CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count, CK_OBJECT_HANDLE_PTR object),
        (session, attributes, count, object))
FORWARD(C_DestroyObject, (CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object), (session, object))
FORWARD(C_GetAttributeValue,
        (CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR attributes, CK_ULONG count),
        (session, object, attributes, count))
FORWARD(C_FindObjectsInit, (CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR attributes, CK_ULONG count),
        (session, attributes, count))
FORWARD(C_FindObjects,
        (CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG capacity, CK_ULONG_PTR count),
        (session, objects, capacity, count))
FORWARD(C_FindObjectsFinal, (CK_SESSION_HANDLE session), (session))
