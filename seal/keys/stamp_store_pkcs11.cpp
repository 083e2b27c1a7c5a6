// StampStore on PKCS#11 tokens (kinds 1 and 2): one CKO_DATA token object per seal, labelled
// "Pelor", named by CKA_APPLICATION.

#include <cstring>
#include <functional>
#include <iterator>

#include "platform/csp/shared_initialization.h"
#include "seal/include/pelorfin.h"
#include "seal/keys/stamp_store.h"

namespace seal::keys {
namespace {

// An attribute value read with the two-call size query.
bool read_attribute(const Pkcs11Table& p, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                    CK_ATTRIBUTE_TYPE type, std::string& out) {
  CK_ATTRIBUTE attribute{type, nullptr, 0};
  if (p.C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK) return false;
  if (attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) return false;
  out.assign(attribute.ulValueLen, '\0');
  attribute.pValue = out.data();
  return p.C_GetAttributeValue(session, object, &attribute, 1) == CKR_OK;
}

// Walks the token's data objects labelled `label`; `visit` gets the object and its name and
// returns false to stop. Objects whose attributes cannot be read are skipped.
void for_each_stamp_object(const Pkcs11Table& p, CK_SESSION_HANDLE session,
                           const std::function<bool(CK_OBJECT_HANDLE, const std::string&)>& visit) {
  CK_OBJECT_CLASS data_class = CKO_DATA;
  CK_BBOOL on_token = CK_TRUE;
  CK_ATTRIBUTE search[] = {{CKA_CLASS, &data_class, sizeof data_class},
                           {CKA_TOKEN, &on_token, sizeof on_token}};
  if (p.C_FindObjectsInit(session, search, 2) != CKR_OK) return;
  while (true) {
    CK_OBJECT_HANDLE object = 0;
    CK_ULONG found = 0;
    if (p.C_FindObjects(session, &object, 1, &found) != CKR_OK || found == 0) break;
    std::string label, application;
    if (!read_attribute(p, session, object, CKA_LABEL, label) ||
        !read_attribute(p, session, object, CKA_APPLICATION, application))
      continue;
    if (label != kStampLabel) continue;
    if (!visit(object, application)) break;
  }
  p.C_FindObjectsFinal(session);
}

}  // namespace

int32_t StampStore::connect_pkcs11(int32_t& device) {
  const KeyMiddleware& state = keys_.state();
  const Pkcs11Table& p = state.pkcs11;
  if (!state.library || !p.C_Initialize) return CSS_ERR_NO_DRIVER;
  if (platform::csp::shared_initialize(p.C_Initialize) != CKR_OK) return CSS_ERR_NO_DRIVER;
  auto fail = [&](int32_t code) {
    platform::csp::shared_finalize(p.C_Initialize, p.C_Finalize);
    return code;
  };
  CK_ULONG count = 0;
  if (p.C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK || count == 0) return fail(CSS_ERR_NO_KEY);
  std::vector<CK_SLOT_ID> slots(count);
  const CK_RV listed = p.C_GetSlotList(CK_TRUE, slots.data(), &count);
  if (listed != CKR_OK) return fail(static_cast<int32_t>(listed));
  // A token that was never initialised holds nothing and is nobody's key (software tokens always
  // show one beside the real ones).
  std::vector<CK_SLOT_ID> keys;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_TOKEN_INFO info{};
    if (p.C_GetTokenInfo(slots[i], &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED)) keys.push_back(slots[i]);
  }
  if (keys.empty()) return fail(CSS_ERR_NO_KEY);
  if (keys.size() > 1) return fail(CSS_ERR_SEVERAL_KEYS);

  KeySerial& serial = keys_.state().key_serial;
  serial.fill(0);
  CK_TOKEN_INFO info{};
  if (p.C_GetTokenInfo(keys.front(), &info) == CKR_OK) {
    std::memcpy(serial.data(), info.serialNumber, sizeof info.serialNumber);
    if (serial[0] == '\0') serial[0] = 'A';
  }
  CK_SESSION_HANDLE session = 0;
  static char application[] = "ZAVire";
  const CK_RV opened =
      p.C_OpenSession(keys.front(), CKF_SERIAL_SESSION | CKF_RW_SESSION, application, nullptr, &session);
  if (opened != CKR_OK) return fail(static_cast<int32_t>(opened));
  device = static_cast<int32_t>(session);
  return 0;
}

