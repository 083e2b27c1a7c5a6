/*
 * Checks Base64Codec against OpenSSL's EVP_EncodeBlock on random inputs, including a round trip
 * through decode. A table then covers each lenient decoding rule through decode_base64.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>
#include <string>

#include "seal/server/base64_codec.h"

namespace seal::server {
namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// OpenSSL's encoder as the independent reference.
std::string openssl_base64(const std::string& input) {
  // The extra byte leaves room for the terminator that EVP_EncodeBlock writes. Its return value
  // leaves that terminator out.
  std::string out(4 * ((input.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(Base64Codec, EncodesLikeOpensslWithoutLineBreaksAndDecodesBack) {
  std::mt19937 rng(3);
  // The fixed seed makes the inputs repeatable. 57 bytes encode to exactly 76 characters and 58 to
  // 80, which crosses the usual wrapping width, so the no-line-break check matters there.
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 57u, 58u, 1000u}) {
    SCOPED_TRACE(size);
    std::string input(size, '\0');
    for (auto& c : input) c = static_cast<char>(rng());
    Base64Codec codec;
    codec.encode(bytes(input));
    EXPECT_EQ(codec.output(), openssl_base64(input));
    EXPECT_EQ(codec.output().find_first_of("\r\n"), std::string::npos);
    codec.decode(codec.output());
    EXPECT_EQ(codec.output(), input);
    EXPECT_EQ(codec.size(), input.size());
  }
}

TEST(Base64Codec, DecodesWithTheLibrarysLeniency) {
  struct Case {
    std::string name;
    std::string text;
    std::string expected;
  };
  // Traces: "-w==" reads 63 and 48, giving 0xFF0000 and one byte FF. "T*==" reads 19 and 0, giving
  // 0x4C, which is L.
  const Case cases[] = {
      {"line breaks, tabs and spaces dropped", "TW\r\nFu\t\x0b\x0c\x07\x08 ", "Man"},
      {"'-' reads as '/'", "-w==", "\xFF"},
      {"high bit cleared", std::string("\xD4W\xC6u"), "Man"},  // 'T'|0x80, 'F'|0x80
      {"= in third place gives one byte", "TQ==", "M"},
      {"= in fourth place gives two", "TWE=", "Ma"},
      {"short last group read as padded", "TWFuTQ", "ManM"},
      {"outside the alphabet counts as zero", "T*==", "L"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_base64(c.text), c.expected);
  }
}

}  // namespace
}  // namespace seal::server
