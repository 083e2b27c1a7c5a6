#include "platform/text/base64_text.h"

#include <array>
#include <cstdint>

#include "platform/base/error.h"

namespace platform {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;

// What one input byte is under a policy: a 6-bit value (0-63) or one of these.
constexpr std::int8_t kSkip = -1;
constexpr std::int8_t kPad = -2;
constexpr std::int8_t kInvalid = -3;

using ClassTable = std::array<std::int8_t, 256>;

constexpr std::int8_t alphabet_value(unsigned char c) {
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    if (static_cast<unsigned char>(kAlphabet[i]) == c) return static_cast<std::int8_t>(i);
  }
  return kInvalid;
}

constexpr ClassTable make_table(Base64Policy policy) {
  ClassTable table{};
  for (unsigned b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    std::int8_t value = alphabet_value(c);
    if (c == '=') value = kPad;
    switch (policy) {
      case Base64Policy::SkipNonAlphabet:
        if (value == kInvalid) value = kSkip;
        break;
      case Base64Policy::SealLibrary: {
        if ((c >= 7 && c <= 13) || c == ' ') {
          value = kSkip;
          break;
        }
        const auto low = static_cast<unsigned char>(c & 0x7F);
        value = low == '-' ? std::int8_t{63} : low == '=' ? kPad : alphabet_value(low);
        if (value == kInvalid) value = 0;
        break;
      }
      case Base64Policy::SkipWhitespace:
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') value = kSkip;
        break;
      case Base64Policy::Canonical:
        break;
    }
    table[b] = value;
  }
  return table;
}

constexpr ClassTable kSkipNonAlphabet = make_table(Base64Policy::SkipNonAlphabet);
constexpr ClassTable kSealLibrary = make_table(Base64Policy::SealLibrary);
constexpr ClassTable kSkipWhitespace = make_table(Base64Policy::SkipWhitespace);
constexpr ClassTable kCanonical = make_table(Base64Policy::Canonical);

std::int8_t class_of(const ClassTable& table, char c) { return table[static_cast<unsigned char>(c)]; }

void put_group(char*& out, std::uint32_t group, int bytes) {
  *out++ = static_cast<char>((group >> 16) & 0xFF);
  if (bytes > 1) *out++ = static_cast<char>((group >> 8) & 0xFF);
  if (bytes > 2) *out++ = static_cast<char>(group & 0xFF);
}

// '=' (and the end of the text) closes the group in progress: it keeps its complete bytes.
template <const ClassTable& table>
std::string decode_closing_at_padding(std::string_view text) {
  // Every 4 characters give at most 3 bytes, and a partial group at most 2 more.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  char* out = bytes.data();
  std::uint32_t group = 0;
  int count = 0;  // alphabet characters in the current group

  auto flush_partial = [&] {
    // 2 characters hold 12 bits (1 byte), 3 hold 18 bits (2 bytes); 1 holds no whole byte.
    if (count == 2) put_group(out, group << 12, 1);
    else if (count == 3) put_group(out, group << 6, 2);
    group = 0;
    count = 0;
  };

  for (char c : text) {
    const std::int8_t value = class_of(table, c);
    if (value == kSkip) continue;
    if (value == kPad) {
      flush_partial();
      continue;
    }
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      put_group(out, group, 3);
      group = 0;
      count = 0;
    }
  }
  flush_partial();
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

// The kept characters in groups of four; only the last group's '=' count, in the third or
// fourth place; a short last group reads as padded.
template <const ClassTable& table>
std::string decode_in_fours(std::string_view text) {
  std::string kept;  // the 6-bit values, with kPad for '='
  kept.reserve(text.size());
  for (char c : text) {
    const std::int8_t value = class_of(table, c);
    if (value != kSkip) kept += static_cast<char>(value);
  }
  while (kept.size() % 4 != 0) kept += static_cast<char>(kPad);

  std::string bytes(kept.size() / 4 * 3, '\0');
  char* out = bytes.data();
  auto value = [](char v) { return v == kPad ? 0u : static_cast<std::uint32_t>(v); };
  for (std::size_t i = 0; i < kept.size(); i += 4) {
    const std::uint32_t group =
        value(kept[i]) << 18 | value(kept[i + 1]) << 12 | value(kept[i + 2]) << 6 | value(kept[i + 3]);
    int count = 3;
    if (i + 4 == kept.size()) {
      if (kept[i + 2] == kPad) count = 1;
      else if (kept[i + 3] == kPad) count = 2;
    }
    put_group(out, group, count);
  }
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

// Canonical groups of four after the skipped characters; anything else is refused.
template <const ClassTable& table>
std::string decode_canonical(std::string_view text) {
  std::string bytes(text.size() / 4 * 3, '\0');
  char* out = bytes.data();
  std::uint32_t group = 0;
  int count = 0;    // characters in the current group
  int padding = 0;  // '=' seen; only alphabet characters may not follow one
  for (char c : text) {
    const std::int8_t value = class_of(table, c);
    if (value == kSkip) continue;
    if (value == kInvalid) throw Error(ErrorKind::Format, "base64 text holds a character outside the alphabet");
    if (value == kPad) {
      ++padding;
    } else if (padding > 0) {
      throw Error(ErrorKind::Format, "base64 text has padding inside the data");
    }
    group = (group << 6) | static_cast<std::uint32_t>(value == kPad ? 0 : value);
    if (++count == 4) {
      // '=' may fill only the third and fourth place of a group.
      if (padding > 2) throw Error(ErrorKind::Format, "base64 text has padding inside the data");
      put_group(out, group, 3 - padding);
      group = 0;
      count = 0;
      if (padding > 0) padding = 3;  // a padded group is the last one
    }
  }
  if (count != 0) throw Error(ErrorKind::Format, "base64 text has a length that is not a multiple of 4");
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

}  // namespace

std::string encode_base64(std::string_view bytes, Base64Lines lines) {
  const std::size_t encoded_length = (bytes.size() + 2) / 3 * 4;
  const std::size_t line_length = lines == Base64Lines::CrLfEvery76 ? kLineLength : 0;
  std::string text(encoded_length + (line_length ? encoded_length / line_length * 2 : 0), '\0');
  char* out = text.data();
  std::size_t column = 0;
  auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  // 76 is a multiple of 4, so a line break only ever falls between two groups.
  auto end_group = [&] {
    column += 4;
    if (column == line_length) {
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

std::string decode_base64(std::string_view text, Base64Policy policy) {
  switch (policy) {
    case Base64Policy::SkipNonAlphabet: return decode_closing_at_padding<kSkipNonAlphabet>(text);
    case Base64Policy::SealLibrary: return decode_in_fours<kSealLibrary>(text);
    case Base64Policy::SkipWhitespace: return decode_canonical<kSkipWhitespace>(text);
    case Base64Policy::Canonical: return decode_canonical<kCanonical>(text);
  }
  throw Error(ErrorKind::Argument, "unknown base64 policy");
}

}  // namespace platform
