#pragma once
// Finding, loading and re-validating the key vendor's middleware.
//
// MiddlewareDiscovery owns one KeyMiddleware record (key_middleware.h). DetectMiddleware runs at
// the start of every key connection: a loaded middleware is trusted for 20 seconds, then
// re-validated by reading the key serial; a middleware whose key has gone is unloaded and the
// search runs again from the top, so a key may be swapped for another vendor's between two
// connections. The search, in order:
//
//   kind 8  HaiTai file API: the remembered library name (first "GEA20079.dll"); else the
//           "realPath" file of a provider registered under HKEY_LOCAL_MACHINE
//           "SOFTWARE\Microsoft\Cryptography\Defaults\Provider" (or its sibling whose third
//           character is "A" when the named one lacks HSGetSerial); else "HTCSPApi.dll"
//   kind 1  "HTPKCS11.dll"
//   kind 2  the six WatchData / CFCA installation paths under the system directory
//   kind 7  the BJCA library named by HKEY_CLASSES_ROOT
//           "CLSID\{3F367B74-92D9-4C5E-AB93-234F8A91D5E6}\InprocServer32", else "XTXAppCOM.dll",
//           taken only with exactly one device present.
//
// Libraries load through platform/dynlib by these Windows names (its name map points them at
// real modules). A route that fails is skipped silently; the outcome is the record's kind and
// library. BJCA devices are trusted for 2 seconds; the HaiTai reader choice is verified with
// one container query before a full rescan.
//
// PKCS#11 modules are reached only through platform/csp's Pkcs11Module, whose counted
// initialisation lets a serial read share a module that another part of the process (an open
// key connection, a provider context) is still using, and never finalise it under them. Which
// slots count as keys is Pkcs11Module::key_tokens()' rule: a present, initialised token whose
// information can be read.
//
// Results are the seal library's codes (CSS_ERR_* in seal/include/pelorfin.h) or, where noted, a
// PKCS#11 return value. One thread at a time.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "seal/keys/key_middleware.h"

namespace seal::keys {

struct DiscoveryEnvironment {
  // The clock of the trust windows (seconds, as C time()).
  std::function<time_t()> now = [] { return std::time(nullptr); };
  // The system directory as the vendors' installation paths are built on it.
  std::string system_directory = "C:\\Windows\\system32";
};

// One WatchData / CFCA installation: its path below the system directory and its provider.
struct WatchDataInstallation {
  const char* relative_path;
  const char* provider_name;
};
extern const WatchDataInstallation kWatchDataInstallations[6];

inline constexpr const char* kHaiTaiPkcs11Library = "HTPKCS11.dll";
inline constexpr const char* kHaiTaiCspLibrary = "HTCSPApi.dll";
inline constexpr const char* kHaiTaiProviderName = "HaiTai Cryptographic Service Provider";
inline constexpr const char* kBjcaProviderName = "BJCA PrivateDrv";
inline constexpr const char* kBjcaDefaultLibrary = "XTXAppCOM.dll";
inline constexpr const char* kBjcaClassKey =
    "CLSID\\{3F367B74-92D9-4C5E-AB93-234F8A91D5E6}\\InprocServer32";
inline constexpr time_t kMiddlewareTrustSeconds = 20;
inline constexpr time_t kBjcaDeviceTrustSeconds = 2;

// The signing identity's certificate found on the key.
struct KeyCertificate {
  std::vector<uint8_t> der;
  uint32_t key_spec = 0;   // 2 signature key, 1 exchange key, 0 BJCA
  std::string container;   // empty for BJCA
};

class MiddlewareDiscovery {
 public:
  explicit MiddlewareDiscovery(DiscoveryEnvironment environment = {});
  // Unload cleanup: BJCA logout and finalise, the verify context, the library.
  ~MiddlewareDiscovery();
  MiddlewareDiscovery(const MiddlewareDiscovery&) = delete;
  MiddlewareDiscovery& operator=(const MiddlewareDiscovery&) = delete;

  KeyMiddleware& state() { return state_; }
  const KeyMiddleware& state() const { return state_; }
  DiscoveryEnvironment& environment() { return environment_; }

  // Leaves the record loaded with a middleware that sees a key, or empty.
  void DetectMiddleware();
  // The key serial, zero-padded. 0, CSS_ERR_NO_DRIVER (-12, also a PKCS#11 module that does
  // not initialise), CSS_ERR_NO_CERTIFICATE (-15, no token that counts as a key),
  // CSS_ERR_KEY_UNKNOWN (-17, HaiTai), or the PKCS#11 value of a failing slot list.
  int32_t ReadKeySerial(KeySerial& serial);
  // Checks that the fourteen PKCS#11 entry points are exported; unloads the library at the
  // first one missing.
  void BindPkcs11();
  // Kind 8: the reader holding the chosen key, remembered in the record's ReaderChoice.
  std::optional<std::string> SelectReader();
  // BJCA: 1 ready / present / chosen, 0 not.
  int BjcaInit();
  int BjcaCheckDevice();
  int BjcaSelectUser();
  void BjcaReset();

  // The certificate of the key's signing identity. 0, CSS_ERR_NO_KEY (-11, no user, container
  // or certificate), CSS_ERR_NO_DRIVER (-12, no provider), CSS_ERR_NO_PRIVATE_KEY (-14),
  // CSS_ERR_KEY_UNKNOWN (-17, a certificate longer than the 16-bit length it is handed out with).
  int32_t FindCertificate(KeyCertificate& out);

  // Unloads the library (after a BJCA reset when an application is open) and clears library,
  // provider name and kind.
  void UnloadLibrary();

 private:
  bool LoadHaiTaiLibrary(const std::string& name);
  bool TryHaiTaiProviders();
  void BindHsTable();
  void BindSofTable();
  int32_t ReadPkcs11Serial(KeySerial& serial);
  int32_t ReadHaiTaiSerial(KeySerial& serial);

  DiscoveryEnvironment environment_;
  KeyMiddleware state_;
};

// The key serial of a token: its 16-byte serialNumber (blank padding kept), zero-filled; a zero
// first byte becomes "A".
void write_key_serial(const CK_TOKEN_INFO& info, KeySerial& serial);

// The seal library's process-wide instance.
MiddlewareDiscovery& key_middleware();

}  // namespace seal::keys
