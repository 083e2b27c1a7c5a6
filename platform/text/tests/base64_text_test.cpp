/*
 * Checks the base64 codec against OpenSSL and against fixed cases. EVP_EncodeBlock gives one-line
 * reference encodings, and the EVP_Encode context gives 64-character lines ending in LF. Seeded
 * random bytes make every run use the same inputs. The encoder tests check line breaking at the
 * 76-character boundary. The decoder tests run a table of texts under each policy, and a sweep
 * requires the strict policies to match EVP_DecodeBlock. In the table a refused text appears as
 * nullopt and must fail with ErrorKind::Format.
 */
#include "platform/text/base64_text.h"

#include "platform/base/error.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::Base64Policy;
using platform::decode_base64;
using platform::decode_base64_text;
using platform::encode_base64;
using platform::encode_base64_text;

// Reference encodings from OpenSSL, independent of our encoder.
std::string openssl_block(const std::string& bytes) {
  // The buffer holds four characters for each started group of three bytes, plus one for the NUL
  // that EVP_EncodeBlock writes after them: 5 bytes need 8 characters and so a 9-byte buffer.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  // The returned count leaves out the NUL, so this resize drops it.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// OpenSSL's PEM-style encoding: 64-character lines ending in LF.
std::string openssl_lines(const std::string& bytes) {
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  EVP_EncodeInit(ctx);
  // Twice the input plus 80 covers the 4/3 growth, one LF per 64 characters, and the final partial
  // line.
  std::string out(bytes.size() * 2 + 80, '\0');
  int written = 0, total = 0;
  EVP_EncodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                   reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  total += written;
  // Writes out what EncodeUpdate held back, the last partial line, after the bytes already
  // written.
  EVP_EncodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &written);
  total += written;
  EVP_ENCODE_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(total));
  return out;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  // Seeding with the given value makes each length's bytes the same on every run, so a failure
  // repeats.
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
    // CR LF goes after every 76th reference character, including the last one when the length is a
    // multiple of 76: 57 bytes give 76 characters and a trailing CR LF, and 570 bytes give ten
    // full lines.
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
  // Each "YWFh" encodes three 'a' bytes, so 19 of them make one 76-character line from 57 bytes.
  for (int i = 0; i < 19; ++i) line += "YWFh";
  EXPECT_EQ(encode_base64_text(std::string(57, 'a')), line + "\r\n");
  EXPECT_EQ(encode_base64_text(std::string(58, 'a')), line + "\r\nYQ==");
  EXPECT_EQ(encode_base64_text(std::string(114, 'a')), line + "\r\n" + line + "\r\n");
}

TEST(Base64Text, DecodesEncodingsMadeByOpenSsl) {
  for (std::size_t length = 0; length <= 300; ++length) {
    SCOPED_TRACE(length);
    const std::string bytes = random_bytes(length, static_cast<unsigned>(1000 + length));
    // The LF-ended 64-character lines from openssl_lines are skipped as characters outside the
    // alphabet.
    ASSERT_EQ(decode_base64_text(openssl_block(bytes)), bytes);
    ASSERT_EQ(decode_base64_text(openssl_lines(bytes)), bytes);
    ASSERT_EQ(decode_base64_text(encode_base64_text(bytes)), bytes);
  }
}

