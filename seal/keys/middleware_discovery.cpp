#include "seal/keys/middleware_discovery.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/base/kept_for_process.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"
#include "seal/include/pelorfin.h"

namespace seal::keys {

const WatchDataInstallation kWatchDataInstallations[6] = {
    {"\\WatchData\\Watchdata MOF CSP v3.3\\wdpkcs.dll", "Watchdata MOF CSP v3.3"},
    {"\\WatchData\\Watchdata MOF CSP v3.3.2\\wdpkcs.dll", "Watchdata MOF CSP v3.3.2"},
    {"\\WatchData\\Watchdata CSP v3.3\\wdpkcs.dll", "Watchdata CSP v3.3"},
    {"\\WatchData\\Watchdata HBCA CSP v3.3\\wdpkcs.dll", "Watchdata HBCA CSP v3.3"},
    {"\\WatchData\\WatchData CNPC PCSC CSP v3.3\\wdpkcs.dll", "WatchData CNPC PCSC CSP v3.3"},
    {"\\WatchData\\CFCA usbkey CSP v1.0\\wdpkcs.dll", "CFCA usbkey CSP v1.0"},
};

namespace csp = platform::csp;

namespace {

template <class Pointer>
void bind(const platform::DynLib& library, Pointer& slot, const char* name) {
  slot = reinterpret_cast<Pointer>(library.symbol(name));
}

// A middleware library by its Windows name; nullopt when nothing loads (a damaged name map
// counts as nothing loading: detection skips failed routes silently).
std::optional<platform::DynLib> load_middleware(std::string_view windows_name) {
  try {
    return platform::DynLib::try_load(windows_name, platform::machine().system_dir);
  } catch (const platform::Error&) {
    return std::nullopt;
  }
}

// Key connections still open when the process ends (~MiddlewareDiscovery).
std::map<int32_t, csp::Pkcs11Session>*& connections_left_open() {
  static std::map<int32_t, csp::Pkcs11Session>* left = nullptr;
  return left;
}

// The default value of a registry key, or "" when it cannot be read.
std::string read_default_value(platform::Hive hive, std::string_view key) {
  try {
    return platform::Registry::open_default().read_string(hive, key, "").value_or("");
  } catch (const platform::Error&) {
    return {};
  }
}

}  // namespace

MiddlewareDiscovery::MiddlewareDiscovery(DiscoveryEnvironment environment)
    : environment_(std::move(environment)) {}

MiddlewareDiscovery::~MiddlewareDiscovery() {
  // Connections still open when the seal library leaves the process are left as they are: the
  // process is ending, and their module may already have run its own exit handlers, so closing
  // them now could call into a module that is gone. They stay reachable, not leaked.
  if (!state_.pkcs11_sessions.empty()) {
    connections_left_open() = platform::kept_for_process(
        new std::map<int32_t, csp::Pkcs11Session>(std::move(state_.pkcs11_sessions)));
  }
  state_.verify_provider.reset();
  UnloadLibrary();
}

MiddlewareDiscovery& key_middleware() {
  static MiddlewareDiscovery instance;
  return instance;
}

void MiddlewareDiscovery::UnloadLibrary() {
  // A BJCA application handle and login belong to the library instance being unloaded.
  if (state_.library && state_.bjca.application) BjcaReset();
  state_.library.reset();
  state_.provider_name.clear();
  state_.kind = MiddlewareKind::None;
  state_.pkcs11_module.clear();
  state_.hs = {};
  state_.sof = {};
}

void MiddlewareDiscovery::BindPkcs11() {
  if (!state_.library) return;
  // All fourteen are required. At the first one missing the library is unloaded; the kind stays
  // as it was. The calls themselves go through the module's function list (platform/csp).
  for (const char* name : kPkcs11EntryPoints) {
    if (!state_.library->symbol(name)) {
      state_.library.reset();
      state_.pkcs11_module.clear();
      return;
    }
  }
}

void MiddlewareDiscovery::BindHsTable() {
  const platform::DynLib& l = *state_.library;
  HsTable& t = state_.hs;
  bind(l, t.HSGetSerial, "HSGetSerial");
  bind(l, t.HSGetContainerNum, "HSGetContainerNum");
  bind(l, t.HSGetContainerName, "HSGetContainerName");
  bind(l, t.HSReadCert, "HSReadCert");
  bind(l, t.HSBeginTransaction, "HSBeginTransaction");
  bind(l, t.HSEndTransaction, "HSEndTransaction");
  bind(l, t.HSListReaders, "HSListReaders");
  bind(l, t.HSGetDevState, "HSGetDevState");
  bind(l, t.HSConnectDev, "HSConnectDev");
  bind(l, t.HSDisconnectDev, "HSDisconnectDev");
  bind(l, t.HSCreateFile, "HSCreateFile");
  bind(l, t.HSWriteFile, "HSWriteFile");
  bind(l, t.HSReadFile, "HSReadFile");
  bind(l, t.HSDeleteFile, "HSDeleteFile");
  bind(l, t.HSGetFileSize, "HSGetFileSize");
  bind(l, t.HSHasFileExist, "HSHasFileExist");
  bind(l, t.HSGetFreeSize, "HSGetFreeSize");
  bind(l, t.HSClearPin, "HSClearPin");
}

void MiddlewareDiscovery::BindSofTable() {
  const platform::DynLib& l = *state_.library;
  SofTable& t = state_.sof;
  bind(l, t.SOF_Initialize, "SOF_Initialize");
  bind(l, t.SOF_Finalize, "SOF_Finalize");
  bind(l, t.SOF_SetSignMethod, "SOF_SetSignMethod");
  bind(l, t.SOF_GetSignMethod, "SOF_GetSignMethod");
  bind(l, t.SOF_SetEncryptMethod, "SOF_SetEncryptMethod");
  bind(l, t.SOF_GetEncryptMethod, "SOF_GetEncryptMethod");
  bind(l, t.SOF_GetUserList, "SOF_GetUserList");
  bind(l, t.SOF_GetUserListEx, "SOF_GetUserListEx");
  bind(l, t.FreeUserInfo, "FreeUserInfo");
  bind(l, t.SOF_Login, "SOF_Login");
  bind(l, t.SOF_Logout, "SOF_Logout");
  bind(l, t.SOF_ExportUserCert, "SOF_ExportUserCert");
  bind(l, t.SOF_ExportExChangeUserCert, "SOF_ExportExChangeUserCert");
  bind(l, t.SOF_GetCertInfo, "SOF_GetCertInfo");
  bind(l, t.SOF_SignData, "SOF_SignData");
  bind(l, t.SOF_VerifySignedData, "SOF_VerifySignedData");
  bind(l, t.SOF_EncryptData, "SOF_EncryptData");
  bind(l, t.SOF_DecryptData, "SOF_DecryptData");
  bind(l, t.SOF_SignMessage, "SOF_SignMessage");
  bind(l, t.SOF_VerifySignedMessage, "SOF_VerifySignedMessage");
  bind(l, t.SOF_GetInfoFromSignedMessage, "SOF_GetInfoFromSignedMessage");
  bind(l, t.SOF_PubKeyEncrypt, "SOF_PubKeyEncrypt");
  bind(l, t.SOF_PriKeyDecrypt, "SOF_PriKeyDecrypt");
  bind(l, t.SOF_GetLastErrMsg, "SOF_GetLastErrMsg");
  bind(l, t.SOF_HashData, "SOF_HashData");
  bind(l, t.SOF_ReadFile, "SOF_ReadFile");
  bind(l, t.SOF_WriteFile, "SOF_WriteFile");
  bind(l, t.GetDeviceCount, "GetDeviceCount");
  bind(l, t.GetAllDeviceSN, "GetAllDeviceSN");
  bind(l, t.GetDeviceSNByIndex, "GetDeviceSNByIndex");
  bind(l, t.GetDeviceInfo, "GetDeviceInfo");
  bind(l, t.IsDeviceExist, "IsDeviceExist");
  bind(l, t.SOF_GetAllContainerName, "SOF_GetAllContainerName");
  bind(l, t.SetENVSN, "SetENVSN");
  bind(l, t.EnumFilesInDevice, "EnumFilesInDevice");
}

// Loads a HaiTai file-API library by name; when it lacks HSGetSerial, its sibling whose third
// character is "A" is loaded instead. The remembered name stays `name`.
bool MiddlewareDiscovery::LoadHaiTaiLibrary(const std::string& name) {
  state_.library = load_middleware(name);
  if (!state_.library) return false;
  if (state_.library->symbol("HSGetSerial") || name.size() < 3) return true;
  state_.library.reset();
  std::string sibling = name;
  sibling[2] = 'A';
  state_.library = load_middleware(sibling);
  return state_.library.has_value();
}

bool MiddlewareDiscovery::TryHaiTaiProviders() {
  using platform::Hive;
  std::vector<std::string> providers;
  std::optional<platform::Registry> registry;
  try {
    registry.emplace(platform::Registry::open_default());
    if (!registry->key_exists(Hive::LocalMachine, platform::csp::kProviderRegistryKey))
      return false;
    providers = registry->subkeys(Hive::LocalMachine, platform::csp::kProviderRegistryKey);
  } catch (const platform::Error&) {
    return false;
  }
  for (const std::string& provider : providers) {
    if (provider.size() > kHsProviderNameLimit) continue;  // cannot be remembered
    std::string real_path;
    try {
      real_path = registry
                      ->read_string(Hive::LocalMachine,
                                    std::string(platform::csp::kProviderRegistryKey) + "\\" + provider,
                                    "realPath")
                      .value_or("");
    } catch (const platform::Error&) {
      continue;
    }
    auto backslash = real_path.rfind('\\');
    if (backslash == std::string::npos) continue;
    std::string file_name = real_path.substr(backslash + 1);
    if (file_name.empty() || file_name.size() > kHsLibraryNameLimit) continue;
    if (!LoadHaiTaiLibrary(file_name)) continue;
    state_.hs_library_name = file_name;
    state_.hs_provider_name = provider;
    return true;
  }
  return false;
}

void MiddlewareDiscovery::DetectMiddleware() {
  const time_t now = environment_.now();
  // 1. Re-validation of a loaded middleware.
  if (state_.library) {
    if (now <= state_.last_detection + kMiddlewareTrustSeconds) return;
    KeySerial scratch{};
    if (ReadKeySerial(scratch) == 0) {
      state_.last_detection = now;
      return;
    }
    UnloadLibrary();
  }

  // 2-5. HaiTai file API.
  bool haitai = !state_.hs_library_name.empty() && LoadHaiTaiLibrary(state_.hs_library_name);
  if (!haitai) haitai = TryHaiTaiProviders();
  if (!haitai) {
    state_.library = load_middleware(kHaiTaiCspLibrary);
    if (state_.library) {
      state_.hs_provider_name = kHaiTaiProviderName;
      haitai = true;
    }
  }
  if (haitai) {
    BindHsTable();
    state_.kind = MiddlewareKind::HaiTaiFile;
    state_.provider_name = state_.hs_provider_name;
    KeySerial scratch{};
    if (ReadKeySerial(scratch) == 0) {
      state_.last_detection = environment_.now();
      return;
    }
    UnloadLibrary();
  }

  // 6. HaiTai PKCS#11 module.
  state_.library = load_middleware(kHaiTaiPkcs11Library);
  if (state_.library) {
    state_.provider_name = kHaiTaiProviderName;
    state_.kind = MiddlewareKind::HaiTaiPkcs11;
    state_.pkcs11_module = kHaiTaiPkcs11Library;
    BindPkcs11();
    KeySerial scratch{};
    if (ReadKeySerial(scratch) != 0) {
      UnloadLibrary();
    } else {
      if (!state_.verify_provider) {
        try {
          state_.verify_provider = platform::csp::CspContext::acquire(
              state_.provider_name, "", platform::csp::kProvRsaFull,
              platform::csp::kCryptVerifyContext);
        } catch (const platform::Error&) {
          // The provider is optional here; signing reports its absence later.
        }
      }
      if (state_.library) {
        state_.last_detection = environment_.now();
        return;
      }
    }
  }

  // 7. WatchData / CFCA PKCS#11 modules: only the first installation that loads is tried.
  for (const WatchDataInstallation& installation : kWatchDataInstallations) {
    const std::string path = environment_.system_directory + installation.relative_path;
    state_.library = load_middleware(path);
    if (state_.library) {
      state_.kind = MiddlewareKind::WatchDataPkcs11;
      state_.provider_name = installation.provider_name;
      state_.pkcs11_module = path;
      break;
    }
  }
  if (state_.library) {
    BindPkcs11();
    KeySerial scratch{};
    if (state_.library && ReadKeySerial(scratch) == 0) {
      state_.last_detection = environment_.now();
      return;
    }
    UnloadLibrary();
  }

  // 8-9. BJCA SOF library, taken only when exactly one device is present.
  std::string bjca_path = read_default_value(platform::Hive::ClassesRoot, kBjcaClassKey);
  if (!bjca_path.empty()) state_.library = load_middleware(bjca_path);
  if (!state_.library) state_.library = load_middleware(kBjcaDefaultLibrary);
  if (state_.library) {
    BindSofTable();
    if (BjcaCheckDevice()) {
      state_.kind = MiddlewareKind::Bjca;
      state_.provider_name = kBjcaProviderName;
    } else {
      UnloadLibrary();
    }
  }

  // 10.
  if (!state_.library) UnloadLibrary();
  state_.last_detection = environment_.now();
}

int32_t MiddlewareDiscovery::ReadKeySerial(KeySerial& serial) {
  if (!state_.library) return CSS_ERR_NO_DRIVER;
  switch (state_.kind) {
    case MiddlewareKind::Bjca:
      // The device serial alone would always read back; asking the library whether the device
      // is still there lets re-validation notice a removed device and search again.
      if (!BjcaCheckDevice()) return CSS_ERR_KEY_UNKNOWN;
      serial.fill(0);
      std::memcpy(serial.data(), state_.bjca.device_serial.data(),
                  std::min<size_t>(state_.bjca.device_serial.size(), serial.size() - 1));
      return 0;
    case MiddlewareKind::HaiTaiFile:
      return ReadHaiTaiSerial(serial);
    default:
      return ReadPkcs11Serial(serial);
  }
}

int32_t MiddlewareDiscovery::ReadHaiTaiSerial(KeySerial& serial) {
  const HsTable& hs = state_.hs;
  if (!hs.HSListReaders) return CSS_ERR_NO_DRIVER;
  auto reader = SelectReader();
  if (!reader) return CSS_ERR_KEY_UNKNOWN;
  // A library without these cannot read a serial.
  if (!hs.HSConnectDev || !hs.HSDisconnectDev || !hs.HSBeginTransaction || !hs.HSEndTransaction ||
      !hs.HSGetSerial)
    return CSS_ERR_KEY_UNKNOWN;
  HsHandle device = nullptr;
  if (hs.HSConnectDev(reader->c_str(), &device) != 0) return CSS_ERR_KEY_UNKNOWN;
  if (hs.HSBeginTransaction(device) != 0) {
    hs.HSDisconnectDev(device);
    return CSS_ERR_KEY_UNKNOWN;
  }
  serial.fill(0);
  HsResult rc = hs.HSGetSerial(device, serial.data());
  serial.back() = '\0';
  hs.HSEndTransaction(device);
  hs.HSDisconnectDev(device);
  return rc == 0 ? 0 : CSS_ERR_KEY_UNKNOWN;
}

int32_t MiddlewareDiscovery::ReadPkcs11Serial(KeySerial& serial) {
  if (state_.pkcs11_module.empty()) return CSS_ERR_NO_DRIVER;
  // The module is initialised for this read only, unless another user (an open connection, a
  // provider context) holds it: then the read shares that initialisation and never ends it.
  std::shared_ptr<csp::Pkcs11Module> module;
  try {
    module = csp::Pkcs11Module::load(state_.pkcs11_module);
  } catch (const platform::Error&) {
    return CSS_ERR_NO_DRIVER;
  }
  std::vector<csp::KeyToken> keys;
  try {
    keys = module->key_tokens();
  } catch (const csp::Pkcs11Error& e) {
    return static_cast<int32_t>(e.rv());
  }
  if (keys.empty()) return CSS_ERR_NO_CERTIFICATE;
  // With several keys the first one is read; the connection refuses them (-16).
  write_key_serial(keys.front().info, serial);
  return 0;
}

void write_key_serial(const CK_TOKEN_INFO& info, KeySerial& serial) {
  serial.fill(0);
  std::memcpy(serial.data(), info.serialNumber, sizeof info.serialNumber);
  if (serial[0] == '\0') serial[0] = 'A';
}

}  // namespace seal::keys
