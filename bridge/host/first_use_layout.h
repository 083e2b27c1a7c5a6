#pragma once
// The user's machine layout (registry root, drive folders, system directory with its name map),
// made on the first start of the host so that a new user's first call works without set-up.
//
// The layout is the platform's default shape under one root: system/ (with "dllmap.conf"),
// documents/, registry/ and drive_c/. Made once: a root whose name map exists is used as it is
// (the user or an administrator may have edited it). The name map names the installed
// stand-ins ("SureCSPAPI.dll", the sign-server client) and installs SoftHSM2's PKCS#11 module
// as the first WatchData key middleware (name map entry and provider entry), so seals on a
// SoftHSM2 token are found like seals on a vendor's key. SoftHSM2 gets a private token store
// for the user ("softhsm2.conf" and tokens/ in the root) unless SOFTHSM2_CONF names another.
//
// The environment decides where: when VOUCHER_ROOT is set, the caller has configured the
// machine and nothing is made; otherwise the root is the user data folder, exported as
// VOUCHER_ROOT (the seal library, a separate library, reads its layout from there) and
// installed with platform::set_machine for the host itself.

#include <filesystem>
#include <vector>

#include "platform/paths/paths.h"

namespace bridge {

struct LayoutLibraries {
  // Folders searched in order for the stand-ins' shared objects.
  std::vector<std::filesystem::path> standin_dirs;
  // SoftHSM2's PKCS#11 module; not mapped when the file is missing.
  std::filesystem::path softhsm_module = "/usr/lib/softhsm/libsofthsm2.so";
};

// Makes the layout under `root` unless its name map exists; installs it with set_machine and
// answers it. Throws platform::Error(System) when a folder or file cannot be made.
platform::MachineLayout ensure_machine_layout(const std::filesystem::path& root, const LayoutLibraries& libraries);

// As described at the top: the user's layout under `user_data`, unless VOUCHER_ROOT is set.
void use_user_machine(const std::filesystem::path& user_data, const LayoutLibraries& libraries);

}  // namespace bridge
