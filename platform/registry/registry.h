#pragma once
// The registry: keys and values of the three hives the products use, kept as files under one
// root folder so that they survive process restarts and can be prepared by tests and installers.
//
// Key paths use backslashes ("Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders"); a leading backslash is allowed, empty components ("a\\b", a trailing '\') are
// ignored, and the empty path is the hive itself. Key and value names compare without regard to
// ASCII case ("software" finds "Software"); the spelling given when a key or value is created is
// kept and is what subkeys() and value_names() report. Other characters, including non-ASCII
// letters, compare exactly. Names are UTF-8; any character may appear in a value name (the
// empty name is the key's default value), any but '\' in a key name.
//
// Values have one of three types: string (UTF-8), 32-bit number, binary. Each write replaces the
// value atomically: the new value goes to a temporary file in the key's folder, is flushed to
// disk and renamed over the old one, so a reader in any process sees either the old or the new
// value in full, never a torn one, and a crash never leaves half a value behind.
//
// The registry holds secrets (a cached PIN among them), so the folders it creates are readable
// by their owner only (0700) and value files are written 0600.
//
// Errors: platform::Error(System) when the file system fails (the message names the file and
// keeps the system's reason); platform::Error(Format) when a value file is damaged or a read
// asks for a different type than the value has; platform::Error(Limit) when a name is too long
// to be stored (more than 200 bytes after escaping for the file system).
//
// Layout under the root (documented so tests and installers can inspect it):
//   <root>/HKEY_CURRENT_USER | HKEY_LOCAL_MACHINE | HKEY_CLASSES_ROOT   the hives
//   <key folder>/k.<name>/   a subkey; <name> is the lower-cased name escaped for the file
//                            system (bytes other than a-z 0-9 '-' '_' ' ' and non-ASCII become
//                            %XX)
//   <key folder>/v.<name>    a value: a header line "<type> <name length> <data length>\n"
//                            (lengths in bytes, decimal), the name as spelt, then the data
//                            (REG_SZ: UTF-8, REG_DWORD: 4 bytes little endian, REG_BINARY: the
//                            bytes); a file whose size disagrees with its header is damaged
//   <key folder>/name        the key's name as spelt
// Files starting with "tmp." are writes or deletions in progress.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

class Registry {
 public:
  // A registry kept under `root`; the folder is created on the first write.
  explicit Registry(std::filesystem::path root);
  // The registry of this machine, under machine().registry_root (platform/paths).
  static Registry open_default();

  const std::filesystem::path& root() const { return root_; }

  bool key_exists(Hive hive, std::string_view key) const;
  // Creates the key and any missing keys above it; an existing key is left as it is.
  void create_key(Hive hive, std::string_view key);
  // Names of the direct subkeys, as spelt, sorted without regard to ASCII case; empty when the
  // key does not exist.
  std::vector<std::string> subkeys(Hive hive, std::string_view key) const;
  // Names of the key's values, as spelt, sorted without regard to ASCII case; empty when the
  // key does not exist.
  std::vector<std::string> value_names(Hive hive, std::string_view key) const;

  // Reads return std::nullopt when the key or the value does not exist, and throw
  // platform::Error(Format) when the value exists with another type.
  std::optional<std::string> read_string(Hive hive, std::string_view key, std::string_view name) const;
  std::optional<std::uint32_t> read_dword(Hive hive, std::string_view key, std::string_view name) const;
  std::optional<std::vector<std::uint8_t>> read_binary(Hive hive, std::string_view key,
                                                       std::string_view name) const;

  // Writes create the key (and the keys above it) when missing, and replace a value of the same
  // name (whatever its type and case) keeping the name's first spelling.
  void write_string(Hive hive, std::string_view key, std::string_view name, std::string_view value);
  void write_dword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value);
  void write_binary(Hive hive, std::string_view key, std::string_view name,
                    const std::vector<std::uint8_t>& value);

  // Removes the value; nothing happens when it does not exist.
  void delete_value(Hive hive, std::string_view key, std::string_view name);
  // Removes the key with all its subkeys and values; nothing happens when it does not exist.
  // The key disappears at once for every reader (it is renamed away before it is emptied).
  // Deleting a hive itself (the empty path) throws platform::Error(Argument).
  void delete_key(Hive hive, std::string_view key);

 private:
  std::filesystem::path root_;
};

}  // namespace platform
