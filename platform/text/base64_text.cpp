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
  std::string text;
  text.reserve(encoded_length + encoded_length / kLineLength * 2);
  std::size_t column = 0;
  auto put = [&](char c) {
    text.push_back(c);
    if (++column == kLineLength) {
      text += "\r\n";
      column = 0;
    }
  };
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };

  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    put(kAlphabet[(group >> 18) & 0x3F]);
    put(kAlphabet[(group >> 12) & 0x3F]);
    put(kAlphabet[(group >> 6) & 0x3F]);
    put(kAlphabet[group & 0x3F]);
  }
  const std::size_t remaining = bytes.size() - i;
  if (remaining > 0) {
    std::uint32_t group = byte(i) << 16;
    if (remaining == 2) group |= byte(i + 1) << 8;
    put(kAlphabet[(group >> 18) & 0x3F]);
    put(kAlphabet[(group >> 12) & 0x3F]);
    put(remaining == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    put('=');
  }
  return text;
}

std::string decode_base64_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t group = 0;
  int count = 0;  // alphabet characters in the current group

  auto flush_partial = [&] {
    // 2 characters hold 12 bits (1 byte), 3 hold 18 bits (2 bytes); 1 holds no whole byte.
    if (count == 2) {
      bytes.push_back(static_cast<char>((group >> 4) & 0xFF));
    } else if (count == 3) {
      bytes.push_back(static_cast<char>((group >> 10) & 0xFF));
      bytes.push_back(static_cast<char>((group >> 2) & 0xFF));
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
      bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
      bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
      bytes.push_back(static_cast<char>(group & 0xFF));
      group = 0;
      count = 0;
    }
  }
  flush_partial();
  return bytes;
}

}  // namespace platform
