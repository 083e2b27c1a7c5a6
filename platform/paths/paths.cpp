/*
 * Builds the process-wide machine layout from environment variables and maps Windows-style paths
 * onto the folders of that layout. from_environment settles the root first, then derives each
 * folder and the drive map from it, and parse_drives turns VOUCHER_DRIVES into lower-case letter
 * keys. machine() builds the layout lazily under a mutex, and set_machine appends replacements to
 * a deque; appending at the back keeps references to earlier elements valid. resolve_windows_path
 * checks the text, then either picks a drive folder or treats the path as relative, and passes the
 * rest to append_components, which clamps ".." only for rooted paths.
 */
#include "platform/paths/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/error.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// An unset variable and one set to "" both come back as "", which is why callers treat an empty
// value as unset.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

fs::path home_folder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  // Buffer for the strings getpwuid_r fills in; a nonzero return, such as ERANGE when it is too
  // small, ends in the throw below.
  std::vector<char> buffer(16384);
  // An entry whose pw_dir is null or empty also counts as no home folder.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return found->pw_dir;
  }
  throw Error(ErrorKind::System, "no home folder is known: set HOME or VOUCHER_ROOT");
}

fs::path folder_from(const char* variable, const fs::path& fallback) {
  std::string value = environment(variable);
  return value.empty() ? fallback : fs::absolute(value);
}

// Only spaces and tabs are stripped, so a newline inside VOUCHER_DRIVES stays part of an entry.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Returns 0 for anything but an ASCII letter; 0 is never a valid key, so callers use it as the
// failure mark.
char drive_key(char letter) {
  if (letter >= 'A' && letter <= 'Z') return static_cast<char>(letter - 'A' + 'a');
  if (letter >= 'a' && letter <= 'z') return letter;
  return 0;
}

std::map<char, fs::path> parse_drives(std::string_view list) {
  std::map<char, fs::path> drives;
  while (!list.empty()) {
    std::size_t end = list.find(';');
    std::string_view entry = trim(list.substr(0, end));
    // A trailing ';' leaves an empty entry that is skipped, so "c=/a;" gives one drive.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (entry.empty()) continue;
    std::size_t equals = entry.find('=');
    // '=' must sit at index 1, so exactly one character names the drive: "cc=/x" (index 2) and
    // "=/x" (index 0) both get key 0 and throw.
    char key = equals == 1 ? drive_key(entry[0]) : 0;
    std::string_view folder = equals == std::string_view::npos ? std::string_view() : trim(entry.substr(equals + 1));
    if (key == 0 || folder.empty()) {
      throw Error(ErrorKind::Argument, "VOUCHER_DRIVES: entry \"" + std::string(entry) +
                                           "\" is not of the form <letter>=<folder>");
    }
    // The key is already folded, so "c=/a;C=/b" fails here; the message shows the letter as
    // written in the second entry.
    if (!drives.emplace(key, fs::absolute(std::string(folder))).second) {
      throw Error(ErrorKind::Argument,
                  "VOUCHER_DRIVES: drive " + std::string(1, entry[0]) + ": is given twice");
    }
  }
  return drives;
}

std::mutex g_machine_mutex;
// Every layout ever installed is kept, so references handed out by machine() never dangle.
std::deque<MachineLayout> g_layouts;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Splits `rest` at separators and appends its components to `base`, dropping "." and empty
// components. With `clamp`, ".." removes the last appended component and stops at `base`;
// without it, ".." is kept (a relative path may climb above the current directory).
fs::path append_components(const fs::path& base, std::string_view rest, bool clamp) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // i runs up to rest.size() inclusive so the last component, which has no separator after it, is
  // flushed too. With clamp, "a\.\b\..\c" collects a, b, pops b, then adds c.
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || is_separator(rest[i])) {
      std::string_view part = rest.substr(start, i - start);
      start = i + 1;
      if (part.empty() || part == ".") continue;
      if (part == ".." && clamp) {
        // At the base, a ".." pops nothing, so "..\..\etc" under a drive ends as just "etc".
        if (!components.empty()) components.pop_back();
        continue;
      }
      components.push_back(part);
    }
  }
  fs::path result = base;
  for (auto part : components) result /= fs::path(std::string(part));
  return result;
}

}  // namespace

MachineLayout MachineLayout::from_environment() {
  MachineLayout layout;
  std::string root = environment("VOUCHER_ROOT");
  // The root is settled before the other folders because their defaults hang off it.
  layout.root = root.empty() ? home_folder() / ".local" / "share" / "voucher-client" : fs::absolute(root);
  layout.system_dir = folder_from("VOUCHER_SYSTEM_DIR", layout.root / "system");
  layout.documents_dir = folder_from("VOUCHER_DOCUMENTS_DIR", layout.root / "documents");
  layout.registry_root = folder_from("VOUCHER_REGISTRY_ROOT", layout.root / "registry");
  std::string drives = environment("VOUCHER_DRIVES");
  if (drives.empty()) {
    // With no drive list, only drive C exists.
    layout.drives.emplace('c', layout.root / "drive_c");
  } else {
    layout.drives = parse_drives(drives);
  }
  return layout;
}

const MachineLayout& machine() {
  std::lock_guard lock(g_machine_mutex);
  if (g_layouts.empty()) g_layouts.push_back(MachineLayout::from_environment());
  return g_layouts.back();
}

void set_machine(MachineLayout layout) {
  std::lock_guard lock(g_machine_mutex);
  g_layouts.push_back(std::move(layout));
}

fs::path resolve_windows_path(std::string_view path, const MachineLayout& layout) {
  if (path.empty()) throw Error(ErrorKind::Argument, "empty path");
  if (path.find('\0') != std::string_view::npos) {
    throw Error(ErrorKind::Argument, "path contains a NUL character");
  }
  // Two leading separators of either kind are refused before any drive parsing, so "\\?\c:\x"
  // never reaches the letter check.
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    throw Error(ErrorKind::Unsupported,
                "network and device paths are not supported: \"" + std::string(path) + "\"");
  }

  char key = 0;
  std::string_view rest = path;
  // "c:x" leaves rest "x" and "c:" leaves rest "", which resolves to the drive folder itself.
  if (path.size() >= 2 && path[1] == ':' && drive_key(path[0]) != 0) {
    key = drive_key(path[0]);
    rest = path.substr(2);
  } else if (is_separator(path[0])) {
    key = 'c';
  } else {
    // An empty base with clamping off gives a relative path that keeps "..".
    return append_components(fs::path(), path, false);
  }

  auto drive = layout.drives.find(key);
  if (drive == layout.drives.end()) {
    // Keys are lower case, so the letter is put back in upper case for the message.
    std::string letter(1, static_cast<char>(key - 'a' + 'A'));
    throw Error(ErrorKind::System, "drive " + letter +
                                       ": is not present on this machine (no folder is configured "
                                       "for it in VOUCHER_DRIVES): \"" + std::string(path) + "\"");
  }
  return append_components(drive->second, rest, true);
}

// Locks and reads the process-wide layout on every call.
fs::path resolve_windows_path(std::string_view path) { return resolve_windows_path(path, machine()); }

}  // namespace platform
