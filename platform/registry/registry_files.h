#pragma once
// File-level pieces of the registry (internal to platform_registry): name escaping, the value
// file format and atomic file replacement.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry_files {

// ASCII letters lower-cased, everything else unchanged.
std::string fold_case(std::string_view name);

// The file-system form of a folded name: a-z 0-9 '-' '_' ' ' and bytes >= 0x80 stay, every
// other byte becomes %XX. Throws Error(Limit) when the result is longer than 200 bytes.
std::string escape_name(std::string_view folded);
std::string unescape_name(std::string_view escaped);

enum class ValueType { String, Dword, Binary };
const char* value_type_name(ValueType type);

struct ValueFile {
  ValueType type;
  std::string name;  // as spelt
  std::string data;
};

std::string encode_value_file(const ValueFile& value);
// Throws Error(Format) naming `path` when the bytes are not a value file.
ValueFile decode_value_file(std::string_view bytes, const std::filesystem::path& path);

// The whole file, or std::nullopt when it does not exist; Error(System) for other failures.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Only the header and name of a value file (not its data).
std::optional<std::string> read_value_name(const std::filesystem::path& path);

// Writes `content` to a new temporary file in `target`'s folder, flushes it to disk, renames it
// over `target` and flushes the folder, so readers see the old or the new content in full.
void replace_file_atomically(const std::filesystem::path& target, std::string_view content);

// A fresh "tmp.<pid>.<n>.<random>" path in `folder` that does not exist yet (best effort: the
// caller creates it exclusively).
std::filesystem::path temporary_name(const std::filesystem::path& folder);

}  // namespace platform::registry_files
