#pragma once
// The seal library's record of the key vendor middleware it found and loaded.
//
// Exactly one middleware library is loaded at a time: a PKCS#11 module (kinds 1 and 2), the
// BJCA SOF application library (kind 7) or the HaiTai file-and-container library (kind 8).
// MiddlewareDiscovery (middleware_discovery.h) fills this record; the on-key stamp store, PIN
// handling and signing branch on `kind` and call through the bound HaiTai and BJCA entry tables,
// or, for PKCS#11 modules, through platform/csp's Pkcs11Module and its sessions.

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/csp/csp.h"
#include "platform/csp/pkcs11_module.h"
#include "platform/dynlib/dynlib.h"
#include "seal/keys/haitai_api.h"
#include "seal/keys/sof_api.h"

namespace seal::keys {

// Stored in the PIN cache record: the numbers never change.
enum class MiddlewareKind : int32_t {
  None = 0,
  HaiTaiPkcs11 = 1,     // "HTPKCS11.dll"
  WatchDataPkcs11 = 2,  // WatchData / CFCA "wdpkcs.dll"
  Bjca = 7,             // BJCA SOF application library
  HaiTaiFile = 8,       // HaiTai file-and-container library
};

// The connected key's serial, zero-padded; first byte zero until a connection has read it.
using KeySerial = std::array<char, 32>;

// The fourteen PKCS#11 entry points a module must export by name to be taken, in this order.
inline constexpr const char* kPkcs11EntryPoints[14] = {
    "C_GetSlotList",     "C_GetSlotInfo",   "C_GetTokenInfo",      "C_Initialize",
    "C_OpenSession",     "C_CloseSession",  "C_Finalize",          "C_CreateObject",
    "C_FindObjectsInit", "C_FindObjects",   "C_FindObjectsFinal",  "C_GetAttributeValue",
    "C_DestroyObject",   "C_Login"};

// Bound from the HaiTai library by name; none is required, a missing one stays null.
struct HsTable {
  HSGetSerial_t* HSGetSerial = nullptr;
  HSGetContainerNum_t* HSGetContainerNum = nullptr;
  HSGetContainerName_t* HSGetContainerName = nullptr;
  HSReadCert_t* HSReadCert = nullptr;
  HSBeginTransaction_t* HSBeginTransaction = nullptr;
  HSEndTransaction_t* HSEndTransaction = nullptr;
  HSListReaders_t* HSListReaders = nullptr;
  HSGetDevState_t* HSGetDevState = nullptr;
  HSConnectDev_t* HSConnectDev = nullptr;
  HSDisconnectDev_t* HSDisconnectDev = nullptr;
  HSCreateFile_t* HSCreateFile = nullptr;
  HSWriteFile_t* HSWriteFile = nullptr;
  HSReadFile_t* HSReadFile = nullptr;
  HSDeleteFile_t* HSDeleteFile = nullptr;
  HSGetFileSize_t* HSGetFileSize = nullptr;
  HSHasFileExist_t* HSHasFileExist = nullptr;
  HSGetFreeSize_t* HSGetFreeSize = nullptr;
  HSClearPin_t* HSClearPin = nullptr;
};

// Bound from the BJCA library by name; none is required. Entry points the library never calls
// keep untyped addresses.
struct SofTable {
  SOF_Initialize_t* SOF_Initialize = nullptr;
  SOF_Finalize_t* SOF_Finalize = nullptr;
  SOF_SetSignMethod_t* SOF_SetSignMethod = nullptr;
  SOF_GetSignMethod_t* SOF_GetSignMethod = nullptr;
  void* SOF_SetEncryptMethod = nullptr;
  void* SOF_GetEncryptMethod = nullptr;
  void* SOF_GetUserList = nullptr;
  SOF_GetUserListEx_t* SOF_GetUserListEx = nullptr;
  FreeUserInfo_t* FreeUserInfo = nullptr;
  SOF_Login_t* SOF_Login = nullptr;
  SOF_Logout_t* SOF_Logout = nullptr;
  void* SOF_ExportUserCert = nullptr;
  void* SOF_ExportExChangeUserCert = nullptr;
  void* SOF_GetCertInfo = nullptr;
  void* SOF_SignData = nullptr;
  void* SOF_VerifySignedData = nullptr;
  void* SOF_EncryptData = nullptr;
  void* SOF_DecryptData = nullptr;
  SOF_SignMessage_t* SOF_SignMessage = nullptr;
  void* SOF_VerifySignedMessage = nullptr;
  void* SOF_GetInfoFromSignedMessage = nullptr;
  void* SOF_PubKeyEncrypt = nullptr;
  void* SOF_PriKeyDecrypt = nullptr;
  void* SOF_GetLastErrMsg = nullptr;
  void* SOF_HashData = nullptr;
  SOF_ReadFile_t* SOF_ReadFile = nullptr;
  SOF_WriteFile_t* SOF_WriteFile = nullptr;
  GetDeviceCount_t* GetDeviceCount = nullptr;
  void* GetAllDeviceSN = nullptr;
  GetDeviceSNByIndex_t* GetDeviceSNByIndex = nullptr;
  GetDeviceInfo_t* GetDeviceInfo = nullptr;
  IsDeviceExist_t* IsDeviceExist = nullptr;
  void* SOF_GetAllContainerName = nullptr;
  void* SetENVSN = nullptr;
  EnumFilesInDevice_t* EnumFilesInDevice = nullptr;
};

// The HaiTai reader and container in use; verified again before use.
struct ReaderChoice {
  std::string reader;     // at most 255 bytes
  std::string container;
  int32_t index = -1;     // -1: none
};

struct BjcaState {
  SofApplication application = nullptr;
  std::string device_serial;  // at most 255 bytes
  time_t last_device_check = 0;
  bool sm2 = false;
  std::string user_id;    // at most 511 bytes
  std::string user_name;  // at most 255 bytes
  std::vector<uint8_t> sign_certificate;
  std::vector<uint8_t> encrypt_certificate;
  bool logged_in = false;
};

// Limits of the remembered HaiTai names (their fixed buffers hold one byte more).
inline constexpr size_t kHsLibraryNameLimit = 63;
inline constexpr size_t kHsProviderNameLimit = 255;

struct KeyMiddleware {
  std::optional<platform::DynLib> library;
  MiddlewareKind kind = MiddlewareKind::None;
  std::string provider_name;  // empty: none
  std::string hs_library_name = "GEA20079.dll";
  std::string hs_provider_name = "HaiTai Cryptographic Service Provider 20079";
  time_t last_detection = 0;
  std::optional<platform::csp::CspContext> verify_provider;  // kind 1, acquired once
  // Kinds 1 and 2: the name the module was found by (a Windows library name or a full path).
  // Every PKCS#11 call goes through platform/csp's Pkcs11Module loaded by this name, which
  // counts the module's initialisations with every other user in the process.
  std::string pkcs11_module;
  // Open key connections by device value (the session handle CSS_UK_ConnectDev handed out).
  // Each holds its module, so a connection outlives a middleware swap safely.
  std::map<int32_t, platform::csp::Pkcs11Session> pkcs11_sessions;
  HsTable hs;
  SofTable sof;
  ReaderChoice reader_choice;
  BjcaState bjca;
  KeySerial key_serial{};
  // The PIN remembered after it was accepted, and when the PIN cache value was last written;
  // kept here because middleware resets clear them.
  std::string cached_pin;
  time_t pin_cache_last_store = 0;
};

}  // namespace seal::keys
