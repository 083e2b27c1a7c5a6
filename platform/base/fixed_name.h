#pragma once
// FixedName: a name given as a template argument (`call<"getDate">()`), so tables that are
// constants can be searched for it when the code is compiled and a misspelt name does not
// build.

#include <cstddef>
#include <string_view>

namespace platform {

template <size_t N>
struct FixedName {
  char chars[N]{};
  consteval FixedName(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

}  // namespace platform
