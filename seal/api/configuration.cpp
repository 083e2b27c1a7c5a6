#include "seal/api/configuration.h"

#include <unistd.h>

#include "platform/paths/paths.h"
#include "seal/server/verify_address.h"

namespace seal::api {
namespace {

// Plain storage, zero before any initialiser runs, so the load hook may fill it first.
char g_load_directory[4096];

__attribute__((constructor)) void remember_load_directory() {
  if (getcwd(g_load_directory, sizeof g_load_directory) == nullptr) g_load_directory[0] = '\0';
}

}  // namespace

void ensure_configuration_loaded() noexcept {
  static const bool loaded = [] {
    try {
      server::load_configuration(platform::machine().system_dir, g_load_directory);
    } catch (...) {
      // Without a readable layout there is no system directory to read from.
    }
    return true;
  }();
  (void)loaded;
}

}  // namespace seal::api
