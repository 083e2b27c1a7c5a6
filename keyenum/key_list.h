#pragma once
// The two questions Kestra answers, in C++; kestra_exports.cpp puts them behind the C entry
// points.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

// The lists of getKeyList, in GBK.
struct KeyLists {
  std::string names;
  std::string serials;
};

// initUkey: 0 when a context on the first candidate provider opens, 602 otherwise.
int32_t probe_key();

// getKeyList: fills lists and answers the result code (0-7), tracing as it goes. pin is the
// caller's ANSI PIN, handed to the provider as it is.
int32_t list_keys(KeyLists& lists, std::string_view pin);

}  // namespace kestra
