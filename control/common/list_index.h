#pragma once
// Index access to the control's string lists with the lists' own index error.

#include <cstdint>
#include <string>
#include <vector>

namespace vellum::common {

// The message of a list index error: "List index out of bounds (<index>)".
std::string list_index_message(int64_t index);

// Entry `index` of `list`; raises platform::Error(Argument) with list_index_message(index) when
// the list has no such entry (negative indexes included).
const std::string& list_at(const std::vector<std::string>& list, int64_t index);

// The index of the first held voucher number equal to `voucher_no` (letters of every script
// compared without regard to case), or -1.
int64_t held_voucher_index(const std::vector<std::string>& numbers, const std::string& voucher_no);

}  // namespace vellum::common
