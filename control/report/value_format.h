#pragma once
// Exact decimal amounts for report fields: parsing, summing, and the money formats. Amounts are
// never held in floating point, so a total or a written-out amount is exact to the cent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/report/report_template.h"

namespace report_engine {

// A decimal number: value = units / 10^scale.
struct Decimal {
  __extension__ __int128 units = 0;
  int scale = 0;
};

// Reads "-1234.5", "+7", "0.05" (spaces around are allowed; no exponent, no separators, at most
// 28 integer digits and 8 decimals). Returns nothing for anything else.
std::optional<Decimal> parse_decimal(std::string_view text);

// The exact sum; nothing when a value is not a decimal number. Empty values count as zero.
std::optional<Decimal> sum_decimals(const std::vector<std::string_view>& values);

// "1,234.50": rounded half away from zero to two decimals, thousands separated by ','.
std::string format_money(const Decimal& amount);

// The amount in Chinese capital numerals as written on payment documents: "壹仟肆佰零玖元零贰分",
// "壹拾元整", "负叁元整". Rounded half away from zero to the fen. Nothing when the amount
// reaches 10^16 yuan.
std::optional<std::string> format_upper_money(const Decimal& amount);

// Shows a bound value in the given format; a value that is not a decimal number (or too large
// to write out) is shown unchanged.
std::string format_value(std::string_view value, ValueFormat format);

// Plain decimal text of an amount ("-12.5" stays "-12.5").
std::string decimal_to_string(const Decimal& amount);

}  // namespace report_engine
