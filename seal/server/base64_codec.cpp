/*
 * Encodes bytes to standard base64 with '=' padding, and decodes leniently into the same output_
 * string. Each call replaces output_, and the free functions use a fresh codec for each call.
 * Decoding runs in two passes: first it filters and masks the text, pads it to whole groups of
 * four, and then it turns each group into up to three bytes.
 */
#include "seal/server/base64_codec.h"

#include <array>

namespace seal::server {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indices outside the alphabet stay 0, '=' among them. The table has 128 entries because decoded
// characters are masked to 7 bits first.
constexpr std::array<std::uint8_t, 128> make_values() {
  std::array<std::uint8_t, 128> values{};
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  values['-'] = 63;
  return values;
}

constexpr auto kValues = make_values();

bool dropped(unsigned char c) { return (c >= 7 && c <= 13) || c == ' '; }

}  // namespace

void Base64Codec::encode(std::span<const std::uint8_t> bytes) {
  output_.clear();
  // Four characters for each started group of three: 4 bytes reserve 8.
  output_.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    output_ += kAlphabet[group >> 18];
    output_ += kAlphabet[(group >> 12) & 63];
    output_ += kAlphabet[(group >> 6) & 63];
    output_ += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // Tail of one or two bytes. Example: "M" gives TQ==, "Ma" gives TWE=.
  const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
  output_ += kAlphabet[group >> 18];
  output_ += kAlphabet[(group >> 12) & 63];
  output_ += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
  output_ += '=';
}

void Base64Codec::decode(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The drop test looks at the byte before its high bit is cleared. After masking, every value
    // indexes kValues within bounds.
    if (!dropped(byte)) kept += static_cast<char>(byte & 0x7F);
  }
  while (kept.size() % 4 != 0) kept += '=';

  // kept now has a length that is a multiple of four. Example: TWFuTQ was padded to TWFuTQ==.
  output_.clear();
  output_.reserve(kept.size() / 4 * 3);
  for (std::size_t i = 0; i < kept.size(); i += 4) {
    const std::uint32_t group = kValues[static_cast<unsigned char>(kept[i])] << 18 |
                                kValues[static_cast<unsigned char>(kept[i + 1])] << 12 |
                                kValues[static_cast<unsigned char>(kept[i + 2])] << 6 |
                                kValues[static_cast<unsigned char>(kept[i + 3])];
    std::size_t count = 3;
    // Only the last group looks at '='. An earlier '=' simply reads as the value 0.
    if (i + 4 == kept.size()) {
      if (kept[i + 2] == '=') count = 1;
      else if (kept[i + 3] == '=') count = 2;
    }
    output_ += static_cast<char>(group >> 16);
    if (count > 1) output_ += static_cast<char>(group >> 8);
    if (count > 2) output_ += static_cast<char>(group);
  }
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  Base64Codec codec;
  codec.encode(bytes);
  return codec.output();
}

std::string decode_base64(std::string_view text) {
  Base64Codec codec;
  codec.decode(text);
  return codec.output();
}

}  // namespace seal::server
