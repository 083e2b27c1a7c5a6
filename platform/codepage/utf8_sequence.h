#pragma once
// Strict UTF-8 sequence checks shared by the converters (internal to platform_codepage).

#include <cstddef>
#include <string_view>

namespace platform::detail {

// Length of the well-formed UTF-8 sequence at the start of `text` (1-4), or 0 when it is not one
// (Unicode table 3-7: no overlongs, no surrogates, nothing above U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text) noexcept;

// Length (>= 1) of the maximal invalid subpart at the start of `text`, which must not begin
// with a well-formed sequence: the longest prefix that could still begin a well-formed
// sequence, or 1 byte when not even the first byte can.
std::size_t utf8_invalid_subpart_length(std::string_view text) noexcept;

}  // namespace platform::detail
