/*
 * Converts between raw bytes and byte text. stream_to_string gives each byte the character with
 * the same code. string_to_stream decodes UTF-8 into code points and keeps the low 8 bits of each
 * UTF-16 code unit, which undoes stream_to_string.
 */
#include "platform/text/byte_text.h"

#include <cstdint>

#include "platform/base/error.h"
#include "platform/codepage/utf8.h"

namespace platform {

std::string stream_to_string(std::string_view bytes) {
  std::string text;
  // Bytes 0x80 and above take two UTF-8 bytes each, so twice the input length is the most this can
  // need.
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      // The byte's top two bits go into the lead byte and its low six into the continuation byte:
      // 0xE9 gives 0xC3 0xA9.
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

std::string string_to_stream(std::string_view utf8_text) {
  std::string bytes;
  bytes.reserve(utf8_text.size());
  std::size_t offset = 0;
  while (offset < utf8_text.size()) {
    std::string_view rest = utf8_text.substr(offset);
    std::size_t length = utf8_sequence_length(rest);
    // A length of 0 from utf8_sequence_length is treated as malformed text at this offset.
    if (length == 0) {
      throw Error(ErrorKind::Format,
                  "text is not well-formed UTF-8 at byte offset " + std::to_string(offset));
    }
    auto unit = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(rest[i])); };
    std::uint32_t code = 0;
    switch (length) {
      case 1: code = unit(0); break;
      case 2: code = ((unit(0) & 0x1F) << 6) | (unit(1) & 0x3F); break;
      case 3: code = ((unit(0) & 0x0F) << 12) | ((unit(1) & 0x3F) << 6) | (unit(2) & 0x3F); break;
      default:
        code = ((unit(0) & 0x07) << 18) | ((unit(1) & 0x3F) << 12) | ((unit(2) & 0x3F) << 6) |
               (unit(3) & 0x3F);
    }
    if (code > 0xFFFF) {
      // Above U+FFFF the code point is split into surrogates and only each one's low byte is kept:
      // U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00, so the output is 0x3D then 0x00.
      std::uint32_t surrogate_bits = code - 0x10000;
      bytes.push_back(static_cast<char>((0xD800 | (surrogate_bits >> 10)) & 0xFF));
      bytes.push_back(static_cast<char>((0xDC00 | (surrogate_bits & 0x3FF)) & 0xFF));
    } else {
      bytes.push_back(static_cast<char>(code & 0xFF));
    }
    offset += length;
  }
  return bytes;
}

}  // namespace platform
