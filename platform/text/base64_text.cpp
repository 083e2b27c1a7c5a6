#include "platform/text/base64_text.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;
constexpr std::int8_t kSkip = -1;
constexpr std::int8_t kPad = -2;

constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = kSkip;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  table[static_cast<unsigned char>('=')] = kPad;
  return table;
}
constexpr auto kDecodeTable = make_decode_table();

}  // namespace

std::string encode_base64_text(std::string_view bytes) {
  const std::size_t encoded_length = (bytes.size() + 2) / 3 * 4;
  std::string text(encoded_length + encoded_length / kLineLength * 2, '\0');
  char* out = text.data();
  std::size_t column = 0;
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  // 76 is a multiple of 4, so a line break only ever falls between two groups.
  auto end_group = [&] {
    column += 4;
    if (column == kLineLength) {
      *out++ = '\r';
      *out++ = '\n';
      column = 0;
    }
  };

  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out[0] = kAlphabet[(group >> 18) & 0x3F];
    out[1] = kAlphabet[(group >> 12) & 0x3F];
    out[2] = kAlphabet[(group >> 6) & 0x3F];
    out[3] = kAlphabet[group & 0x3F];
    out += 4;
    end_group();
  }
  const std::size_t remaining = bytes.size() - i;
  if (remaining > 0) {
    std::uint32_t group = byte(i) << 16;
    if (remaining == 2) group |= byte(i + 1) << 8;
    out[0] = kAlphabet[(group >> 18) & 0x3F];
    out[1] = kAlphabet[(group >> 12) & 0x3F];
    out[2] = remaining == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out[3] = '=';
    out += 4;
    end_group();
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

std::string decode_base64_text(std::string_view text) {
  // Every 4 characters give at most 3 bytes, and a partial group at most 2 more.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  char* out = bytes.data();
  std::uint32_t group = 0;
  int count = 0;  // alphabet characters in the current group

  auto flush_partial = [&] {
    // 2 characters hold 12 bits (1 byte), 3 hold 18 bits (2 bytes); 1 holds no whole byte.
    if (count == 2) {
      *out++ = static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
      *out++ = static_cast<char>((group >> 10) & 0xFF);
      *out++ = static_cast<char>((group >> 2) & 0xFF);
    }
    group = 0;
    count = 0;
  };

  for (char c : text) {
    std::int8_t value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kSkip) continue;
    if (value == kPad) {
      flush_partial();
      continue;
    }
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out[0] = static_cast<char>((group >> 16) & 0xFF);
      out[1] = static_cast<char>((group >> 8) & 0xFF);
      out[2] = static_cast<char>(group & 0xFF);
      out += 3;
      group = 0;
      count = 0;
    }
  }
  flush_partial();
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

}  // namespace platform
