#pragma once
// Bytes made safe for a query value or an application/x-www-form-urlencoded field: every byte
// except the unreserved ASCII letters, digits and "-_.~" becomes "%XX" (upper-case hex). Text
// goes in as the bytes it is sent as (UTF-8 unless a server says otherwise).

#include <string>
#include <string_view>

namespace platform {

std::string percent_encode(std::string_view bytes);

}  // namespace platform
