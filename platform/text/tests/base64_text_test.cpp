#include "platform/text/base64_text.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::decode_base64_text;
using platform::encode_base64_text;

// Reference encodings from OpenSSL, independent of our encoder.
std::string openssl_block(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// OpenSSL's PEM-style encoding: 64-character lines ending in LF.
std::string openssl_lines(const std::string& bytes) {
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  EVP_EncodeInit(ctx);
  std::string out(bytes.size() * 2 + 80, '\0');
  int written = 0, total = 0;
  EVP_EncodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                   reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  total += written;
  EVP_EncodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &written);
  total += written;
  EVP_ENCODE_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(total));
  return out;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return bytes;
}

TEST(Base64Text, LineBreaksAroundTheSeventySixthCharacter) {
  // 57 input bytes make exactly one 76-character line.
  const std::vector<std::size_t> lengths = {0, 1, 2, 3, 56, 57, 58, 59, 113, 114, 115, 171, 172, 570};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string bytes = random_bytes(length, static_cast<unsigned>(length));
    const std::string reference = openssl_block(bytes);
    std::string expected;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      expected.push_back(reference[i]);
      if ((i + 1) % 76 == 0) expected += "\r\n";
    }
    EXPECT_EQ(encode_base64_text(bytes), expected);
  }
}

TEST(Base64Text, FixedExamples) {
  EXPECT_EQ(encode_base64_text(""), "");
  EXPECT_EQ(encode_base64_text("A"), "QQ==");
  EXPECT_EQ(encode_base64_text("AB"), "QUI=");
  std::string line;
  for (int i = 0; i < 19; ++i) line += "YWFh";
  EXPECT_EQ(encode_base64_text(std::string(57, 'a')), line + "\r\n");
  EXPECT_EQ(encode_base64_text(std::string(58, 'a')), line + "\r\nYQ==");
  EXPECT_EQ(encode_base64_text(std::string(114, 'a')), line + "\r\n" + line + "\r\n");
}

TEST(Base64Text, DecodesEncodingsMadeByOpenSsl) {
  for (std::size_t length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    const std::string bytes = random_bytes(length, static_cast<unsigned>(1000 + length));
    ASSERT_EQ(decode_base64_text(openssl_block(bytes)), bytes);
    ASSERT_EQ(decode_base64_text(openssl_lines(bytes)), bytes);
    ASSERT_EQ(decode_base64_text(encode_base64_text(bytes)), bytes);
  }
}

TEST(Base64Text, LenientDecoding) {
  struct Case {
    const char* what;
    std::string text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"line breaks, spaces and tabs skipped", "QU\r\nJ D\t", "ABC"},
      {"other characters skipped", "Q!U@J#D$-_\xE4\xB8\xAD", "ABC"},
      {"padded one byte", "QQ==", "A"},
      {"padded two bytes", "QUI=", "AB"},
      {"unpadded two characters", "QQ", "A"},
      {"unpadded three characters", "QUI", "AB"},
      {"single leftover character gives nothing", "QUJDQ", "ABC"},
      {"padding closes a group, encodings one after the other", "QQ==QUI=", "AAB"},
      {"single '=' closes a group too", "QQ=QUJD", "AABC"},
      {"leading padding ignored", "==QUJD", "ABC"},
      {"padding split by a line break", "QQ=\r\n=", "A"},
      {"non-zero leftover bits ignored", "QR==", "A"},
      {"nothing but junk", "\r\n ==!", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_base64_text(c.text), c.bytes);
  }
}

}  // namespace
