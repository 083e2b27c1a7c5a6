/*
 * Tests Registry through its public methods, on a fresh temporary root per test. Covered are
 * case-insensitive lookup that keeps first spellings, exact round trips of each value type, and
 * value names that clash with the on-disk layout. Also covered are replacement across types,
 * deletion, error kinds and messages, the modes of created files and the default root from the
 * machine layout. Some tests reach into the root directly, relying on the layout described in
 * registry.h, to plant files or check modes.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "testkit/core/scoped_machine.h"
#include "testkit/core/temp_dir.h"

namespace {

using platform::Hive;
using platform::Registry;

// The leading backslash is deliberate; it is allowed and ignored.
const std::string kShellFolders = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

TEST(Registry, KeysAreCaseInsensitiveAndKeepTheirSpelling) {
  testkit::TempDir dir;
  Registry registry(dir.path());
  EXPECT_FALSE(registry.key_exists(Hive::CurrentUser, kShellFolders));
  registry.create_key(Hive::CurrentUser, kShellFolders);

  // The same key as written, lower-cased, upper-cased with a trailing '\', and with an empty
  // component; every spelling must find it.
  const std::vector<std::string> spellings = {
      kShellFolders,
      "software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
      "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\SHELL FOLDERS\\",
      "Software\\\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
  };
  for (const auto& key : spellings) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(registry.key_exists(Hive::CurrentUser, key));
  }
  EXPECT_FALSE(registry.key_exists(Hive::LocalMachine, kShellFolders));  // hives are separate
  // The empty path names the hive itself.
  EXPECT_TRUE(registry.key_exists(Hive::CurrentUser, ""));

  // Only the new last component, "Classes", takes this call's spelling; the next lines check that
  // the existing keys do not change.
  registry.create_key(Hive::CurrentUser, "SOFTWARE\\microsoft\\Classes");  // existing keys keep their spelling
  EXPECT_EQ(registry.subkeys(Hive::CurrentUser, ""), std::vector<std::string>{"Software"});
  EXPECT_EQ(registry.subkeys(Hive::CurrentUser, "software"), std::vector<std::string>{"Microsoft"});
  // Subkeys sort without regard to case, which puts "Classes" first.
  EXPECT_EQ(registry.subkeys(Hive::CurrentUser, "Software\\Microsoft"),
            (std::vector<std::string>{"Classes", "Windows"}));
  EXPECT_TRUE(registry.subkeys(Hive::CurrentUser, "Software\\Nowhere").empty());
}

TEST(Registry, ValuesOfEachTypeReadBackExactly) {
  testkit::TempDir dir;
  Registry registry(dir.path());
  const std::string key = "Software\\Voucher";
  registry.write_string(Hive::CurrentUser, key, "Personal", "C:\\Users\\\xE5\x87\xBA\xE7\xBA\xB3");
  registry.write_string(Hive::CurrentUser, key, "", "default value");
  registry.write_string(Hive::CurrentUser, key, "Empty", "");
  registry.write_dword(Hive::CurrentUser, key, "Number", 0xFFFFFFFEu);
  const std::vector<std::uint8_t> blob = {0x00, 0x0A, 0xFF, 0x00, 0x0D};
  registry.write_binary(Hive::CurrentUser, key, "Blob", blob);

  EXPECT_EQ(registry.read_string(Hive::CurrentUser, key, "PERSONAL"), "C:\\Users\\\xE5\x87\xBA\xE7\xBA\xB3");
  EXPECT_EQ(registry.read_string(Hive::CurrentUser, key, ""), "default value");
  EXPECT_EQ(registry.read_string(Hive::CurrentUser, key, "Empty"), "");
  EXPECT_EQ(registry.read_dword(Hive::CurrentUser, key, "number"), 0xFFFFFFFEu);
  EXPECT_EQ(registry.read_binary(Hive::CurrentUser, key, "Blob"), blob);
  EXPECT_EQ(registry.read_string(Hive::CurrentUser, key, "Missing"), std::nullopt);
  EXPECT_EQ(registry.read_string(Hive::CurrentUser, "Software\\Missing", "Personal"), std::nullopt);
  // The default value's empty name sorts before all others.
  EXPECT_EQ(registry.value_names(Hive::CurrentUser, key),
            (std::vector<std::string>{"", "Blob", "Empty", "Number", "Personal"}));
}

TEST(Registry, ValueNamesMayHoldAnyCharacter) {
  testkit::TempDir dir;
  Registry registry(dir.path());
  // These names clash with the layout: a separator and dot entries, the "name" file, the "k." and
  // "tmp." prefixes, escape sequences that must not turn into one another ("%41" and "A%41"), a
  // backslash, an embedded NUL and a newline.
  const std::vector<std::string> names = {
      "a/b", ".", "..", "name", "k.x", "tmp.1", "%41", "A%41", "\\", std::string("nul\0inside", 10),
      "line\nbreak", "\xE5\x8D\xB0\xE7\xAB\xA0",
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    registry.write_string(Hive::LocalMachine, "K", names[i], "value " + std::to_string(i));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(names[i]));
    EXPECT_EQ(registry.read_string(Hive::LocalMachine, "K", names[i]), "value " + std::to_string(i));
  }
  // One value per name; no two names collapsed into one.
  EXPECT_EQ(registry.value_names(Hive::LocalMachine, "K").size(), names.size());
  EXPECT_TRUE(registry.subkeys(Hive::LocalMachine, "K").empty());  // values never look like keys
}

// The second write differs only in case and type; it replaces the value but keeps the spelling
// "CachePin".
TEST(Registry, RewritingReplacesTypeAndKeepsFirstSpelling) {
  testkit::TempDir dir;
  Registry registry(dir.path());
  registry.write_string(Hive::CurrentUser, "K", "CachePin", "first");
  registry.write_dword(Hive::CurrentUser, "K", "CACHEPIN", 7);
  EXPECT_EQ(registry.value_names(Hive::CurrentUser, "K"), std::vector<std::string>{"CachePin"});
  EXPECT_EQ(registry.read_dword(Hive::CurrentUser, "K", "cachepin"), 7u);
  try {
    registry.read_string(Hive::CurrentUser, "K", "CachePin");
    ADD_FAILURE() << "a number was read as a string";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
    // The message must name the type the value actually holds.
    EXPECT_NE(std::string(e.what()).find("REG_DWORD"), std::string::npos) << e.what();
  }
  EXPECT_THROW(registry.read_binary(Hive::CurrentUser, "K", "CachePin"), platform::Error);
}

TEST(Registry, DeletingValuesAndKeys) {
  testkit::TempDir dir;
  Registry registry(dir.path());
  registry.write_string(Hive::ClassesRoot, "CLSID\\{1}\\InprocServer32", "", "x.dll");
  registry.write_string(Hive::ClassesRoot, "CLSID\\{1}", "Name", "one");
  registry.write_string(Hive::ClassesRoot, "CLSID\\{2}", "Name", "two");

  registry.delete_value(Hive::ClassesRoot, "clsid\\{1}", "NAME");
  EXPECT_EQ(registry.read_string(Hive::ClassesRoot, "CLSID\\{1}", "Name"), std::nullopt);
  EXPECT_NO_THROW(registry.delete_value(Hive::ClassesRoot, "CLSID\\{1}", "Name"));
  EXPECT_NO_THROW(registry.delete_value(Hive::ClassesRoot, "No\\Such\\Key", "Name"));

  registry.delete_key(Hive::ClassesRoot, "clsid\\{1}");  // with its subkey and values
  EXPECT_FALSE(registry.key_exists(Hive::ClassesRoot, "CLSID\\{1}\\InprocServer32"));
  EXPECT_FALSE(registry.key_exists(Hive::ClassesRoot, "CLSID\\{1}"));
  EXPECT_EQ(registry.subkeys(Hive::ClassesRoot, "CLSID"), std::vector<std::string>{"{2}"});
  EXPECT_NO_THROW(registry.delete_key(Hive::ClassesRoot, "CLSID\\{1}"));
  // '\' alone is the empty path once empty components are ignored, so it names the hive and is
  // refused.
  EXPECT_THROW(registry.delete_key(Hive::ClassesRoot, "\\"), platform::Error);
  EXPECT_EQ(registry.read_string(Hive::ClassesRoot, "CLSID\\{2}", "Name"), "two");
}

TEST(Registry, FailuresNameTheFileAndTheReason) {
  testkit::TempDir dir;
  // A file where the hive's folder should be: nothing can be created under it.
  std::ofstream(dir.path() / "HKEY_CURRENT_USER") << "not a folder";
  Registry registry(dir.path());
  try {
    registry.write_string(Hive::CurrentUser, "K", "V", "x");
    ADD_FAILURE() << "write succeeded";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.kind(), platform::ErrorKind::System);
    EXPECT_NE(std::string(e.what()).find("HKEY_CURRENT_USER"), std::string::npos) << e.what();
  }

  // A damaged value file is reported, not read as some value.
  Registry other(dir.path() / "other");
  other.create_key(Hive::LocalMachine, "K");
  // Writes straight into the file of value "V" in key "K" (stored as k.k/v.v), bypassing the value
  // format.
  std::ofstream(dir.path() / "other" / "HKEY_LOCAL_MACHINE" / "k.k" / "v.v") << "garbage";
  EXPECT_THROW(other.read_string(Hive::LocalMachine, "K", "V"), platform::Error);
  // Listing still reports the damaged value, as "v", instead of throwing.
  EXPECT_EQ(other.value_names(Hive::LocalMachine, "K"), std::vector<std::string>{"v"});
  // 300 plain letters escape to 300 bytes, over the 200-byte limit.
  EXPECT_THROW(other.write_string(Hive::LocalMachine, "K", std::string(300, 'n'), "x"), platform::Error);
}

TEST(Registry, OnlyTheOwnerCanReadWhatItHolds) {
  testkit::TempDir dir;
  Registry registry(dir.path() / "registry");
  registry.write_string(Hive::ClassesRoot, "SOFTWARE\\Cache", "Pin", "scrambled");
  // Checks modes through the described layout: the root and every folder created are 0700, and the
  // value file is 0600.
  const auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masks off the file-type bits, leaving only the permission bits.
    return info.st_mode & 0777;
  };
  const auto root = dir.path() / "registry";
  EXPECT_EQ(mode(root), 0700u);
  EXPECT_EQ(mode(root / "HKEY_CLASSES_ROOT"), 0700u);
  EXPECT_EQ(mode(root / "HKEY_CLASSES_ROOT" / "k.software" / "k.cache"), 0700u);
  EXPECT_EQ(mode(root / "HKEY_CLASSES_ROOT" / "k.software" / "k.cache" / "v.pin"), 0600u);
}

TEST(Registry, DefaultRegistryLivesUnderTheMachineRegistryRoot) {
  // ScopedMachine supplies a machine layout; a value written through open_default must be readable
  // from a Registry built on that layout's registry_root.
  testkit::ScopedMachine machine;
  Registry::open_default().write_dword(Hive::CurrentUser, "K", "V", 1);
  EXPECT_EQ(Registry(machine.layout().registry_root).read_dword(Hive::CurrentUser, "K", "V"), 1u);
}

}  // namespace
