#pragma once
// Base64Codec: the seal library's base64 text codec, used for the request bodies of the seal
// server, PEM certificates and the PIN cache.
//
// Encoding: standard alphabet, '=' filling the last group, no line breaks.
// Decoding is lenient in the ways stored data relies on:
//  - bytes 7 to 13 (BEL, BS, TAB, LF, VT, FF, CR) and spaces are dropped;
//  - '-' reads as '/';
//  - a byte with the high bit set reads as the same byte without it ("letters with the high bit
//    set" from old code-page conversions);
//  - a character outside the alphabet is not detected: it counts as the value 0;
//  - the input is read in groups of four; in the last group a '=' in the third place gives one
//    byte and a '=' in the fourth place two. A last group of fewer than four characters reads as
//    if filled with '='.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace seal::server {

class Base64Codec {
 public:
  // Both replace the output.
  void encode(std::span<const std::uint8_t> bytes);
  void decode(std::string_view text);

  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(output_.data()); }
  std::size_t size() const { return output_.size(); }
  // The output as a string (encoded text, or decoded bytes).
  const std::string& output() const { return output_; }

 private:
  std::string output_;
};

std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string decode_base64(std::string_view text);

}  // namespace seal::server
