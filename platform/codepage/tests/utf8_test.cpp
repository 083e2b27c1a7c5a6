#include "platform/codepage/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::find_invalid_utf8;
using platform::utf8_code_point;
using platform::utf8_invalid_subpart_length;
using platform::utf8_sequence_length;

TEST(Utf8Sequence, BoundariesOfWellFormedSequences) {
  struct Case {
    std::string bytes;
    std::size_t sequence;  // 0: not well formed
    std::size_t subpart;   // only checked when not well formed
  };
  const std::vector<Case> cases = {
      {"A", 1, 0},
      {"\x7F", 1, 0},
      {"\xC2\x80", 2, 0},
      {"\xDF\xBF", 2, 0},
      {"\xC1\xBF", 0, 1},          // overlong two-byte
      {"\xE0\xA0\x80", 3, 0},
      {"\xE0\x9F\xBF", 0, 1},      // overlong three-byte
      {"\xED\x9F\xBF", 3, 0},      // U+D7FF
      {"\xED\xA0\x80", 0, 1},      // U+D800, a surrogate
      {"\xEF\xBF\xBF", 3, 0},
      {"\xF0\x90\x80\x80", 4, 0},
      {"\xF0\x8F\xBF\xBF", 0, 1},  // overlong four-byte
      {"\xF4\x8F\xBF\xBF", 4, 0},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0, 1},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 1},
      {"\x80", 0, 1},
      {"\xE4\xB8", 0, 2},          // truncated at the end
      {"\xE4\xB8" "A", 0, 2},
      {"\xF0\x9F\x98" "A", 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.sequence);
    if (c.sequence == 0) {
      EXPECT_EQ(utf8_invalid_subpart_length(c.bytes), c.subpart);
    }
    EXPECT_EQ(find_invalid_utf8(c.bytes), c.sequence == 0 ? 0 : std::string::npos);
  }
}

TEST(Utf8Sequence, CodePointsOfWellFormedSequences) {
  const std::vector<std::pair<std::string, char32_t>> cases = {
      {"A", U'A'}, {"\xC2\x80", 0x80}, {"\xDF\xBF", 0x7FF}, {"\xE0\xA0\x80", 0x800},
      {"\xE4\xB8\xAD", U'中'}, {"\xEF\xBF\xBF", 0xFFFF}, {"\xF0\x9F\x98\x80", 0x1F600},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF},
  };
  for (const auto& [bytes, code] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    ASSERT_EQ(utf8_sequence_length(bytes), bytes.size());
    EXPECT_EQ(utf8_code_point(bytes), code);
  }
}

// The offset of the first fault in a longer text, past ASCII runs and valid sequences.
TEST(Utf8Sequence, FindsTheFirstInvalidByte) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", std::string::npos},
      {"plain ASCII", std::string::npos},
      {"中文 and ASCII 😀", std::string::npos},
      {"ab\x80", 2},
      {"中\xED\xA0\x80", 3},        // a surrogate after one character
      {"ab\xC0\xAF", 2},              // overlong '/'
      {"中文\xE4\xB8", 6},            // cut off at the end
      {"\xF5\x80\x80\x80 text", 0},  // above U+10FFFF
  };
  for (const auto& [text, offset] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(find_invalid_utf8(text), offset);
  }
}

}  // namespace
