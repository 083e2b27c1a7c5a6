/*
 * Stores a Windows-style registry as folders and files under a root folder. Each hive is a folder,
 * each key component is a "k."-prefixed folder holding a "name" file with its first spelling, and
 * each value is a "v."-prefixed file encoded by the registry_files helpers. Names go through
 * fold_case and escape_name to become file names, so spellings that fold alike share one file,
 * while listings report the stored spelling. Writes create any missing key folders and then
 * replace the value file atomically; reads give nullopt for an absent value and throw Format on a
 * type mismatch. Deleting a key renames its folder away before removing it.
 */
#include "platform/registry/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/base/error.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry_files.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

using namespace registry_files;

// The prefixes separate key folders from value files in one folder; the "name" file has neither
// prefix, so listings never report it as a key or a value.
constexpr std::string_view kKeyPrefix = "k.";
constexpr std::string_view kValuePrefix = "v.";
constexpr const char* kKeyNameFile = "name";

const char* hive_folder(Hive hive) {
  switch (hive) {
    case Hive::CurrentUser: return "HKEY_CURRENT_USER";
    case Hive::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot: return "HKEY_CLASSES_ROOT";
  }
  // Reached only for a Hive value outside the three listed.
  throw Error(ErrorKind::Argument, "unknown registry hive");
}

// Splits at backslashes and drops empty parts, so "\a\\b\" gives a, b; an empty key gives no
// components and means the hive itself.
std::vector<std::string_view> key_components(std::string_view key) {
  std::vector<std::string_view> components;
  while (!key.empty()) {
    std::size_t end = key.find('\\');
    std::string_view part = key.substr(0, end);
    if (!part.empty()) components.push_back(part);
    key = end == std::string_view::npos ? std::string_view() : key.substr(end + 1);
  }
  return components;
}

// Only computes the path and creates nothing, so reads and key_exists never leave folders behind.
fs::path key_folder(const fs::path& root, Hive hive, std::string_view key) {
  fs::path folder = root / hive_folder(hive);
  for (std::string_view part : key_components(key)) {
    folder /= std::string(kKeyPrefix) + escape_name(fold_case(part));
  }
  return folder;
}

fs::path value_path(const fs::path& folder, std::string_view name) {
  return folder / (std::string(kValuePrefix) + escape_name(fold_case(name)));
}

bool folder_exists(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

[[noreturn]] void throw_system(const std::string& what, const fs::path& path, int error) {
  throw Error(ErrorKind::System, what + " " + path.string() + ": " + std::strerror(error));
}

// Creates `folder` if missing, readable by its owner only; true when this call created it.
bool make_folder(const fs::path& folder) {
  // Mode 0700 is further reduced by the umask. An existing directory counts as success; anything
  // else in the way goes to the throw.
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno == EEXIST && folder_exists(folder)) return false;
  throw_system("cannot create registry key folder", folder, errno);
}

// Creates every missing key along `key`, recording each new key's spelling.
fs::path create_key_folders(const fs::path& root, Hive hive, std::string_view key) {
  std::error_code error;
  // Only the root's parents come from create_directories; the root and everything under it go
  // through make_folder, so they get mode 0700.
  if (!root.parent_path().empty()) fs::create_directories(root.parent_path(), error);
  if (error) throw Error(ErrorKind::System, "cannot create folder " + root.parent_path().string() + ": " + error.message());
  make_folder(root);
  fs::path folder = root / hive_folder(hive);
  make_folder(folder);
  for (std::string_view part : key_components(key)) {
    folder /= std::string(kKeyPrefix) + escape_name(fold_case(part));
    // The name file is written only by the call that created the folder, so the first spelling of
    // a key stays. If that write fails, later calls do not retry it, and subkeys falls back to the
    // unescaped folder name.
    if (make_folder(folder)) replace_file_atomically(folder / kKeyNameFile, part);
  }
  return folder;
}

bool less_ignoring_case(const std::string& a, const std::string& b) {
  std::string fa = fold_case(a), fb = fold_case(b);
  // Ties between names that fold alike are broken by raw byte order, so the sort order is fixed:
  // "ABC" comes before "abc" because 'A' < 'a'.
  return fa != fb ? fa < fb : a < b;
}

// Entries of `folder` whose names start with `prefix`, of the wanted kind.
std::vector<fs::path> entries_with_prefix(const fs::path& folder, std::string_view prefix, bool directories) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    // A missing key, or a file standing where a key folder should be, lists as empty rather than
    // failing.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return found;
    throw Error(ErrorKind::System, "cannot list registry key " + folder.string() + ": " + error.message());
  }
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code type_error;
    // An entry whose type cannot be determined is skipped, because type_error is never checked.
    if (directories ? entry.is_directory(type_error) : entry.is_regular_file(type_error)) {
      found.push_back(entry.path());
    }
  }
  return found;
}

std::optional<ValueFile> read_value(const fs::path& root, Hive hive, std::string_view key, std::string_view name,
                                    ValueType wanted) {
  const fs::path path = value_path(key_folder(root, hive, key), name);
  std::optional<std::string> bytes = read_file(path);
  // When read_file yields nothing, the value counts as absent, not damaged.
  if (!bytes) return std::nullopt;
  ValueFile value = decode_value_file(*bytes, path);
  // A stored value of another type throws Format instead of being converted.
  if (value.type != wanted) {
    throw Error(ErrorKind::Format, "registry value \"" + value.name + "\" is " + value_type_name(value.type) +
                                       ", not " + value_type_name(wanted));
  }
  return value;
}

