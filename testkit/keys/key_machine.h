#pragma once
// Test machines with USB keys: a private machine layout (system directory, registry, name map)
// and the key images of the vendor stand-ins, all under one temporary folder.
//
//   KeyMachine     installs a MachineLayout under a TempDir with set_machine (the previous one
//                  comes back afterwards) and points $VOUCHER_HAITAI_KEYS and $VOUCHER_BJCA_KEYS
//                  at its key image folders; maps Windows library names and registers
//                  providers.
//   HaiTaiKeys     readers and keys of the HaiTai stand-in (standins/haitai).
//   BjcaDevices    devices and users of the BJCA stand-in (standins/bjca).
//   install_*      make a SoftHSM2 token (testkit/softhsm) look like a PKCS#11 key of kind 1
//                  (HaiTai) or kind 2 (one of the WatchData / CFCA installations).
//
// "Unplugging" moves a key's files aside and "plugging" moves them back, so the same key
// returns with its serial, containers and files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths/paths.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/temp_dir.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/softhsm/softhsm_token.h"

namespace testkit {

class KeyMachine {
 public:
  KeyMachine();
  ~KeyMachine();
  KeyMachine(const KeyMachine&) = delete;
  KeyMachine& operator=(const KeyMachine&) = delete;

  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path system_dir() const { return folder_ / "system"; }
  std::filesystem::path haitai_root() const { return folder_ / "haitai"; }
  std::filesystem::path bjca_root() const { return folder_ / "bjca"; }

  // "windows_name = so_path" in the system directory's name map.
  void map_library(const std::string& windows_name, const std::filesystem::path& so_path) const;
  // A provider entry in the registry (platform/csp layout).
  void register_provider(const std::string& name, uint32_t type, const std::string& real_path,
                         const std::string& pkcs11_module) const;
  // The default value of HKEY_CLASSES_ROOT "CLSID\{3F367B74-...}\InprocServer32".
  void register_bjca_class(const std::string& library_path) const;

 private:
  TempDir folder_;
  platform::MachineLayout previous_;
  ScopedEnv environment_;
};

// The Windows system directory the middleware search builds installation paths on.
inline constexpr const char* kWindowsSystemDirectory = "C:\\Windows\\system32";

// "HTPKCS11.dll" -> SoftHSM2, and its provider "HaiTai Cryptographic Service Provider".
void install_haitai_pkcs11(const KeyMachine& machine);
// The WatchData / CFCA installation `index` (0-5, in search order): its full path -> SoftHSM2
// (or another module, such as SoftHsmToken::failing_module_path()), and its provider. Returns
// the provider name.
std::string install_watchdata(const KeyMachine& machine, size_t index,
                              const std::filesystem::path& module = SoftHsmToken::module_path());

// Moves a SoftHSM2 token's files aside (the module no longer shows it after its next
// C_Initialize) and back.
void unplug_token(const SoftHsmToken& hsm, size_t token = 0);
void plug_token(const SoftHsmToken& hsm, size_t token = 0);

// Stores a key pair that can only exchange keys (encrypt and wrap, never verify or sign): its
// public key and certificate, under one CKA_LABEL and CKA_ID, as public token objects.
void import_exchange_only_key(const SoftHsmToken& hsm, EVP_PKEY* key, X509* certificate,
                              const std::string& label, const std::string& id);

struct HaiTaiContainer {
  uint32_t flags;
  std::string name;
};

class HaiTaiKeys {
 public:
  explicit HaiTaiKeys(std::filesystem::path root) : root_(std::move(root)) {}
  static std::filesystem::path library_path();                 // libhaitai_standin.so
  static std::filesystem::path library_without_serial_path();  // ... without HSGetSerial

  void add_reader(const std::string& reader) const;
  // Puts a key into the reader (creating the reader when missing).
  void insert_key(const std::string& reader, const std::string& serial,
                  const std::vector<HaiTaiContainer>& containers) const;
  void unplug(const std::string& reader) const;
  void plug(const std::string& reader) const;
  std::filesystem::path key_folder(const std::string& reader) const;

 private:
  std::filesystem::path root_;
};

// A complete HaiTai key of the file-and-container kind: the key image in `reader` with one
// class-2 container named `container` (its certificate stored for HSReadCert), the identity's
// key pair and certificate on the SoftHSM2 token under the container's name, and the
// provider "HaiTai Cryptographic Service Provider 20079" backed by that token (the middleware
// search names this provider first).
void install_haitai_file_key(const KeyMachine& machine, const HaiTaiKeys& keys,
                             SoftHsmToken& hsm, const std::string& reader,
                             const std::string& serial, const std::string& container,
                             const Identity& identity);

class BjcaDevices {
 public:
  explicit BjcaDevices(std::filesystem::path root) : root_(std::move(root)) {}
  static std::filesystem::path library_path();  // libbjca_standin.so

  void add_device(const std::string& serial, const std::string& pin,
                  const std::string& algorithm = "RSA") const;
  // A user entry (entries are listed in entry-name order). Null identities leave the
  // certificate out; the signing identity's key becomes the entry's signing key.
  void add_user(const std::string& serial, const std::string& entry, const std::string& user_id,
                const std::string& user_name, const Identity* sign, const Identity* encrypt) const;
  void unplug(const std::string& serial) const;
  void plug(const std::string& serial) const;
  std::filesystem::path device_folder(const std::string& serial) const { return root_ / serial; }

 private:
  std::filesystem::path root_;
};

}  // namespace testkit
