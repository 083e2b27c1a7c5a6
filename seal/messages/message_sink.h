#pragma once
// The message boxes of the seal library. A box is a text, a caption and a Windows MB_* style
// number; the library never waits for an answer it acts on (its boxes have an OK button only).
//
// Where a box goes: when the host process defines the C function
//     int32_t pelorfin_message_sink(const char* text, const char* caption, uint32_t style);
// (text and caption zero-terminated GBK), looked up by that name among the symbols of the
// process (dlsym with RTLD_DEFAULT: an executable exports it with --export-dynamic or
// --dynamic-list, a shared library loaded with RTLD_GLOBAL exports it by default), the library
// calls it; otherwise it writes "<caption>: <text>" in UTF-8 as one line to standard error, each
// control character (C0, DEL, C1) replaced by '?'.
// The symbol is looked up on every box, so a host may define it in a library it loads later.

#include <cstdint>
#include <string_view>

namespace seal::messages {

inline constexpr const char* kSinkSymbol = "pelorfin_message_sink";

// Modal, no owner, task-modal, top-most, warning icon: the style of the server rejection boxes.
inline constexpr std::uint32_t kWarningBoxStyle = 0x42030;
// A plain box with an OK button.
inline constexpr std::uint32_t kPlainBoxStyle = 0x0;

// Reports one box; text and caption are UTF-8 and reach the host's sink as GBK. Never throws.
void show_message(std::string_view text, std::string_view caption, std::uint32_t style) noexcept;

}  // namespace seal::messages
