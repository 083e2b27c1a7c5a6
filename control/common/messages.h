#pragma once
// Modal messages of the control: the plain message dialog with an OK button, shown through the
// ui layer (the host's implementation, or a scripted one in tests).

#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::common {

// Caption of the control's message boxes.
inline constexpr const char* kMessageCaption = "Orvex_Vellum";

// Shows `text` in a modal message box with an OK button and waits for it to close.
void show_message(std::string_view text);

// `code` as 8 upper-case hexadecimal digits (two's complement for a negative code).
std::string hex_code(int32_t code);

}  // namespace vellum::common
