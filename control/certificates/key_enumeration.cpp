/*
 * Loads the key-enumeration library once per process, under a mutex, and calls into it.
 * key_present forwards initUkey. list_certificates fills fixed buffers through the sized entry
 * point when the library has one, and through getKeyList otherwise, then copies both buffers into
 * strings. Only a load that finds both required functions is kept; a throwing load leaves nothing
 * cached, so the next call tries again.
 */
#include "control/certificates/key_enumeration.h"

#include <mutex>
#include <optional>
#include <vector>

#include "keyenum/kestra.h"
#include "platform/base/error.h"
#include "platform/dynlib/dynlib.h"
#include "platform/paths/paths.h"

namespace vellum::certificates {

namespace {

// Room for this many certificates in each list (name or serial, a separator each).
constexpr size_t kListedCertificates = 64;
// Each buffer holds 64 certificates plus a terminator: 64 × 256 + 1 = 16385 bytes for names and 64
// × 42 + 1 = 2689 bytes for serials.
constexpr size_t kNamesCapacity = kListedCertificates * 256 + 1;
constexpr size_t kSerialsCapacity = kListedCertificates * 42 + 1;

struct Library {
  platform::DynLib library;
  decltype(&::initUkey) init = nullptr;
  decltype(&::getKeyList) list = nullptr;
  decltype(&::getKeyListSized) list_sized = nullptr;
};

const Library& library() {
  // A failed load is retried on the next use (the library may be installed meanwhile).
  static std::optional<Library> loaded;
  static std::mutex guard;
  std::lock_guard lock(guard);
  if (!loaded) {
    platform::DynLib dynlib = platform::DynLib::load(kKeyEnumerationLibrary, platform::machine().system_dir);
    Library candidate{std::move(dynlib)};
    candidate.init = candidate.library.function<decltype(::initUkey)>("initUkey");
    candidate.list = candidate.library.function<decltype(::getKeyList)>("getKeyList");
    candidate.list_sized = candidate.library.function<decltype(::getKeyListSized)>("getKeyListSized");
    // The sized entry point is optional, but initUkey and getKeyList are required. Throwing here,
    // before emplace, leaves loaded empty.
    if (!candidate.init || !candidate.list) {
      throw platform::Error(platform::ErrorKind::Library, std::string(kKeyEnumerationLibrary) + " (" +
                                                              candidate.library.loaded_path() +
                                                              ") lacks initUkey or getKeyList");
    }
    loaded.emplace(std::move(candidate));
  }
  return *loaded;
}

}  // namespace

int32_t key_present() { return library().init(); }

KeyList list_certificates(const platform::SecretText& ansi_pin) {
  const Library& kestra = library();
  std::vector<char> names(kNamesCapacity, '\0');
  std::vector<char> serials(kSerialsCapacity, '\0');
  KeyList result;
  result.code = kestra.list_sized ? kestra.list_sized(names.data(), static_cast<uint32_t>(names.size()), serials.data(),
                                                      static_cast<uint32_t>(serials.size()), ansi_pin.c_str())
                                  : kestra.list(names.data(), serials.data(), ansi_pin.c_str());
  // Forces a terminator at the last byte, so each string copy stops inside its buffer even when
  // the library filled it completely.
  names.back() = serials.back() = '\0';
  result.names = names.data();
  result.serials = serials.data();
  return result;
}

}  // namespace vellum::certificates
