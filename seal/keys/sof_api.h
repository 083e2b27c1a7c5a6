#pragma once
// Call forms of the BJCA "SOF" application library, as the seal library calls them. The library
// is loaded by name at run time (see middleware_discovery.h); these types give the bound entry
// points their shape. Every entry point returns 0 on success, otherwise a vendor code.
//
// Texts are zero-terminated ANSI (GBK); sizes are 32-bit byte counts; in/out lengths carry the
// capacity in and the bytes written (or needed) out.

#include <cstdint>

extern "C" {

using SofApplication = void*;
using SofResult = uint32_t;

// GetDeviceInfo info type whose answer begins with "SM2" on an SM2 device.
inline constexpr int32_t kSofInfoKeyAlgorithm = 4;
// SOF_SetSignMethod codes.
inline constexpr int32_t kSofSignSm2Sm3 = 0x20101;
inline constexpr int32_t kSofSignRsaSha1 = 0x10002;

// One entry of the user list: the user id ("<name>/<device serial>"), a second text (the
// user's name), the signing and the encryption certificate (DER, null when absent).
struct SofUserEntry {
  char* user_id;
  char* user_name;
  uint8_t* sign_certificate;
  uint32_t sign_certificate_length;
  uint8_t* encrypt_certificate;
  uint32_t encrypt_certificate_length;
};

struct SofUserList {
  uint32_t count;
  SofUserEntry* entries;
};

using SOF_Initialize_t = SofResult(SofApplication* application);
using SOF_Finalize_t = SofResult(SofApplication application);
using SOF_SetSignMethod_t = SofResult(SofApplication application, int32_t method);
using SOF_GetSignMethod_t = SofResult(SofApplication application, int32_t* method);
// The library allocates *list; FreeUserInfo releases it.
using SOF_GetUserListEx_t = SofResult(SofApplication application, SofUserList** list);
using FreeUserInfo_t = SofResult(SofApplication application, SofUserList* list);
using SOF_Login_t = SofResult(SofApplication application, const char* user_id, const char* pin);
using SOF_Logout_t = SofResult(SofApplication application, const char* user_id);
// A PKCS#7 signed message over data (detached when detached != 0), signed with the user's key
// by the current sign method; requires a login.
using SOF_SignMessage_t = SofResult(SofApplication application, const char* user_id,
                                    int32_t detached, const uint8_t* data, uint32_t length,
                                    uint8_t* signature, uint32_t* signature_length);
// Null buffer: *length receives the file size.
using SOF_ReadFile_t = SofResult(SofApplication application, const char* device_serial,
                                 const char* file_name, uint8_t* buffer, uint32_t* length);
using SOF_WriteFile_t = SofResult(SofApplication application, const char* device_serial,
                                  const char* file_name, const uint8_t* data, uint32_t length);
using GetDeviceCount_t = SofResult(SofApplication application, int32_t* count);
using GetDeviceSNByIndex_t = SofResult(SofApplication application, int32_t index, char* serial,
                                       uint32_t* length);
using GetDeviceInfo_t = SofResult(SofApplication application, const char* device_serial,
                                  int32_t info_type, char* buffer, uint32_t* length);
using IsDeviceExist_t = SofResult(SofApplication application, const char* device_serial,
                                  int32_t* exists);
// The device's file names separated by "&&&".
using EnumFilesInDevice_t = SofResult(SofApplication application, const char* device_serial,
                                      char* buffer, uint32_t* length);

}  // extern "C"
