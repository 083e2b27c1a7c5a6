#pragma once
// The one base64 codec of the system: the standard alphabet (A-Z a-z 0-9 + /) with '=' padding.
// The encoder writes plain text or the control's text with line breaks; the decoder reads under
// one of the named policies below, each the rule of the texts one part of the system reads.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class Base64Lines {
  None,         // one line: seal-server bodies, xsd:base64Binary, the PIN cache value
  CrLfEvery76,  // the control's base64 text: CR LF after every 76 characters
};

// Encodes `bytes` with '=' padding. With CrLfEvery76, CR LF follows every 76 output characters,
// also at the very end when the encoded length is a multiple of 76: 57 bytes give one
// 76-character line and CR LF, 58 bytes give that line, CR LF and 4 more characters with no line
// break after them. Empty input gives the empty string.
std::string encode_base64(std::string_view bytes, Base64Lines lines = Base64Lines::None);

inline std::string encode_base64(std::span<const std::uint8_t> bytes, Base64Lines lines = Base64Lines::None) {
  return encode_base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), lines);
}

enum class Base64Policy {
  // The control's base64 text (voucher documents, templates, seal pictures):
  //  - every character outside the alphabet (CR, LF, spaces, '-', '_', any byte >= 0x80) is
  //    skipped;
  //  - '=' closes the current group of four: the complete bytes of that group are kept and the
  //    next alphabet character starts a new group, so two padded encodings written one after
  //    the other ("QQ==QUI=") decode to both byte strings one after the other ("AAB");
  //  - a trailing partial group without '=' keeps its complete bytes (2 characters give 1 byte,
  //    3 give 2); a single leftover character carries fewer than 8 bits and gives nothing;
  //  - leftover bits of a partial group that are not zero are ignored.
  SkipNonAlphabet,

  // The seal library's codec (seal-server exchanges, PEM certificates), lenient in the ways
  // stored data relies on:
  //  - bytes 7 to 13 (BEL, BS, TAB, LF, VT, FF, CR) and spaces are dropped;
  //  - a byte with the high bit set reads as the same byte without it (letters that went
  //    through an old code-page conversion), so 0xAD reads as '-' and 0xBD as '=';
  //  - '-' reads as '/';
  //  - any other character outside the alphabet is not detected: it counts as the value 0, and
  //    so does '=' anywhere but in the last group;
  //  - the rest is read in groups of four; in the last group a '=' in the third place gives one
  //    byte and a '=' in the fourth place two; a last group of fewer than four characters reads
  //    as if filled with '='.
  SealLibrary,

  // xsd:base64Binary of SOAP messages: spaces, tabs, CR and LF are skipped; what remains must be
  // canonical (see Canonical).
  SkipWhitespace,

  // Canonical base64 only, nothing skipped (the PIN cache value): a multiple of four
  // characters, each in the alphabet, '=' only as the last one or two characters. Leftover bits
  // of the last group that are not zero are ignored. The empty text decodes to nothing.
  Canonical,
};

// Decodes `text` under `policy`. SkipNonAlphabet and SealLibrary never fail; SkipWhitespace and
// Canonical throw platform::Error(Format) naming the fault when the text is refused.
std::string decode_base64(std::string_view text, Base64Policy policy);

// The control's base64 text, both ways.
inline std::string encode_base64_text(std::string_view bytes) {
  return encode_base64(bytes, Base64Lines::CrLfEvery76);
}
inline std::string decode_base64_text(std::string_view text) {
  return decode_base64(text, Base64Policy::SkipNonAlphabet);
}

}  // namespace platform
