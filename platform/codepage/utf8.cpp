#include "platform/codepage/utf8.h"

namespace platform {
namespace {

// Number of bytes a sequence starting with `lead` has, and the allowed range of its second byte
// (Unicode table 3-7). Returns 0 for bytes that never start a sequence.
std::size_t expected_length(unsigned char lead, unsigned char& second_low, unsigned char& second_high) {
  second_low = 0x80;
  second_high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
    return 4;
  }
  return 0;
}

// How many leading bytes of `text` agree with a well-formed sequence (up to its length).
std::size_t matching_prefix(std::string_view text, std::size_t& length) {
  unsigned char low = 0, high = 0;
  length = expected_length(static_cast<unsigned char>(text[0]), low, high);
  if (length == 0) return 0;
  std::size_t matched = 1;
  while (matched < length && matched < text.size()) {
    auto byte = static_cast<unsigned char>(text[matched]);
    if (matched == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF)) break;
    ++matched;
  }
  return matched;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text) noexcept {
  if (text.empty()) return 0;
  std::size_t length = 0;
  std::size_t matched = matching_prefix(text, length);
  return (length != 0 && matched == length) ? length : 0;
}

std::size_t utf8_invalid_subpart_length(std::string_view text) noexcept {
  if (text.empty()) return 0;
  std::size_t length = 0;
  std::size_t matched = matching_prefix(text, length);
  return matched == 0 ? 1 : matched;
}

std::size_t find_invalid_utf8(std::string_view text) noexcept {
  std::size_t offset = 0;
  while (offset < text.size()) {
    // ASCII runs are the common case: no table lookups for them.
    if (static_cast<unsigned char>(text[offset]) < 0x80) {
      ++offset;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text.substr(offset));
    if (length == 0) return offset;
    offset += length;
  }
  return std::string_view::npos;
}

char32_t utf8_code_point(std::string_view sequence) noexcept {
  if (sequence.empty()) return 0;
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  // The lead byte keeps 7 - length bits; each continuation byte adds 6.
  char32_t code = lead & (0x7Fu >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
  }
  return code;
}

}  // namespace platform
