/*
 * Filters the installed providers down to candidates and picks one: chosen_provider scans all
 * candidates, keeps the last is_haitai_30634 match and falls back to index 0.
 */
#include "keyenum/provider_choice.h"

#include <strings.h>

namespace kestra {

std::vector<std::string> candidate_providers(const std::vector<platform::csp::ProviderInfo>& all) {
  std::vector<std::string> names;
  for (const auto& provider : all) {
    if (provider.type != platform::csp::kProvRsaFull) continue;
    // Names shorter than nine characters, such as "Micro", are kept.
    if (provider.name.size() >= 9 && strncasecmp(provider.name.c_str(), "Microsoft", 9) == 0)
      continue;
    names.push_back(provider.name);
  }
  return names;
}

bool is_haitai_30634(const std::string& name) {
  static const std::string prefix = "HaiTai", suffix = "30634";
  // Prefix and suffix are checked separately, so "HaiTai X 306345" and "xHaiTai 30634" both fail.
  return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.size() >= suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

size_t chosen_provider(const std::vector<std::string>& candidates) {
  size_t chosen = 0;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (is_haitai_30634(candidates[i])) chosen = i;
  return chosen;
}

}  // namespace kestra
