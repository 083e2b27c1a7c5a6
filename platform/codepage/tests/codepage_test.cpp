#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::gbk_to_utf8;
using platform::utf8_to_gbk;

const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

TEST(Utf8ToGbk, ConvertsAndReplacesInPlace) {
  const std::vector<Case> cases = {
      {"ascii", "Initialize rgCode=110000", "Initialize rgCode=110000"},
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},  // 中文
      {"log tag", "\xE9\x94\x99\xE8\xAF\xAF\xE4\xBF\xA1\xE6\x81\xAF",
       "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2"},  // 错误信息
      {"euro sign as on code page 936", "\xE2\x82\xAC" "5", "\x80" "5"},
      {"middle dot and em dash", "\xC2\xB7\xE2\x80\x94", "\xA1\xA4\xA1\xAA"},
      {"embedded nul", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"emoji GBK lacks, text after kept", "a\xF0\x9F\x98\x80" "b\xE4\xB8\xAD", "a?b\xD6\xD0"},
      {"thai GBK lacks", "\xE0\xB8\x81\xE0\xB8\x82x", "??x"},
      {"private use", "\xEE\x80\x80z", "?z"},
      {"stray continuation byte", "a\x80\x80" "b", "a??b"},
      {"invalid byte 0xFF", "a\xFF" "b", "a?b"},
      {"truncated sequence then text", "\xE4\xB8" "A\xE4\xB8\xAD", "?A\xD6\xD0"},
      {"truncated sequence at end", "ab\xE4\xB8", "ab?"},
      {"overlong nul", "\xC0\x80x", "??x"},
      {"encoded surrogate", "\xED\xA0\x80x", "???x"},
      {"above U+10FFFF", "\xF4\x90\x80\x80x", "????x"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8_to_gbk(c.input), c.expected);
  }
}

TEST(GbkToUtf8, ConvertsAndReplacesInPlace) {
  const std::vector<Case> cases = {
      {"ascii", "VoucherNo=42", "VoucherNo=42"},
      {"chinese", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"euro sign as on code page 936", "\x80", "\xE2\x82\xAC"},
      {"middle dot and em dash", "\xA1\xA4\xA1\xAA", "\xC2\xB7\xE2\x80\x94"},
      {"lone 0xFF, text after kept", "a\xFF" "b\xD6\xD0", "a" + kFffd + "b\xE4\xB8\xAD"},
      {"lead byte before a non-trail byte", "\x81" "0x", kFffd + "0x"},
      {"lead byte before a control byte", "\xD6\n", kFffd + "\n"},
      {"lead byte at the end", "ab\xD6", "ab" + kFffd},
      {"user-defined area pair is one replacement", "\xAA\xA1" "c", kFffd + "c"},
      {"embedded nul", std::string("\xD6\xD0\0z", 4), std::string("\xE4\xB8\xAD\0z", 5)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gbk_to_utf8(c.input), c.expected);
  }
}

// Walks every lead/trail pair: an assigned pair must come back byte for byte through UTF-8, an
// unassigned one must read as exactly one U+FFFD (never as two characters or nothing).
TEST(GbkRoundTrip, EveryAssignedPairComesBack) {
  int assigned = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = gbk_to_utf8(pair);
      if (utf8 == kFffd) continue;
      ++assigned;
      ASSERT_EQ(utf8_to_gbk(utf8), pair) << std::hex << lead << trail;
    }
  }
  // GBK assigns more than 21,000 two-byte cells; a converter that rejected whole rows would
  // fall far short of that.
  EXPECT_GT(assigned, 21000);
}

TEST(GbkRoundTrip, LongTextWithFaultsKeepsEverythingElse) {
  std::string utf8, expected_gbk, expected_back;
  for (int i = 0; i < 20000; ++i) {
    utf8 += "\xE5\x87\xAD\xE8\xAF\x81";  // 凭证
    expected_gbk += "\xC6\xBE\xD6\xA4";
    expected_back += "\xE5\x87\xAD\xE8\xAF\x81";
    if (i % 1000 == 0) {
      utf8 += "\xF0\x9F\x98\x80\xFF";  // a character GBK lacks, then an invalid byte
      expected_gbk += "??";
      expected_back += "??";
    }
  }
  const std::string gbk = utf8_to_gbk(utf8);
  EXPECT_EQ(gbk, expected_gbk);
  EXPECT_EQ(gbk_to_utf8(gbk), expected_back);
}

// Long texts go to iconv in pieces; characters cut by a piece's end must come through whole
// in both directions, wherever the cut falls.
TEST(GbkRoundTrip, CharactersAcrossPieceBoundaries) {
  for (std::string lead : {"", "a", "ab"}) {
    SCOPED_TRACE(lead.size());
    std::string utf8 = lead, gbk = lead;
    for (int i = 0; i < 70000; ++i) {
      utf8 += "\xE4\xB8\xAD";  // 中
      gbk += "\xD6\xD0";
    }
    EXPECT_EQ(utf8_to_gbk(utf8), gbk);
    EXPECT_EQ(gbk_to_utf8(gbk), utf8);
  }
}

}  // namespace
