#pragma once
// The control's base64 text: the standard alphabet (A-Z a-z 0-9 + /) with '=' padding, broken
// into lines for the voucher documents that carry signed seals and seal pictures.

#include <string>
#include <string_view>

namespace platform {

// Encodes `bytes` with '=' padding and puts CR LF after every 76 output characters, also at the
// very end when the encoded length is a multiple of 76: 57 bytes give one 76-character line and
// CR LF, 58 bytes give that line, CR LF and 4 more characters with no line break after them.
// Empty input gives the empty string.
std::string encode_base64_text(std::string_view bytes);

// Decodes base64 text leniently:
//  - every character outside the alphabet (CR, LF, spaces, '-', '_', any byte >= 0x80) is
//    skipped;
//  - '=' closes the current group of four: the complete bytes of that group are kept and the
//    next alphabet character starts a new group, so two padded encodings written one after the
//    other ("QQ==QUI=") decode to both byte strings one after the other ("AAB");
//  - a trailing partial group without '=' keeps its complete bytes (2 characters give 1 byte,
//    3 give 2); a single leftover character carries fewer than 8 bits and gives nothing;
//  - leftover bits of a partial group that are not zero are ignored.
// Never throws for bad input.
std::string decode_base64_text(std::string_view text);

}  // namespace platform
