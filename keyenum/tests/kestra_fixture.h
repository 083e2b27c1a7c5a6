#pragma once
// The fixture of the libkestra.so tests: SoftHSM2 tokens registered as providers on one machine
// folder per process.
//
// The library carries its own copy of the machine layout, read from the environment once per
// process, so every test of a program shares one machine folder (set up before the first call)
// and starts from an empty registry and name map.

#include "keyenum/kestra.h"

#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/csp/csp.h"
#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"
#include "testkit/core/temp_dir.h"
#include "testkit/keys/key_machine.h"
#include "testkit/pki/demo_pki.h"
#include "testkit/softhsm/softhsm_token.h"

namespace kestra::testing {

namespace fs = std::filesystem;

inline const fs::path& machine_root() {
  static testkit::TempDir* folder = [] {
    auto* dir = new testkit::TempDir;  // lives as long as the process
    setenv("VOUCHER_ROOT", dir->path().c_str(), 1);
    setenv("VOUCHER_SYSTEM_DIR", (dir->path() / "system").c_str(), 1);
    setenv("VOUCHER_REGISTRY_ROOT", (dir->path() / "registry").c_str(), 1);
    return dir;
  }();
  return folder->path();
}

inline std::string banner(int n, const std::string& title) {
  return "\n**" + std::to_string(n) + "**" + std::string(33, '-') + title + std::string(31, '-') +
         "\n";
}

inline std::string key_id_of(const X509* certificate) {
  const ASN1_OCTET_STRING* id = X509_get0_authority_key_id(const_cast<X509*>(certificate));
  std::string text;
  char digits[4];
  for (int i = 0; id && i < ASN1_STRING_length(id); ++i) {
    std::snprintf(digits, sizeof digits, "%02x ", ASN1_STRING_get0_data(id)[i]);
    text += digits;
  }
  return text;
}

// SN text of a demo certificate: its serial in lower-case hex (demo serials never need a
// leading zero octet).
inline std::string sn_of(const testkit::Identity& identity) {
  std::string hex = testkit::serial_hex(identity.cert());
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (hex.size() % 2) hex.insert(0, "0");
  return hex;
}

struct Listing {
  int32_t rc;
  std::string names, serials, trace;
};

inline Listing list(const std::string& pin) {
  std::vector<char> names(4096, 'x'), serials(4096, 'x');
  ::testing::internal::CaptureStdout();
  int32_t rc = getKeyList(names.data(), serials.data(), pin.c_str());
  std::string trace = ::testing::internal::GetCapturedStdout();
  return {rc, names.data(), serials.data(), trace};
}

class Kestra : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(machine_root() / "registry");
    fs::create_directories(machine_root() / "system");
    fs::remove(machine_root() / "system" / "dllmap.conf");
  }

  // A provider backed by the SoftHSM2 module.
  void register_token_provider(const std::string& name) {
    platform::add_dll_mapping(platform::machine().system_dir, "HTPKCS11.dll",
                              testkit::SoftHsmToken::module_path());
    platform::csp::register_provider({name, platform::csp::kProvRsaFull, "", "HTPKCS11.dll"});
  }
  void register_unloadable_provider(const std::string& name, uint32_t type = 1) {
    platform::csp::register_provider({name, type, "", "NoSuchModule.dll"});
  }

  testkit::DemoPki pki;
};

}  // namespace kestra::testing
