#pragma once
// The one UTF-8 validator of the system: well-formed sequences as Unicode table 3-7 defines them
// (no overlongs, no surrogates, nothing above U+10FFFF). The converters of this layer, the byte
// text helpers, the report template reader, the SOAP writer and the voucher list all read UTF-8
// through it.

#include <cstddef>
#include <string_view>

namespace platform {

// Length of the well-formed UTF-8 sequence at the start of `text` (1-4), or 0 when it is not one
// (also for empty text).
std::size_t utf8_sequence_length(std::string_view text) noexcept;

// Length (>= 1) of the maximal invalid subpart at the start of `text`, which must not begin
// with a well-formed sequence: the longest prefix that could still begin a well-formed
// sequence, or 1 byte when not even the first byte can.
std::size_t utf8_invalid_subpart_length(std::string_view text) noexcept;

// Offset of the first byte of `text` that does not begin a well-formed sequence, or
// std::string_view::npos when the whole text is well-formed UTF-8.
std::size_t find_invalid_utf8(std::string_view text) noexcept;

// The code point of `sequence`, which must be exactly one well-formed sequence (its length as
// utf8_sequence_length gives it).
char32_t utf8_code_point(std::string_view sequence) noexcept;

}  // namespace platform
