#pragma once
// The members whose work is a signature or a stamp made with the person's key. Each call of one
// of them is confirmed first in the trusted confirm_origin dialog naming the page's origin; a
// refusal fails the call before the member runs. (PIN entry needs no extra step: the PIN
// dialog itself names the origin.)

#include <string_view>

namespace bridge {

struct GuardedMember {
  const char* name;
  const char* action;  // "sign" or "stamp"
  const char* detail;  // what the dialog says is about to happen
};

// The confirmation a member needs, or nullptr; `name` as the IVellum table spells it.
const GuardedMember* guarded_member(std::string_view name);

}  // namespace bridge