void write_value(const fs::path& root, Hive hive, std::string_view key, std::string_view name, ValueType type,
                 std::string data) {
  const fs::path folder = create_key_folders(root, hive, key);
  const fs::path path = value_path(folder, name);
  ValueFile value{type, std::string(name), std::move(data)};
  // An existing value keeps the spelling it was created with. A damaged old file is simply
  // replaced.
  try {
    // Keeps the spelling of an existing value, so writing "Foo" over "foo" leaves the name "foo".
    if (auto existing = read_value_name(path)) value.name = *existing;
  } catch (const Error& e) {
    // Only Format errors are swallowed here; a System error while reading the old file stops the
    // write.
    if (e.kind() != ErrorKind::Format) throw;
  }
  replace_file_atomically(path, encode_value_file(value));
}

}  // namespace

Registry::Registry(fs::path root) : root_(std::move(root)) {}

Registry Registry::open_default() { return Registry(machine().registry_root); }

// With an empty key this tests the hive folder.
bool Registry::key_exists(Hive hive, std::string_view key) const { return folder_exists(key_folder(root_, hive, key)); }

void Registry::create_key(Hive hive, std::string_view key) { create_key_folders(root_, hive, key); }

std::vector<std::string> Registry::subkeys(Hive hive, std::string_view key) const {
  std::vector<std::string> names;
  for (const fs::path& folder : entries_with_prefix(key_folder(root_, hive, key), kKeyPrefix, true)) {
    std::optional<std::string> spelling = read_file(folder / kKeyNameFile);
    // Without a name file, the spelling is recovered by unescaping the folder name after its "k."
    // prefix.
    names.push_back(spelling ? *spelling : unescape_name(folder.filename().string().substr(kKeyPrefix.size())));
  }
  std::sort(names.begin(), names.end(), less_ignoring_case);
  return names;
}

std::vector<std::string> Registry::value_names(Hive hive, std::string_view key) const {
  std::vector<std::string> names;
  for (const fs::path& file : entries_with_prefix(key_folder(root_, hive, key), kValuePrefix, false)) {
    // A damaged file still lists under its file name; reading its value reports the damage.
    try {
      if (std::optional<std::string> name = read_value_name(file)) names.push_back(*name);
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::Format) throw;
      names.push_back(unescape_name(file.filename().string().substr(kValuePrefix.size())));
    }
  }
  std::sort(names.begin(), names.end(), less_ignoring_case);
  return names;
}

std::optional<std::string> Registry::read_string(Hive hive, std::string_view key, std::string_view name) const {
  std::optional<ValueFile> value = read_value(root_, hive, key, name, ValueType::String);
  if (!value) return std::nullopt;
  return std::move(value->data);
}

std::optional<std::uint32_t> Registry::read_dword(Hive hive, std::string_view key, std::string_view name) const {
  std::optional<ValueFile> value = read_value(root_, hive, key, name, ValueType::Dword);
  if (!value) return std::nullopt;
  std::uint32_t number = 0;
  // Little-endian: data[3] goes in first and ends as the high byte, so bytes 01 00 00 00 read as
  // 1. Relies on data holding at least four bytes.
  for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value->data[static_cast<std::size_t>(i)]);
  return number;
}

std::optional<std::vector<std::uint8_t>> Registry::read_binary(Hive hive, std::string_view key,
                                                               std::string_view name) const {
  std::optional<ValueFile> value = read_value(root_, hive, key, name, ValueType::Binary);
  if (!value) return std::nullopt;
  return std::vector<std::uint8_t>(value->data.begin(), value->data.end());
}

void Registry::write_string(Hive hive, std::string_view key, std::string_view name, std::string_view value) {
  write_value(root_, hive, key, name, ValueType::String, std::string(value));
}

void Registry::write_dword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
  std::string data(4, '\0');
  // The mirror of read_dword: 0x12345678 is stored as the bytes 78 56 34 12.
  for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  write_value(root_, hive, key, name, ValueType::Dword, std::move(data));
}

void Registry::write_binary(Hive hive, std::string_view key, std::string_view name,
                            const std::vector<std::uint8_t>& value) {
  write_value(root_, hive, key, name, ValueType::Binary, std::string(value.begin(), value.end()));
}

void Registry::delete_value(Hive hive, std::string_view key, std::string_view name) {
  const fs::path path = value_path(key_folder(root_, hive, key), name);
  // Deleting an absent value, or one under an absent key, is not an error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    throw_system("cannot delete registry value", path, errno);
  }
}

void Registry::delete_key(Hive hive, std::string_view key) {
  // No components means the hive itself.
  if (key_components(key).empty()) throw Error(ErrorKind::Argument, "a registry hive cannot be deleted");
  const fs::path folder = key_folder(root_, hive, key);
  // Renamed away first, so no reader ever sees a half-emptied key.
  const fs::path doomed = temporary_name(folder.parent_path());
  if (::rename(folder.c_str(), doomed.c_str()) != 0) {
    // An absent key leaves nothing to delete.
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw_system("cannot delete registry key", folder, errno);
  }
  std::error_code error;
  // If removal fails, the key is already gone from lookups; only the renamed folder is left
  // behind.
  fs::remove_all(doomed, error);
  if (error) throw Error(ErrorKind::System, "cannot remove deleted registry key " + doomed.string() + ": " + error.message());
}

}  // namespace platform
