/*
 * Builds a per-user machine layout under one root and installs it with platform::set_machine,
 * creating files only when the root has no name map yet. A fresh root gets its four folders, a
 * name-map entry for each library found in the search folders, and a provider with a name-map
 * entry when the key module file exists. The name map is written last. use_user_machine does this
 * only when VOUCHER_ROOT is unset or empty, then exports the root and the token-store config
 * through the environment.
 */
#include "bridge/host/first_use_layout.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/error.h"
#include "platform/csp/csp.h"
#include "platform/dynlib/dynlib.h"
#include "seal/keys/middleware_discovery.h"

namespace bridge {

namespace fs = std::filesystem;

namespace {

struct Standin {
  const char* windows_name;
  const char* file;
};
// Each entry maps a Windows library name to a shared object file name searched for in
// LayoutLibraries::standin_dirs.
constexpr Standin kStandins[] = {
    {"SureCSPAPI.dll", "libsurecspapi.so"},
    {"SumatraPDF.dll", "libsumatrapdf.so"},
};

void make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw platform::Error(platform::ErrorKind::System, "cannot make " + folder.string() + ": " + ec.message());
}

}  // namespace

platform::MachineLayout ensure_machine_layout(const fs::path& root, const LayoutLibraries& libraries) {
  platform::MachineLayout layout;
  layout.root = root;
  layout.system_dir = root / "system";
  layout.documents_dir = root / "documents";
  layout.registry_root = root / "registry";
  layout.drives['c'] = root / "drive_c";
  // Installed before the name-map check, so an existing root is installed too, with no file
  // touched.
  platform::set_machine(layout);
  const fs::path name_map = layout.system_dir / "dllmap.conf";
  if (fs::exists(name_map)) return layout;

  for (const fs::path& folder : {layout.system_dir, layout.documents_dir, layout.registry_root, layout.drives['c']}) {
    make_folder(folder);
  }
  // The break keeps the first folder in standin_dirs that holds the file; an entry found in no
  // folder stays unmapped.
  for (const Standin& standin : kStandins) {
    for (const fs::path& dir : libraries.standin_dirs) {
      if (fs::exists(dir / standin.file)) {
        platform::add_dll_mapping(layout.system_dir, standin.windows_name, dir / standin.file);
        break;
      }
    }
  }
  if (fs::exists(libraries.softhsm_module)) {
    // Only the first installation entry is used, and the one path string built from it is both the
    // provider's library and the name-map key.
    const auto& installation = seal::keys::kWatchDataInstallations[0];
    const std::string windows_path = std::string("C:\\Windows\\system32") + installation.relative_path;
    platform::csp::register_provider({installation.provider_name, platform::csp::kProvRsaFull, "", windows_path});
    platform::add_dll_mapping(layout.system_dir, windows_path, libraries.softhsm_module);
    // An existing config file is kept as it is; only a missing one gets a new token folder and
    // config.
    if (!fs::exists(root / "softhsm2.conf")) {
      make_folder(root / "softhsm" / "tokens");
      std::ofstream(root / "softhsm2.conf") << "directories.tokendir = " << (root / "softhsm" / "tokens").string()
                                            << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    }
  }
  // The name map is what marks the layout as made: write it even when nothing was mapped.
  if (!fs::exists(name_map)) std::ofstream(name_map) << "# Windows library name = shared object\n";
  return layout;
}

void use_user_machine(const fs::path& user_data, const LayoutLibraries& libraries) {
  const char* configured = std::getenv("VOUCHER_ROOT");
  // An empty VOUCHER_ROOT counts as unset.
  if (configured && configured[0]) return;
  ensure_machine_layout(user_data, libraries);
  ::setenv("VOUCHER_ROOT", user_data.c_str(), 1);
  const char* softhsm = std::getenv("SOFTHSM2_CONF");
  if ((!softhsm || !softhsm[0]) && fs::exists(user_data / "softhsm2.conf")) {
    ::setenv("SOFTHSM2_CONF", (user_data / "softhsm2.conf").c_str(), 1);
  }
}

}  // namespace bridge
