#include "testkit/core/scoped_machine.h"

#include <cctype>
#include <string>

#include "platform/base/error.h"

namespace testkit {

// Builds a machine layout inside a fresh TempDir, creates its folders, mirrors the layout into
// VOUCHER_* variables through ScopedEnv and installs it with platform::set_machine, keeping the
// previous layout to put back. Members are destroyed in reverse order of declaration. So after the
// destructor body restores the earlier layout, env_ restores the variables and dir_ then deletes
// the folders.
ScopedMachine::ScopedMachine(std::string_view drive_letters) : previous_(platform::machine()) {
  layout_.root = dir_.path();
  layout_.system_dir = layout_.root / "system";
  layout_.documents_dir = layout_.root / "documents";
  layout_.registry_root = layout_.root / "registry";
  std::string drives_variable;
  for (char c : drive_letters) {
    // Letters are lowered before the check, so "CD" and "cd" give the same drives; e.g. "cd"
    // yields VOUCHER_DRIVES=c=<root>/drive_c;d=<root>/drive_d.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A bad letter throws before anything is installed; the members already built then unwind,
    // with env_ restoring what it changed and dir_ removing the folder.
    if (letter < 'a' || letter > 'z') {
      throw platform::Error(platform::ErrorKind::Argument,
                            std::string("not a drive letter: '") + c + "'");
    }
    const auto folder = layout_.root / (std::string("drive_") + letter);
    layout_.drives[letter] = folder;
    std::filesystem::create_directories(folder);
    if (!drives_variable.empty()) drives_variable += ';';
    drives_variable += std::string(1, letter) + "=" + folder.string();
  }
  for (const auto* folder : {&layout_.system_dir, &layout_.documents_dir, &layout_.registry_root}) {
    std::filesystem::create_directories(*folder);
  }
  env_.set("VOUCHER_ROOT", layout_.root.string())
      .set("VOUCHER_SYSTEM_DIR", layout_.system_dir.string())
      .set("VOUCHER_DOCUMENTS_DIR", layout_.documents_dir.string())
      .set("VOUCHER_REGISTRY_ROOT", layout_.registry_root.string());
  if (drives_variable.empty()) {
    env_.unset("VOUCHER_DRIVES");  // cannot say "no drives" by variable; C then defaults in
  } else {
    env_.set("VOUCHER_DRIVES", drives_variable);
  }
  platform::set_machine(layout_);
}

ScopedMachine::~ScopedMachine() { platform::set_machine(previous_); }

const std::filesystem::path& ScopedMachine::drive(char letter) const {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  const auto it = layout_.drives.find(lower);
  if (it == layout_.drives.end()) {
    throw platform::Error(platform::ErrorKind::Argument,
                          std::string("this test machine has no drive ") + letter + ":");
  }
  return it->second;
}

}  // namespace testkit
