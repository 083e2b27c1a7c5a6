/*
 * Helpers for codec tests: hex conversion for writing expected encodings by hand, zero-filled seal
 * records, field setters, and one small seal with its expected encoding split into parts.
 */
#pragma once
// Small seals for the codec tests, built field by field.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "seal/include/pelorfin.h"

namespace seal::records::testing {

// Any character that is not a hex digit is skipped, so spaced or grouped hex works. Digits pair up
// high then low, and a final unpaired digit is dropped; for example, "0A B" gives one byte, 0x0A.
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// Produces upper-case hex with one space between bytes; for example, {1, 171} gives "01 AB".
inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

inline std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Records are large (33 KB); tests keep them on the heap.
inline std::unique_ptr<SealRecord> blank_seal() {
  auto seal = std::make_unique<SealRecord>();
  // Zero-filled so that every unset text, length and byte field reads as empty.
  std::memset(seal.get(), 0, sizeof(SealRecord));
  return seal;
}

inline std::unique_ptr<SignedSeal> blank_signed_seal() {
  auto signed_seal = std::make_unique<SignedSeal>();
  std::memset(signed_seal.get(), 0, sizeof(SignedSeal));
  return signed_seal;
}

template <std::size_t N>
void set_text(char (&field)[N], std::string_view text) {
  // Shorter text is zero-padded. Longer text is cut at N bytes, which leaves no terminating zero
  // when the field is full.
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

template <class Field>
std::int32_t set_bytes(Field& field, const std::vector<std::uint8_t>& bytes) {
  // Copies every byte with no bound, so the bytes must fit the field. The returned count goes into
  // the matching length field.
  std::memcpy(field, bytes.data(), bytes.size());
  return static_cast<std::int32_t>(bytes.size());
}

// Integer-form seal: id "S1", empty name and extra text, picture "AB", the date box 10/20/300/70000,
// owner "CN=x", two dates, issuer signature 01 02 03.
inline std::unique_ptr<SealRecord> small_seal() {
  auto seal = blank_seal();
  seal->version = 1;
  set_text(seal->seal_id, "S1");
  seal->picture_kind = 1;
  seal->picture_length = set_bytes(seal->picture, text_bytes("AB"));
  // The first four entries are the date box named above; the array fills all seven parameter
  // slots.
  const std::int32_t params[7] = {10, 20, 300, 70000, 0, 0, 0x01000000};
  std::memcpy(seal->picture_params, params, sizeof params);
  seal->owner_name_length = set_bytes(seal->owner_name, text_bytes("CN=x"));
  set_text(seal->valid_from, "2024-01-01 00:00:00");
  set_text(seal->valid_to, "2024-01-01 00:00:00");
  seal->issuer_signature_length = set_bytes(seal->issuer_signature, {1, 2, 3});
  return seal;
}

// Its encoding, written out by hand from the format's rules.
inline constexpr std::string_view kSmallSealHead = "30 81 74";
// The spaces only group the bytes for reading; from_hex skips them.
inline constexpr std::string_view kSmallSealFields =
    "02 01 01  04 02 53 31  04 01 00  04 01 00  02 01 00";
inline constexpr std::string_view kSmallSealPicture =
    "30 28  02 01 01  02 01 00  02 01 00  04 02 41 42"
    "  02 01 0A  02 01 14  02 02 01 2C  02 03 01 11 70  02 01 00  02 01 00  02 04 01 00 00 00";
inline constexpr std::string_view kSmallSealTail =
    "04 00  04 04 43 4E 3D 78"
    "  04 13 32 30 32 34 2D 30 31 2D 30 31 20 30 30 3A 30 30 3A 30 30"
    "  04 13 32 30 32 34 2D 30 31 2D 30 31 20 30 30 3A 30 30 3A 30 30"
    "  04 01 00";
inline constexpr std::string_view kSmallSealIssuerSignature = "04 03 01 02 03";

}  // namespace seal::records::testing
