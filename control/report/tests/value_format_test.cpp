/*
 * Pins format_value and sum_decimals through tables of inputs and expected text. The tables cover
 * capital-numeral amounts with their zero and group rules, grouped money, values passed through
 * untouched when they are not plain decimals, and sums that must be exact.
 */
#include "control/report/value_format.h"

#include <gtest/gtest.h>

namespace report_engine {
namespace {

// The cases cover a single 零 for any run of zeros, 整 when no fen follows, the 亿 kept after a 万亿
// group, a leading 负 for negatives, and surrounding spaces.
TEST(ValueFormat, UpperMoneyFollowsTheWritingRulesForAmounts) {
  struct Case {
    const char* amount;
    const char* words;
  } cases[] = {
      {"0", "零元整"},
      {"0.00", "零元整"},
      {"0.05", "伍分"},
      {"0.5", "伍角整"},
      {"0.56", "伍角陆分"},
      {"10", "壹拾元整"},
      {"10.05", "壹拾元零伍分"},
      {"1409.02", "壹仟肆佰零玖元零贰分"},
      {"1680.32", "壹仟陆佰捌拾元叁角贰分"},
      {"100005", "壹拾万零伍元整"},
      {"107000.53", "壹拾万零柒仟元伍角叁分"},
      {"128450.60", "壹拾贰万捌仟肆佰伍拾元陆角整"},
      {"1000100000", "壹拾亿零壹拾万元整"},
      {"100000001", "壹亿零壹元整"},
      {"123456789.12", "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
      {"1000000000000", "壹万亿元整"},
      {"1234500000000", "壹万贰仟叁佰肆拾伍亿元整"},
      {"-3", "负叁元整"},
      {"2.995", "叁元整"},     // rounded half away from zero to the fen
      {"2.994", "贰元玖角玖分"},
      {" 7 ", "柒元整"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(format_value(c.amount, ValueFormat::UpperMoney), c.words);
  }
}

TEST(ValueFormat, MoneyAndValuesThatAreNotAmounts) {
  // Values with separators, an exponent, a trailing dot, no digits or more than 16 yuan digits are
  // shown unchanged, and Plain never touches its input.
  struct Case {
    const char* value;
    ValueFormat format;
    const char* shown;
  } cases[] = {
      {"1234.5", ValueFormat::Money, "1,234.50"},
      {"0", ValueFormat::Money, "0.00"},
      {"-1234567.891", ValueFormat::Money, "-1,234,567.89"},
      {"999.995", ValueFormat::Money, "1,000.00"},
      {"100", ValueFormat::Money, "100.00"},
      {".5", ValueFormat::Money, "0.50"},
      // not decimal numbers: shown as they are, never guessed at
      {"无", ValueFormat::Money, "无"},
      {"1,234.50", ValueFormat::Money, "1,234.50"},
      {"1e5", ValueFormat::UpperMoney, "1e5"},
      {"12.", ValueFormat::Money, "12."},
      {"", ValueFormat::Money, ""},
      {"-", ValueFormat::UpperMoney, "-"},
      {"123456789012345678", ValueFormat::UpperMoney, "123456789012345678"},  // beyond 万亿
      {"0012", ValueFormat::Plain, "0012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(format_value(c.value, c.format), c.shown);
  }
}

TEST(ValueFormat, SumsAreExactDecimals) {
  // The empty value counts as zero and 0.1 plus 0.2 stays exactly 0.3, so the total is the plain
  // decimal sum 128450.90.
  auto total = sum_decimals({"0.1", "0.2", "", "86400.00", "39850.60", "2200"});
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(decimal_to_string(*total), "128450.90");

  // Ten thousand cents must total exactly 100.00, which repeated binary floating-point addition
  // would miss.
  std::vector<std::string> cents(10000, "0.01");
  std::vector<std::string_view> views(cents.begin(), cents.end());
  total = sum_decimals(views);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(format_money(*total), "100.00");

  EXPECT_EQ(decimal_to_string(*sum_decimals({"-0.05", "0.01"})), "-0.04");
  // One value that is not a decimal voids the whole sum.
  EXPECT_FALSE(sum_decimals({"12.00", "无"}).has_value());
}

}  // namespace
}  // namespace report_engine
