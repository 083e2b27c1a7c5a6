/*
 * Checks MachineLayout::from_environment against controlled environment variables, and
 * resolve_windows_path against a fixed two-drive layout. Each environment test first builds a
 * CleanEnvironment, so layout variables already set for the test runner cannot change the results,
 * and it makes its own changes through that object's ScopedEnv. The path tests pass their layout
 * explicitly and touch no process state. The last test goes through machine() and set_machine, so
 * it expects the process-wide layout not to have been created earlier in the process, because the
 * environment is read only on the first call.
 */
#include "platform/paths/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "testkit/core/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::MachineLayout;
using platform::resolve_windows_path;

// The five variables from_environment reads besides HOME; unsetting all of them lets the defaults
// show through.
const char* const kLayoutVariables[] = {"VOUCHER_ROOT", "VOUCHER_SYSTEM_DIR", "VOUCHER_DOCUMENTS_DIR",
                                        "VOUCHER_REGISTRY_ROOT", "VOUCHER_DRIVES"};

// An environment with none of the layout variables set.
struct CleanEnvironment {
  testkit::ScopedEnv env;
  CleanEnvironment() {
    for (const char* name : kLayoutVariables) env.unset(name);
  }
};

// Only the root and the drives are filled in, since resolve_windows_path reads nothing else. Drive
// d's folder name differs from its letter, which shows that the folder comes from the map.
MachineLayout two_drives() {
  MachineLayout layout;
  layout.root = "/m";
  layout.drives = {{'c', "/m/drive_c"}, {'d', "/m/data"}};
  return layout;
}

TEST(MachineLayout, DefaultsFollowTheRootFolder) {
  CleanEnvironment clean;
  // HOME is set so the default root does not depend on the home folder of the account running the
  // tests.
  clean.env.set("HOME", "/home/clerk");
  MachineLayout layout = MachineLayout::from_environment();
  const fs::path root = "/home/clerk/.local/share/voucher-client";
  EXPECT_EQ(layout.root, root);
  EXPECT_EQ(layout.system_dir, root / "system");
  EXPECT_EQ(layout.documents_dir, root / "documents");
  EXPECT_EQ(layout.registry_root, root / "registry");
  EXPECT_EQ(layout.drives, (std::map<char, fs::path>{{'c', root / "drive_c"}}));

  // Changing only VOUCHER_ROOT moves every derived default, drive C included.
  clean.env.set("VOUCHER_ROOT", "/srv/vc");
  layout = MachineLayout::from_environment();
  EXPECT_EQ(layout.system_dir, fs::path("/srv/vc/system"));
  EXPECT_EQ(layout.drives.at('c'), fs::path("/srv/vc/drive_c"));
}

TEST(MachineLayout, EachFolderCanBeSetOnItsOwn) {
  CleanEnvironment clean;
  // The drive list has spaces, an upper-case C and a trailing ';', to exercise trimming, case
  // folding and the skipping of empty entries.
  clean.env.set("VOUCHER_ROOT", "/srv/vc")
      .set("VOUCHER_SYSTEM_DIR", "/opt/sys")
      .set("VOUCHER_DOCUMENTS_DIR", "/home/clerk/Documents")
      .set("VOUCHER_REGISTRY_ROOT", "/var/lib/reg")
      .set("VOUCHER_DRIVES", " C=/mnt/c ; d=/mnt/data ;");
  MachineLayout layout = MachineLayout::from_environment();
  EXPECT_EQ(layout.root, fs::path("/srv/vc"));
  EXPECT_EQ(layout.system_dir, fs::path("/opt/sys"));
  EXPECT_EQ(layout.documents_dir, fs::path("/home/clerk/Documents"));
  EXPECT_EQ(layout.registry_root, fs::path("/var/lib/reg"));
  EXPECT_EQ(layout.drives, (std::map<char, fs::path>{{'c', "/mnt/c"}, {'d', "/mnt/data"}}));

  // An empty value counts as unset; a relative one is made absolute.
  clean.env.set("VOUCHER_SYSTEM_DIR", "").set("VOUCHER_DOCUMENTS_DIR", "docs");
  layout = MachineLayout::from_environment();
  EXPECT_EQ(layout.system_dir, fs::path("/srv/vc/system"));
  EXPECT_EQ(layout.documents_dir, fs::current_path() / "docs");
}