// One table across the decode policies: what each skips, where '=' stops a group, what the
// strict ones refuse (nullopt).
TEST(Base64Decode, EachPolicyKeepsItsRule) {
  using P = Base64Policy;
  struct Case {
    const char* what;
    P policy;
    std::string text;
    std::optional<std::string> bytes;
  };
  // Two worked traces. "QQ=QUJD" closes the two-character group at '=', giving 'A', and then QUJD
  // gives "ABC". Under SealLibrary, "TWFuT" reads as "TWFu" plus "T==="; 'T' is 19, and 19 in the
  // top six bits gives the byte 76, 'L', which is kept alone because the third place is padding.
  const std::vector<Case> cases = {
      // The control's text: everything outside the alphabet skipped, '=' closes a group.
      {"line breaks, spaces and tabs skipped", P::SkipNonAlphabet, "QU\r\nJ D\t", "ABC"},
      {"other characters skipped", P::SkipNonAlphabet, "Q!U@J#D$-_\xE4\xB8\xAD", "ABC"},
      {"padded one byte", P::SkipNonAlphabet, "QQ==", "A"},
      {"padded two bytes", P::SkipNonAlphabet, "QUI=", "AB"},
      {"unpadded two characters", P::SkipNonAlphabet, "QQ", "A"},
      {"unpadded three characters", P::SkipNonAlphabet, "QUI", "AB"},
      {"single leftover character gives nothing", P::SkipNonAlphabet, "QUJDQ", "ABC"},
      {"padding closes a group, encodings one after the other", P::SkipNonAlphabet, "QQ==QUI=", "AAB"},
      {"single '=' closes a group too", P::SkipNonAlphabet, "QQ=QUJD", "AABC"},
      {"leading padding ignored", P::SkipNonAlphabet, "==QUJD", "ABC"},
      {"padding split by a line break", P::SkipNonAlphabet, "QQ=\r\n=", "A"},
      {"non-zero leftover bits ignored", P::SkipNonAlphabet, "QR==", "A"},
      {"nothing but junk", P::SkipNonAlphabet, "\r\n ==!", ""},
      {"empty", P::SkipNonAlphabet, "", ""},

      // The seal library's codec: 7-13 and space dropped, high bit cleared, '-' is '/', other
      // characters count as 0, groups of four with '=' read only in the last one.
      {"seal: line breaks, tabs and spaces dropped", P::SealLibrary, "TW\r\nFu\t\x0b\x0c\x07\x08 ", "Man"},
      {"seal: '-' reads as '/'", P::SealLibrary, "-w==", "\xFF"},
      {"seal: high bit cleared", P::SealLibrary, "\xD4W\xC6u", "Man"},  // 'T'|0x80, 'F'|0x80
      {"seal: '=' with the high bit is padding", P::SealLibrary, "TQ\xBD\xBD", "M"},
      {"seal: '=' in third place gives one byte", P::SealLibrary, "TQ==", "M"},
      {"seal: '=' in fourth place gives two", P::SealLibrary, "TWE=", "Ma"},
      {"seal: short last group read as padded", P::SealLibrary, "TWFuTQ", "ManM"},
      {"seal: one leftover character gives a byte", P::SealLibrary, "TWFuT", "ManL"},
      {"seal: outside the alphabet counts as zero", P::SealLibrary, "T*==", "L"},
      {"seal: '=' before the last group counts as zero", P::SealLibrary, "TQ==TQ==", std::string("M\0\0M", 4)},
      {"seal: empty", P::SealLibrary, "", ""},

      // xsd:base64Binary: whitespace skipped, otherwise canonical.
      {"binary: whitespace around and inside", P::SkipWhitespace, " YW\r\nI= ", "ab"},
      {"binary: no padding", P::SkipWhitespace, "YWJj", "abc"},
      {"binary: only whitespace", P::SkipWhitespace, " \r\n\t", ""},
      {"binary: short group", P::SkipWhitespace, "YWI", std::nullopt},
      {"binary: character outside the alphabet", P::SkipWhitespace, "YW!=", std::nullopt},
      {"binary: form feed is not whitespace here", P::SkipWhitespace, "YWI=\f", std::nullopt},
      {"binary: padding first", P::SkipWhitespace, "Y=WI", std::nullopt},
      {"binary: all padding", P::SkipWhitespace, "====", std::nullopt},
      {"binary: three padding characters", P::SkipWhitespace, "Y===", std::nullopt},
      {"binary: data after padding", P::SkipWhitespace, "YWJjZA=x", std::nullopt},
      {"binary: two encodings one after the other", P::SkipWhitespace, "YQ==YQ==", std::nullopt},
      {"binary: '-' is not '/'", P::SkipWhitespace, "-w==", std::nullopt},

      // The PIN cache value: canonical only, nothing skipped.
      {"canonical: padded", P::Canonical, "QUI=", "AB"},
      {"canonical: leftover bits ignored", P::Canonical, "QR==", "A"},
      {"canonical: empty", P::Canonical, "", ""},
      {"canonical: line break refused", P::Canonical, "QUJD\r\n", std::nullopt},
      {"canonical: space refused", P::Canonical, "    QQ==", std::nullopt},
      {"canonical: '=' inside", P::Canonical, "QQ=Q", std::nullopt},
      {"canonical: high byte", P::Canonical, "QUJ\xC4", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stays nullopt when decoding throws, so an expected refusal compares equal, while an
    // unexpected success or failure shows as a mismatch.
    std::optional<std::string> got;
    try {
      got = decode_base64(c.text, c.policy);
    } catch (const platform::Error& e) {
      // Every refusal must be a format error; any other exception type escapes and fails the test.
      EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
    }
    EXPECT_EQ(got, c.bytes);
  }
}

// The strict policies against OpenSSL's block decoder: every canonical encoding decodes to the
// same bytes, whatever OpenSSL's own encoder made of random data.
TEST(Base64Decode, StrictPoliciesAgreeWithOpenSsl) {
  for (std::size_t length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    const std::string bytes = random_bytes(length, static_cast<unsigned>(7000 + length));
    const std::string text = openssl_block(bytes);
    std::string reference(text.size() / 4 * 3 + 1, '\0');
    // EVP_DecodeBlock returns -1 on bad input and otherwise counts every group as three bytes.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(reference.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    ASSERT_GE(n, 0);
    // EVP_DecodeBlock counts padding as zero bytes.
    reference.resize(static_cast<std::size_t>(n) - (length % 3 == 0 ? 0 : 3 - length % 3));
    // Trimming the padding's zero bytes gives back the input: for length 4, n is 6 and 3 - 4 % 3 =
    // 2 bytes are removed.
    ASSERT_EQ(reference, bytes);
    // Canonical text must decode to the same bytes under every policy, the lenient ones included.
    for (Base64Policy policy : {Base64Policy::SkipWhitespace, Base64Policy::Canonical, Base64Policy::SealLibrary,
                                Base64Policy::SkipNonAlphabet}) {
      ASSERT_EQ(decode_base64(text, policy), reference) << static_cast<int>(policy);
    }
    // SkipWhitespace also reads the LF-broken lines, because LF is whitespace it skips.
    ASSERT_EQ(decode_base64(openssl_lines(bytes), Base64Policy::SkipWhitespace), bytes);
    // With no line breaks the encoder must match EVP_EncodeBlock character for character.
    ASSERT_EQ(encode_base64(bytes), text);
  }
}

}  // namespace
