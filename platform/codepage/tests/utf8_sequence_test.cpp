#include "platform/codepage/utf8_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::detail::utf8_invalid_subpart_length;
using platform::detail::utf8_sequence_length;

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
  }
}

}  // namespace