TEST(MachineLayout, MalformedDriveListIsRefused) {
  // Each list fails a different check: no '=' ("c", "c:/x"), '=' not at index 1 ("cc=/x", "=/x"),
  // not a letter ("1=/x"), an empty folder ("c="), and a letter repeated after case folding.
  const std::vector<std::string> lists = {"c", "c:/x", "cc=/x", "1=/x", "c=", "=/x", "c=/a;C=/b"};
  for (const auto& list : lists) {
    SCOPED_TRACE(list);
    CleanEnvironment clean;
    // VOUCHER_ROOT is set so that a missing home folder cannot throw System before the drive list
    // is parsed.
    clean.env.set("VOUCHER_ROOT", "/srv/vc").set("VOUCHER_DRIVES", list);
    try {
      MachineLayout::from_environment();
      ADD_FAILURE() << "accepted";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Argument);
      EXPECT_NE(std::string(e.what()).find("VOUCHER_DRIVES"), std::string::npos) << e.what();
    }
  }
}

TEST(ResolveWindowsPath, DriveLettersSeparatorsAndDots) {
  struct Case {
    std::string windows;
    fs::path expected;
  };
  // Covers doubled and trailing separators ("D:\a\\b\"), a bare drive, a drive-relative path,
  // clamped ".." in rooted paths, a non-ASCII component passed through byte for byte, and
  // unclamped relative paths.
  const std::vector<Case> cases = {
      {"c:\\x", "/m/drive_c/x"},
      {"C:/x/y", "/m/drive_c/x/y"},
      {"c:\\x/y\\z.txt", "/m/drive_c/x/y/z.txt"},
      {"\\Vellum_Client_log\\2026-01-31.txt", "/m/drive_c/Vellum_Client_log/2026-01-31.txt"},
      {"/x", "/m/drive_c/x"},
      {"d:/stampInfoMesg.txt", "/m/data/stampInfoMesg.txt"},
      {"D:\\a\\\\b\\", "/m/data/a/b"},
      {"c:\\", "/m/drive_c"},
      {"c:", "/m/drive_c"},
      {"c:x", "/m/drive_c/x"},
      {"c:\\a\\.\\b\\..\\c", "/m/drive_c/a/c"},
      {"c:\\..\\..\\etc\\passwd", "/m/drive_c/etc/passwd"},
      {"\\a\\..\\..\\..\\x", "/m/drive_c/x"},
      {"c:\\\xE5\x87\xAD\xE8\xAF\x81\\a b.xml", "/m/drive_c/\xE5\x87\xAD\xE8\xAF\x81/a b.xml"},
      {"rel\\x", "rel/x"},
      {"..\\x", "../x"},
  };
  const MachineLayout layout = two_drives();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(resolve_windows_path(c.windows, layout), c.expected);
  }
}

TEST(ResolveWindowsPath, RefusesWhatCannotBeMapped) {
  struct Case {
    std::string windows;
    ErrorKind kind;
    std::string message_part;
  };
  // The NUL case builds its string with an explicit length of 10, so the embedded NUL stays in;
  // building from the literal alone would stop at it.
  const std::vector<Case> cases = {
      {"e:\\x.txt", ErrorKind::System, "drive E: is not present"},
      {"E:/x.txt", ErrorKind::System, "drive E: is not present"},
      {"\\\\server\\share\\x", ErrorKind::Unsupported, "network"},
      {"\\\\?\\c:\\x", ErrorKind::Unsupported, "network"},
      {"", ErrorKind::Argument, "empty"},
      {std::string("c:\\a\0\\..\\b", 10), ErrorKind::Argument, "NUL"},
  };
  const MachineLayout layout = two_drives();
  for (const auto& c : cases) {
    // PrintToString makes the NUL and the backslashes readable in the trace.
    SCOPED_TRACE(testing::PrintToString(c.windows));
    try {
      resolve_windows_path(c.windows, layout);
      ADD_FAILURE() << "resolved";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }

  // A path with a leading separator goes to drive C, which this layout lacks, so it must throw
  // rather than fall back to d.
  MachineLayout without_c;
  without_c.drives = {{'d', "/m/data"}};
  EXPECT_THROW(resolve_windows_path("\\x", without_c), platform::Error);
}

TEST(Machine, SetMachineReplacesTheLayoutAndOldReferencesStayValid) {
  CleanEnvironment clean;
  clean.env.set("VOUCHER_ROOT", "/from/env");
  // This is the first machine() call, so it reads VOUCHER_ROOT from the environment set just
  // above.
  const MachineLayout& first = platform::machine();
  EXPECT_EQ(first.root, fs::path("/from/env"));
  EXPECT_EQ(resolve_windows_path("c:\\a"), fs::path("/from/env/drive_c/a"));

  // After set_machine, both machine() and the one-argument resolve_windows_path see the new
  // layout.
  platform::set_machine(two_drives());
  EXPECT_EQ(platform::machine().root, fs::path("/m"));
  EXPECT_EQ(resolve_windows_path("d:\\a"), fs::path("/m/data/a"));
  EXPECT_EQ(first.root, fs::path("/from/env"));  // still readable, not replaced in place
}

}  // namespace
