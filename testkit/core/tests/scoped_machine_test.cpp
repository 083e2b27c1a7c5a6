/*
 * Checks that testkit::ScopedMachine installs a private machine layout for its lifetime. The
 * layout's folders exist. Drive letters given as "cD" are stored lowercase and found in either
 * case. Windows paths resolve into the drive folders, and the same layout can be read back from
 * the environment. On destruction the folder tree is removed, and both the earlier layout and the
 * earlier VOUCHER_ROOT and VOUCHER_DRIVES values return.
 */
#include "testkit/core/scoped_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/error.h"

namespace fs = std::filesystem;

namespace {
// Maps an unset variable to the text "<unset>", so the values before and after compare as plain
// strings.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}
}  // namespace

TEST(ScopedMachine, InstallsAPrivateLayoutAndPutsTheEarlierOneBack) {
  const platform::MachineLayout before = platform::machine();
  const std::string root_variable_before = env("VOUCHER_ROOT");
  const std::string drives_variable_before = env("VOUCHER_DRIVES");
  fs::path root;
  {
    testkit::ScopedMachine machine("cD");
    root = machine.root();
    const auto& layout = platform::machine();
    EXPECT_EQ(layout.root, machine.root());
    EXPECT_TRUE(fs::is_directory(layout.system_dir));
    EXPECT_TRUE(fs::is_directory(layout.documents_dir));
    EXPECT_TRUE(fs::is_directory(layout.registry_root));
    ASSERT_EQ(layout.drives.size(), 2u);
    EXPECT_EQ(machine.drive('D'), layout.drives.at('d'));
    EXPECT_THROW(machine.drive('e'), platform::Error);

    // Windows paths land inside the private drive folders; a missing drive fails.
    EXPECT_EQ(platform::resolve_windows_path("d:\\voucher_stamp.txt"), machine.drive('d') / "voucher_stamp.txt");
    EXPECT_THROW(platform::resolve_windows_path("e:\\x.txt"), platform::Error);

    // A child process reading the environment gets the same layout.
    const auto from_env = platform::MachineLayout::from_environment();
    EXPECT_EQ(from_env.system_dir, layout.system_dir);
    EXPECT_EQ(from_env.registry_root, layout.registry_root);
    EXPECT_EQ(from_env.drives, layout.drives);
    // A file left in drive C shows that teardown removes the root even when it is not empty.
    std::ofstream(machine.drive('c') / "left.txt") << "x";
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(platform::machine().root, before.root);
  EXPECT_EQ(platform::machine().drives, before.drives);
  EXPECT_EQ(env("VOUCHER_ROOT"), root_variable_before);
  EXPECT_EQ(env("VOUCHER_DRIVES"), drives_variable_before);
}

TEST(ScopedMachine, MachineWithoutDriveDHasNoDriveD) {
  testkit::ScopedMachine machine("c");
  EXPECT_THROW(platform::resolve_windows_path("d:/stampInfoMesg.txt"), platform::Error);
  // A drive list holding a character that is not a letter is rejected while the constructor runs.
  EXPECT_THROW(testkit::ScopedMachine("c1"), platform::Error);
}
