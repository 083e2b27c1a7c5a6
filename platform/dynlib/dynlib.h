#pragma once
// Loading shared libraries by the Windows names the products use ("HTPKCS11.dll",
// "C:\Windows\system32\WatchData\...\wdpkcs.dll") and finding their functions by name.
//
// Name map. The plain file "dllmap.conf" in the system directory (machine().system_dir unless
// a folder is given) maps Windows names to shared objects, one entry a line:
//
//     # comment
//     HTPKCS11.dll = /usr/lib/softhsm/libsofthsm2.so
//     C:\Windows\system32\WatchData\Watchdata CSP v3.3\wdpkcs.dll = /opt/keys/libwd.so
//
// Text before the first '=' is the name, text after it the path, both trimmed of spaces and
// tabs. Names compare without regard to ASCII letter case, and '/' and '\' count as the same
// separator. A relative path is taken relative to the system directory. When a name is given
// twice the later line wins. Blank lines and lines whose first non-blank character is '#' are
// skipped; any other line without a name, a '=' or a path makes loading throw
// platform::Error(Format) naming the file and line. A missing file is an empty map.
//
// Resolution order for a requested name; the first candidate that dlopen accepts is loaded:
//   1. the map entry for the whole name (a full path such as "C:\...\X.dll" is looked up whole);
//   2. the map entry for its base name (the part after the last '\' or '/', e.g. "X.dll");
//   3. <system directory>/lib<base name in lower case without ".dll">.so ("libx.so");
//   4. a name with '/' and neither '\' nor a drive letter is a path of this machine and is
//      opened as given; any other name: "lib<...>.so" of step 3 through dlopen's own search
//      (LD_LIBRARY_PATH, the loader cache, the default folders).
// Libraries are opened with RTLD_NOW | RTLD_LOCAL and closed when the DynLib dies; the loader
// counts references, so two DynLibs of the same file share one copy of it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DynLib {
 public:
  // Loads by the resolution order above. Throws platform::Error(System) when no candidate
  // loads; the message names the Windows name and every path tried with the loader's reason.
  // An empty name or one holding a NUL character throws Error(Argument).
  static DynLib load(std::string_view windows_name);
  static DynLib load(std::string_view windows_name, const std::filesystem::path& system_dir);

  // As load(), but nullopt when no candidate loads. A malformed map (Format) and an unusable
  // name (Argument) still throw.
  static std::optional<DynLib> try_load(std::string_view windows_name);
  static std::optional<DynLib> try_load(std::string_view windows_name,
                                        const std::filesystem::path& system_dir);

  // Loads a shared object of this machine by its path, without the name map (fixtures and
  // tools that know the file). Throws platform::Error(System) with the loader's reason.
  static DynLib open_path(const std::filesystem::path& so_path);

  DynLib(DynLib&& other) noexcept;
  DynLib& operator=(DynLib&& other) noexcept;
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;
  ~DynLib();

  // The address of an exported symbol, or nullptr when the library has none of that name.
  void* symbol(const char* name) const;

  // A function by name as a typed pointer, e.g. function<CK_RV(void*)>("C_Initialize");
  // nullptr when absent. The caller vouches for the signature.
  template <class Fn>
  Fn* function(const char* name) const {
    return reinterpret_cast<Fn*>(symbol(name));
  }

  // The name it was asked for and the file (or dlopen name) that was loaded for it.
  const std::string& windows_name() const { return windows_name_; }
  const std::string& loaded_path() const { return loaded_path_; }

 private:
  DynLib(void* handle, std::string windows_name, std::string loaded_path);

  void* handle_ = nullptr;
  std::string windows_name_;
  std::string loaded_path_;
};

// Writes "windows_name = so_path" into <system_dir>/dllmap.conf, replacing any entry of the
// same name and keeping every other line; creates the folder and the file when missing. The
// file is replaced whole (write, then rename), so a concurrent reader sees the old or the new
// map. Throws platform::Error(System) when the file cannot be written.
void add_dll_mapping(const std::filesystem::path& system_dir, std::string_view windows_name,
                     const std::filesystem::path& so_path);

}  // namespace platform
