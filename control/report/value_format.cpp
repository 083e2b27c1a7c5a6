/*
 * Turns report field text into exact decimals, held as a 128-bit integer count of units with a
 * decimal scale. It adds these and writes them back as plain text, grouped money or Chinese
 * capital numerals. Both money formats first round to fen with to_fen and then split the result
 * into yuan and fen. format_value returns any text that does not parse, or cannot be written out,
 * as given.
 */
#include "control/report/value_format.h"

#include <algorithm>

namespace report_engine {
namespace {

// parse_decimal allows at most 28 whole and 8 fractional digits, so a parsed value stays below
// 10^36, within a signed 128-bit integer.
__extension__ typedef __int128 Int128;

Int128 pow10(int n) {
  Int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The amount in fen (hundredths), rounded half away from zero.
Int128 to_fen(const Decimal& d) {
  // With two or fewer decimals the amount is scaled up exactly. With more, half the divisor is
  // added to the magnitude before dividing: 2.995 is 2995 at scale 3, and (2995 + 5) / 10 = 300
  // fen. The sign is restored afterwards, so -2.995 gives -300.
  if (d.scale <= 2) return d.units * pow10(2 - d.scale);
  Int128 divisor = pow10(d.scale - 2);
  Int128 magnitude = d.units < 0 ? -d.units : d.units;
  Int128 fen = (magnitude + divisor / 2) / divisor;
  return d.units < 0 ? -fen : fen;
}

std::string digits_of(Int128 value) {
  if (value == 0) return "0";
  std::string s;
  while (value > 0) {
    s += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

}  // namespace

std::optional<Decimal> parse_decimal(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  // .5 gives an empty whole part and is accepted; a bare sign, or a trailing dot as in "12.", is
  // rejected.
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (whole.size() > 28 || fraction.size() > 8) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  Decimal d;
  for (std::string_view part : {whole, fraction}) {
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      d.units = d.units * 10 + (c - '0');
    }
  }
  d.scale = static_cast<int>(fraction.size());
  if (negative) d.units = -d.units;
  return d;
}

std::optional<Decimal> sum_decimals(const std::vector<std::string_view>& values) {
  Decimal total;
  total.scale = 0;
  for (std::string_view v : values) {
    if (trim(v).empty()) continue;
    auto d = parse_decimal(v);
    if (!d) return std::nullopt;
    int scale = std::max(total.scale, d->scale);
    // Both sides are brought to the larger scale before adding: 0.3 (3 at scale 1) plus 86400.00
    // (8640000 at scale 2) is 30 + 8640000 at scale 2.
    total.units = total.units * pow10(scale - total.scale) + d->units * pow10(scale - d->scale);
    total.scale = scale;
  }
  return total;
}

std::string decimal_to_string(const Decimal& amount) {
  Int128 magnitude = amount.units < 0 ? -amount.units : amount.units;
  std::string digits = digits_of(magnitude);
  std::string sign = amount.units < 0 ? "-" : "";
  if (amount.scale == 0) return sign + digits;
  size_t scale = static_cast<size_t>(amount.scale);
  // Zeros are padded on the left so a digit remains before the point: 5 at scale 2 becomes 005 and
  // then 0.05.
  if (digits.size() <= scale) digits = std::string(scale + 1 - digits.size(), '0') + digits;
  size_t whole = digits.size() - scale;
  return sign + digits.substr(0, whole) + '.' + digits.substr(whole);
}

std::string format_money(const Decimal& amount) {
  Int128 fen = to_fen(amount);
  bool negative = fen < 0;
  if (negative) fen = -fen;
  std::string whole = digits_of(fen / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes before each digit that leaves a multiple of three digits to its right; for 1234
    // it comes before the 2.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  int cents = static_cast<int>(fen % 100);
  std::string out = (negative ? "-" : "") + grouped + "." + static_cast<char>('0' + cents / 10) +
                    static_cast<char>('0' + cents % 10);
  return out;
}

std::optional<std::string> format_upper_money(const Decimal& amount) {
  static const char* const kDigit[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
  static const char* const kUnit[] = {"", "拾", "佰", "仟"};
  static const char* const kGroup[] = {"", "万", "亿", "万"};
  Int128 fen = to_fen(amount);
  bool negative = fen < 0;
  if (negative) fen = -fen;
  Int128 yuan = fen / 100;
  // kGroup covers four groups of four digits, so 16 yuan digits is the most that can be written.
  if (yuan >= pow10(16)) return std::nullopt;
  int jiao = static_cast<int>(fen / 10 % 10);
  int cent = static_cast<int>(fen % 10);

  std::string out = negative ? "负" : "";
  std::string digits = digits_of(yuan);
  if (yuan > 0) {
    bool zero_pending = false;
    bool group_has_digit = false;
    bool above_yi = false;
    for (size_t i = 0; i < digits.size(); ++i) {
      size_t position = digits.size() - 1 - i;  // 0 = yuan
      int d = digits[i] - '0';
      if (d == 0) {
        zero_pending = true;
      } else {
        // A run of zeros becomes one 零 only when another non-zero digit follows, so trailing zeros
        // in the yuan part add nothing.
        if (zero_pending) out += kDigit[0];
        zero_pending = false;
        out += kDigit[d];
        out += kUnit[position % 4];
        group_has_digit = true;
      }
      // At each group boundary the group word is added if the group held a digit; above_yi
      // remembers whether the 万亿 group did.
      if (position % 4 == 0 && position > 0) {
        // "壹万亿": the 亿 follows a 万亿 group even when the 亿 group itself is empty.
        if (group_has_digit || (position == 8 && above_yi)) out += kGroup[position / 4];
        if (position == 12) above_yi = group_has_digit;
        group_has_digit = false;
      }
    }
    out += "元";
  }
  if (jiao == 0 && cent == 0) {
    if (yuan == 0) out += "零元";
    out += "整";
    return out;
  }
  if (jiao > 0) {
    out += kDigit[jiao];
    out += "角";
  } else if (yuan > 0) {
    out += kDigit[0];
  }
  if (cent > 0) {
    out += kDigit[cent];
    out += "分";
  } else {
    out += "整";
  }
  return out;
}

std::string format_value(std::string_view value, ValueFormat format) {
  if (format == ValueFormat::Plain) return std::string(value);
  auto d = parse_decimal(value);
  if (!d) return std::string(value);
  if (format == ValueFormat::Money) return format_money(*d);
  auto upper = format_upper_money(*d);
  return upper ? *upper : std::string(value);
}

}  // namespace report_engine
