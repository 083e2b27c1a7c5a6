/*
 * Tests conversion between byte streams and UTF-8 text that holds one character per byte.
 * stream_to_string widens each byte to the character of the same number, and string_to_stream
 * narrows each UTF-16 code unit back to its low byte. Malformed UTF-8 is refused with a Format
 * error that names its offset.
 */
#include "platform/text/byte_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"

namespace {

using platform::stream_to_string;
using platform::string_to_stream;

TEST(ByteText, EveryByteValueSurvivesTheRoundTrip) {
  std::string all_bytes;
  // All 256 byte values in ascending order, including NUL, so every comparison below uses
  // length-aware std::string values and not C strings.
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  const std::string text = stream_to_string(all_bytes);
  // 128 one-byte characters and 128 two-byte characters.
  EXPECT_EQ(text.size(), 128u + 2u * 128u);
  // The length argument keeps the leading NUL, which a plain literal would cut off.
  EXPECT_EQ(text.substr(0, 3), std::string("\0\x01\x02", 3));
  EXPECT_EQ(text.substr(text.size() - 4), "\xC3\xBE\xC3\xBF");  // U+00FE U+00FF
  EXPECT_EQ(string_to_stream(text), all_bytes);
}

TEST(ByteText, GbkBytesBecomeLatinOneCharacters) {
  // The GBK bytes of 中 read as byte text are U+00D6 U+00D0, not the character 中.
  EXPECT_EQ(stream_to_string("\xD6\xD0"), "\xC3\x96\xC3\x90");
}

TEST(ByteText, NarrowingKeepsTheLowBitsOfEachCodeUnit) {
  struct Case {
    const char* what;
    std::string text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"ascii", "MOF", "MOF"},
      {"latin-1", "\xC3\xBF\xC2\x80", "\xFF\x80"},
      {"U+4E2D keeps 0x2D", "\xE4\xB8\xAD", "\x2D"},
      {"U+20AC keeps 0xAC", "\xE2\x82\xAC", "\xAC"},
      // U+1F600 is D83D DE00 in UTF-16: two code units, two bytes.
      {"above U+FFFF gives both surrogates' low bytes", "\xF0\x9F\x98\x80", std::string("\x3D\x00", 2)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // Labels any failing expectation in this iteration with the case's name.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(string_to_stream(c.text), c.bytes);
  }
}

TEST(ByteText, MalformedUtf8IsRefusedWithItsOffset) {
  // Each input starts with two valid ASCII bytes, so every refusal must report offset 2, where the
  // bad sequence begins.
  const std::vector<std::string> inputs = {"ab\xFF", "ab\xC3", "ab\xED\xA0\x80", "ab\xC0\x80"};
  for (const auto& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    try {
      string_to_stream(input);
      // Reached only when no exception was thrown; it records a failure and goes on to the next
      // input.
      ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), platform::ErrorKind::Format);
      EXPECT_NE(std::string(e.what()).find("offset 2"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
