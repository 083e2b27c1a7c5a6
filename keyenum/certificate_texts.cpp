/*
 * Formats certificate bytes as text. hex_byte_text and key_id_text give two lower-case digits per
 * byte, and sn_text builds on hex_byte_text to put a stored serial most significant byte first.
 * cut_gbk shortens GBK text by whole characters.
 */
#include "keyenum/certificate_texts.h"

#include <cstdio>

namespace kestra {
namespace {

void append_hex(std::string& out, uint8_t byte) {
  static const char digits[] = "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 0x0f];
}

}  // namespace

std::string hex_byte_text(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ' ';
    append_hex(text, bytes[i]);
  }
  return text;
}

std::string sn_text(const std::vector<uint8_t>& stored_serial) {
  std::string spaced = hex_byte_text(stored_serial);
  std::string digits;
  for (char c : spaced)
    if (c != ' ') digits += c;
  std::string reversed;
  // group steps from the last pair down to 0, and the post-decrement test stops after 0:
  // {1a,2b,3c} gives 1a2b3c, and the pairs at 4, 2 and 0 give 3c2b1a.
  for (size_t group = digits.size() / 2; group-- > 0;) reversed.append(digits, group * 2, 2);
  return reversed;
}

std::string key_id_text(const std::vector<uint8_t>& key_id) {
  std::string text;
  for (uint8_t byte : key_id) {
    append_hex(text, byte);
    // Every byte, the last one included, is followed by a space; an empty input gives empty text.
    text += ' ';
  }
  return text;
}

std::string cut_gbk(const std::string& gbk, size_t max_bytes) {
  size_t end = 0;
  while (end < gbk.size()) {
    // A byte of 0x81 or more starts a two-byte character unless it is the last byte. For "a"
    // followed by one two-byte character and max_bytes 2, the loop stops at 1 rather than split
    // it.
    size_t width = static_cast<uint8_t>(gbk[end]) >= 0x81 && end + 1 < gbk.size() ? 2 : 1;
    if (end + width > max_bytes) break;
    end += width;
  }
  return gbk.substr(0, end);
}

}  // namespace kestra
