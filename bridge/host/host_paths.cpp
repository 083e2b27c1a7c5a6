/*
 * Resolves the host's three folders from the environment: system configuration from its override
 * variable or a fixed default, and user configuration and data from the XDG variables with
 * HOME-based fallbacks.
 */
#include "bridge/host/host_paths.h"

#include <cstdlib>
#include <string>

#include "platform/base/error.h"

namespace bridge {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else $HOME/<fallback>.
std::filesystem::path xdg_folder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative or empty value is ignored; for example, XDG_DATA_HOME=data with HOME=/home/a gives
  // /home/a/.local/share.
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    throw platform::Error(platform::ErrorKind::System,
                          std::string("neither ") + variable + " nor HOME names the user's folders");
  }
  return std::filesystem::path(home) / fallback;
}

}  // namespace

HostPaths HostPaths::from_environment() {
  HostPaths paths;
  const char* system = std::getenv("ORVEX_VELLUM_SYSTEM_CONFIG");
  paths.system_config = system && system[0] ? system : "/etc/orvex-vellum";
  paths.user_config = xdg_folder("XDG_CONFIG_HOME", ".config") / "orvex-vellum";
  paths.user_data = xdg_folder("XDG_DATA_HOME", ".local/share") / "orvex-vellum";
  return paths;
}

}  // namespace bridge
