#pragma once
// The name map file "dllmap.conf" of the system directory: reading, lookup and updating.
// The file format is described in platform/dynlib/dynlib.h.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::dynlib_detail {

inline constexpr const char* kMapFileName = "dllmap.conf";

// The form names are compared in: ASCII letters lower-cased, '/' turned into '\'.
std::string normalised_name(std::string_view name);

// The part after the last '\' or '/'.
std::string_view base_name(std::string_view name);

// "lib" + base name lower-cased without a trailing ".dll" + ".so".
std::string shared_object_name(std::string_view name);

class DllNameMap {
 public:
  // Reads <system_dir>/dllmap.conf; a missing file gives an empty map. Throws Error(Format)
  // for a malformed line and Error(System) when the file exists but cannot be read.
  static DllNameMap read(const std::filesystem::path& system_dir);

  // The map in `text` (the file's contents); `file` names it in error messages.
  static DllNameMap parse(std::string_view text, const std::filesystem::path& system_dir,
                          const std::string& file);

  // The mapped path for this name (normalised before the lookup), made absolute against the
  // system directory when the file gave a relative one.
  std::optional<std::filesystem::path> lookup(std::string_view name) const;

 private:
  std::filesystem::path system_dir_;
  std::map<std::string, std::string> entries_;  // normalised name -> path text
};

}  // namespace platform::dynlib_detail
