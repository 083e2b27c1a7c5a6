#pragma once
// Where the host finds its configuration and keeps the user's files.
//
//   system configuration  /etc/orvex-vellum            (ORVEX_VELLUM_SYSTEM_CONFIG overrides it)
//   user configuration    $XDG_CONFIG_HOME/orvex-vellum (default ~/.config/orvex-vellum)
//   user data             $XDG_DATA_HOME/orvex-vellum   (default ~/.local/share/orvex-vellum)
//
// Files: "origins" in both configuration folders (the allow-lists, see origins.h);
// "confirmed-origins" in the user configuration (origins confirmed on first use); the user
// data folder holds the machine layout made on first use (first_use_layout.h).

#include <filesystem>

namespace bridge {

struct HostPaths {
  std::filesystem::path system_config;
  std::filesystem::path user_config;
  std::filesystem::path user_data;

  // From the environment; throws platform::Error(System) when neither the XDG variables nor
  // HOME say where the user's folders are.
  static HostPaths from_environment();

  std::filesystem::path system_origins() const { return system_config / "origins"; }
  std::filesystem::path user_origins() const { return user_config / "origins"; }
  std::filesystem::path confirmed_origins() const { return user_config / "confirmed-origins"; }
};

}  // namespace bridge
