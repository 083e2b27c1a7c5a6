#pragma once
// Bytes made safe for a URL's query value or an application/x-www-form-urlencoded body. Text
// goes in as the bytes it is sent as (UTF-8 unless a server says otherwise); every byte not kept
// becomes "%XX" (upper-case hex).

#include <string>
#include <string_view>

namespace platform {

// Keeps ASCII letters, digits and "-_.~" (the unreserved characters of a URL).
std::string percent_encode(std::string_view bytes);

// The HTML form rule: keeps ASCII letters, digits and "*-._", writes a space as "+".
std::string form_encode(std::string_view bytes);

}  // namespace platform
