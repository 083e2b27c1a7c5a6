#include "platform/codepage/utf8_sequence.h"

namespace platform::detail {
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

}  // namespace platform::detail
