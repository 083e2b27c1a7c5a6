/*
 * Loads shared objects for Windows library names. attempt builds candidates from the name map and
 * the lib<name>.so convention, tries each with dlopen until one loads, and records the loader's
 * reason for every failure. load throws with that report, try_load returns nullopt instead, and
 * open_path takes a known path and skips the mapping. DynLib owns the dlopen handle: a move
 * transfers it and empties the source, and the destructor or a move assignment closes it.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/dynlib/dll_name_map.h"
#include "platform/paths/paths.h"

namespace platform {
namespace {

using namespace dynlib_detail;

bool has_drive_letter(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

// A name counts as a local path only if it has a forward slash, no backslash and no drive letter;
// such names go to dlopen unchanged.
bool is_local_path(std::string_view name) {
  return name.find('/') != std::string_view::npos &&
         name.find('\\') == std::string_view::npos && !has_drive_letter(name);
}

// The candidates of the resolution order documented in dynlib.h, without repeats.
std::vector<std::string> candidates(std::string_view windows_name,
                                    const std::filesystem::path& system_dir) {
  const DllNameMap map = DllNameMap::read(system_dir);
  std::vector<std::string> result;
  auto add = [&result](std::string candidate) {
    for (const auto& existing : result)
      if (existing == candidate) return;
    result.push_back(std::move(candidate));
  };
  // The map entry for the whole name is tried before the entry for its base name, so a full-path
  // mapping wins over a bare-name one.
  if (auto whole = map.lookup(windows_name)) add(whole->string());
  if (auto base = map.lookup(base_name(windows_name))) add(base->string());
  // Example: an unmapped "Foo.dll" with system dir /sys gives /sys/libfoo.so, then libfoo.so,
  // which dlopen looks up on its default search path.
  add((system_dir / shared_object_name(windows_name)).string());
  add(is_local_path(windows_name) ? std::string(windows_name)
                                  : shared_object_name(windows_name));
  return result;
}

struct Attempt {
  void* handle = nullptr;
  std::string loaded;
  std::string report;  // every candidate with the loader's reason, for the error message
};

Attempt attempt(std::string_view windows_name, const std::filesystem::path& system_dir) {
  // An empty name would open the program itself; a NUL would silently cut the name short.
  if (windows_name.empty() || windows_name.find('\0') != std::string_view::npos)
    throw Error(ErrorKind::Argument,
                "unusable library name \"" + std::string(windows_name) + "\"");
  Attempt result;
  for (const std::string& candidate : candidates(windows_name, system_dir)) {
    // Clears any earlier loader error, so the dlerror after a failure reports this candidate.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be tried,
    // rather than at the first call.
    result.handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (result.handle != nullptr) {
      result.loaded = candidate;
      return result;
    }
    const char* reason = dlerror();
    result.report += "\n  " + candidate + ": " + (reason ? reason : "not loadable");
  }
  // The handle is null when no candidate loaded, and report then lists every attempt.
  return result;
}

}  // namespace

DynLib::DynLib(void* handle, std::string windows_name, std::string loaded_path)
    : handle_(handle),
      windows_name_(std::move(windows_name)),
      loaded_path_(std::move(loaded_path)) {}

DynLib DynLib::load(std::string_view windows_name) {
  return load(windows_name, machine().system_dir);
}

DynLib DynLib::load(std::string_view windows_name, const std::filesystem::path& system_dir) {
  Attempt result = attempt(windows_name, system_dir);
  if (result.handle == nullptr)
    throw Error(ErrorKind::System,
                "cannot load " + std::string(windows_name) + "; tried:" + result.report);
  return DynLib(result.handle, std::string(windows_name), result.loaded);
}

std::optional<DynLib> DynLib::try_load(std::string_view windows_name) {
  return try_load(windows_name, machine().system_dir);
}

std::optional<DynLib> DynLib::try_load(std::string_view windows_name,
                                       const std::filesystem::path& system_dir) {
  Attempt result = attempt(windows_name, system_dir);
  if (result.handle == nullptr) return std::nullopt;
  return DynLib(result.handle, std::string(windows_name), result.loaded);
}

DynLib DynLib::open_path(const std::filesystem::path& so_path) {
  if (so_path.empty()) throw Error(ErrorKind::Argument, "empty library path");
  dlerror();
  void* handle = dlopen(so_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw Error(ErrorKind::System,
                "cannot load " + so_path.string() + ": " + (reason ? reason : "not loadable"));
  }
  return DynLib(handle, so_path.string(), so_path.string());
}

DynLib::DynLib(DynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      windows_name_(std::move(other.windows_name_)),
      loaded_path_(std::move(other.loaded_path_)) {}

// Closes the handle this object held before taking over the other's, so the old library is not
// left open.
DynLib& DynLib::operator=(DynLib&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    windows_name_ = std::move(other.windows_name_);
    loaded_path_ = std::move(other.loaded_path_);
  }
  return *this;
}

DynLib::~DynLib() {
  if (handle_ != nullptr) dlclose(handle_);
}

// Returns null for an empty object or a null name instead of calling dlsym.
void* DynLib::symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace platform
