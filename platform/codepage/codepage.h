#pragma once
// Conversions between UTF-8 (the text of the C++ code) and GBK, the ANSI code page of the
// systems the products serve. Everything handed across the C boundary to the seal library and
// the key-enumeration library, and every log line, is in this code page.
//
// "GBK" here is the code page 936 that Windows uses, as glibc's iconv implements it:
//  - bytes 0x00-0x7F are ASCII;
//  - byte 0x80 on its own is the euro sign: U+20AC <-> 0x80 in both directions, as on Windows;
//  - two-byte characters have a lead byte 0x81-0xFE and a trail byte 0x40-0x7E or 0x80-0xFE;
//  - the user-defined areas (lead bytes 0xAA-0xAF, 0xF8-0xFE with trail 0xA1-0xFE, and
//    0xA1-0xA7 with trail 0x40-0xA0) and the few other cells GBK leaves empty are not mapped:
//    reading them gives U+FFFD, and the private-use characters Windows maps there are written
//    as '?'. Every assigned pair reads as one character that writes back as the same pair.
//
// Neither conversion throws for bad input and neither ever drops the text that follows a bad
// character: every unmappable or invalid piece is replaced in place and conversion goes on.
// Both are thread-safe. They throw platform::Error(Library) only when the system's iconv has no
// GBK converter at all.

#include <string>
#include <string_view>

namespace platform {

// UTF-8 -> GBK bytes. A character GBK lacks (e.g. U+00E9, U+1F600, a private-use character)
// becomes one '?'. Invalid UTF-8 (a stray continuation byte, a truncated sequence, an overlong
// form, an encoded surrogate, anything above U+10FFFF) becomes one '?' per maximal invalid
// subpart, the rule Unicode recommends (chapter 3, "U+FFFD Substitution of Maximal Subparts"):
// a truncated three-byte sequence followed by 'A' gives "?A".
std::string utf8_to_gbk(std::string_view utf8);

// GBK bytes -> UTF-8. An invalid byte becomes U+FFFD: a lone 0xFF, a lead byte whose next byte
// is not a trail byte (the next byte is then read on its own, so "\x81" "0" gives U+FFFD '0'),
// a lead byte at the very end. A lead and trail pair that GBK does not assign becomes one U+FFFD.
std::string gbk_to_utf8(std::string_view gbk);

}  // namespace platform