int32_t StampStore::DisconnectDev(int32_t device) {
  const KeyMiddleware& state = keys_.state();
  if (state.kind == MiddlewareKind::Bjca || state.kind == MiddlewareKind::HaiTaiFile) return 0;
  const Pkcs11Table& p = state.pkcs11;
  if (!state.library || !p.C_CloseSession) return CSS_ERR_NO_DRIVER;
  if (device == 0) return CSS_ERR_NO_KEY;
  p.C_CloseSession(static_cast<CK_SESSION_HANDLE>(device));
  platform::csp::shared_finalize(p.C_Initialize, p.C_Finalize);
  return 0;
}

int32_t StampStore::write_pkcs11(int32_t device, std::string_view name, std::span<const uint8_t> data,
                                 bool replace) {
  const KeyMiddleware& state = keys_.state();
  const Pkcs11Table& p = state.pkcs11;
  if (!state.library || !p.C_CreateObject) return CSS_ERR_NO_DRIVER;
  if (device == 0) return CSS_ERR_NO_KEY;
  if (replace) delete_pkcs11(device, name);
  CK_OBJECT_CLASS data_class = CKO_DATA;
  CK_BBOOL on_token = CK_TRUE;
  CK_BBOOL is_private = CK_FALSE;
  std::string label = kStampLabel;
  std::string application(name);
  std::vector<uint8_t> value(data.begin(), data.end());
  CK_ATTRIBUTE attributes[] = {{CKA_CLASS, &data_class, sizeof data_class},
                               {CKA_TOKEN, &on_token, sizeof on_token},
                               {CKA_LABEL, label.data(), label.size()},
                               {CKA_APPLICATION, application.data(), application.size()},
                               {CKA_VALUE, value.data(), value.size()},
                               {CKA_PRIVATE, &is_private, sizeof is_private}};
  CK_OBJECT_HANDLE object = 0;
  return static_cast<int32_t>(
      p.C_CreateObject(static_cast<CK_SESSION_HANDLE>(device), attributes, std::size(attributes), &object));
}

int32_t StampStore::read_pkcs11(int32_t device, std::string_view name, std::vector<uint8_t>& out) {
  const KeyMiddleware& state = keys_.state();
  const Pkcs11Table& p = state.pkcs11;
  if (!state.library || !p.C_FindObjectsInit) return CSS_ERR_NO_DRIVER;
  const auto session = static_cast<CK_SESSION_HANDLE>(device);
  bool found = false;
  for_each_stamp_object(p, session, [&](CK_OBJECT_HANDLE object, const std::string& application) {
    if (application != name) return true;
    std::string value;
    if (!read_attribute(p, session, object, CKA_VALUE, value)) return true;
    out.assign(value.begin(), value.end());
    found = true;
    return false;
  });
  return found ? 0 : CSS_ERR_NO_SEAL_ON_KEY;
}

int32_t StampStore::list_pkcs11(int32_t device, std::string& names, int32_t& count) {
  const KeyMiddleware& state = keys_.state();
  const Pkcs11Table& p = state.pkcs11;
  if (!state.library || !p.C_FindObjectsInit) return CSS_ERR_NO_DRIVER;
  bool any = false;
  for_each_stamp_object(p, static_cast<CK_SESSION_HANDLE>(device), [&](CK_OBJECT_HANDLE, const std::string& application) {
    any = true;
    const std::string shown = application.substr(0, application.find('\0'));
    if (!append_stamp_name(names, shown)) return false;
    ++count;
    return true;
  });
  return any ? 0 : CSS_ERR_NO_SEAL_ON_KEY;
}

int32_t StampStore::delete_pkcs11(int32_t device, std::string_view name) {
  const KeyMiddleware& state = keys_.state();
  const Pkcs11Table& p = state.pkcs11;
  if (!state.library || !p.C_FindObjectsInit) return CSS_ERR_NO_DRIVER;
  const auto session = static_cast<CK_SESSION_HANDLE>(device);
  // Destroying while a search is open is not allowed by every module: find first, then destroy.
  std::vector<CK_OBJECT_HANDLE> matches;
  for_each_stamp_object(p, session, [&](CK_OBJECT_HANDLE object, const std::string& application) {
    if (application == name) matches.push_back(object);
    return true;
  });
  for (CK_OBJECT_HANDLE object : matches) p.C_DestroyObject(session, object);
  return 0;
}

}  // namespace seal::keys
