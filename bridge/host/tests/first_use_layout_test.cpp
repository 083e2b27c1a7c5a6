#include "bridge/host/first_use_layout.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/csp/csp.h"
#include "platform/dynlib/dll_name_map.h"
#include "testkit/core/scoped_env.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/core/temp_dir.h"

namespace bridge {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as text; a missing file reads as empty.
std::string read(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FirstUseLayout : public ::testing::Test {
 protected:
  // Empty files are enough, because the tests only check which paths the name map points at.
  FirstUseLayout() {
    fs::create_directories(dir_ / "lib");
    std::ofstream(dir_ / "lib" / "libsurecspapi.so") << "";
    std::ofstream(dir_ / "lib" / "libsumatrapdf.so") << "";
    std::ofstream(dir_ / "libsofthsm2.so") << "";
    // The missing folder comes first, so a lookup has to pass over a folder that does not exist
    // and still find the files in lib.
    libraries_.standin_dirs = {dir_ / "missing", dir_ / "lib"};
    libraries_.softhsm_module = dir_ / "libsofthsm2.so";
  }
  testkit::ScopedMachine previous_machine_;  // puts the test process's layout back
  testkit::TempDir dir_;
  LayoutLibraries libraries_;
};

TEST_F(FirstUseLayout, ANewUserGetsFoldersNameMapAndTheSoftHsmKeyMiddleware) {
  const fs::path root = dir_ / "data" / "orvex-vellum";
  platform::MachineLayout layout = ensure_machine_layout(root, libraries_);
  EXPECT_EQ(platform::machine().root, root);
  for (const fs::path& folder : {layout.system_dir, layout.documents_dir, layout.registry_root, layout.drives.at('c')}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  // The names resolve to the files found.
  platform::dynlib_detail::DllNameMap map = platform::dynlib_detail::DllNameMap::read(layout.system_dir);
  EXPECT_EQ(map.lookup("surecspapi.DLL"), dir_ / "lib" / "libsurecspapi.so");
  EXPECT_EQ(map.lookup("SumatraPDF.dll"), dir_ / "lib" / "libsumatrapdf.so");
  bool registered = false;
  for (const auto& provider : platform::csp::list_providers()) {
    // Only providers that go through a PKCS#11 module rather than a real library are checked for
    // the SoftHSM mapping.
    if (!provider.real_path.empty() || provider.pkcs11_module.empty()) continue;
    registered = registered || map.lookup(provider.pkcs11_module) == dir_ / "libsofthsm2.so";
  }
  EXPECT_TRUE(registered) << read(layout.system_dir / "dllmap.conf");
  // The SoftHSM configuration names a token folder under the machine root.
  EXPECT_NE(read(root / "softhsm2.conf").find((root / "softhsm" / "tokens").string()), std::string::npos);
}

TEST_F(FirstUseLayout, AnExistingLayoutIsLeftAsItIs) {
  const fs::path root = dir_ / "machine";
  fs::create_directories(root / "system");
  std::ofstream(root / "system" / "dllmap.conf") << "SureCSPAPI.dll = /opt/mine/libsvs.so\n";
  ensure_machine_layout(root, libraries_);
  EXPECT_EQ(read(root / "system" / "dllmap.conf"), "SureCSPAPI.dll = /opt/mine/libsvs.so\n");
  // No registry folder means the layout step created nothing once dllmap.conf existed.
  EXPECT_FALSE(fs::exists(root / "registry"));
}

TEST_F(FirstUseLayout, AConfiguredMachineRootWinsOverTheUserFolder) {
  testkit::ScopedEnv env("VOUCHER_ROOT", (dir_ / "configured").string());
  use_user_machine(dir_ / "user", libraries_);
  // The user folder is not even created when VOUCHER_ROOT is set.
  EXPECT_FALSE(fs::exists(dir_ / "user"));
  EXPECT_EQ(std::string(std::getenv("VOUCHER_ROOT")), (dir_ / "configured").string());
}

TEST_F(FirstUseLayout, WithoutAConfiguredRootTheUserFolderBecomesTheMachine) {
  testkit::ScopedEnv env;
  env.unset("VOUCHER_ROOT").unset("SOFTHSM2_CONF");
  use_user_machine(dir_ / "user", libraries_);
  EXPECT_TRUE(fs::exists(dir_ / "user" / "system" / "dllmap.conf"));
  // Both variables end up naming paths inside the user folder.
  EXPECT_EQ(std::string(std::getenv("VOUCHER_ROOT")), (dir_ / "user").string());
  EXPECT_EQ(std::string(std::getenv("SOFTHSM2_CONF")), (dir_ / "user" / "softhsm2.conf").string());
}

}  // namespace
}  // namespace bridge
