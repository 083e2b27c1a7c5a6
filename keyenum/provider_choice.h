#pragma once
// Which installed provider Kestra talks to.

#include <string>
#include <vector>

#include "platform/csp/csp.h"

namespace kestra {

// Providers of type 1 (RSA full) whose names do not begin with "Microsoft" (first nine
// characters, any letter case), in the given order.
std::vector<std::string> candidate_providers(const std::vector<platform::csp::ProviderInfo>& all);

// Index of the chosen candidate: the last whose name begins with "HaiTai" and ends with "30634",
// else 0. candidates must not be empty.
size_t chosen_provider(const std::vector<std::string>& candidates);

bool is_haitai_30634(const std::string& name);

}  // namespace kestra
