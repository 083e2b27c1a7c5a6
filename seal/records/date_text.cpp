/*
 * Reads and writes the fixed-position date texts. read_date_text cuts the text at its first NUL,
 * requires 19 characters and takes six digit runs by position through digits. format_date_text
 * writes the same layout with zero padding.
 */
#include "seal/records/date_text.h"

#include <cstdio>

namespace seal::records {
namespace {

constexpr std::size_t kDateTextLength = 19;

// Accumulates `count` decimal digits starting at `at`, so "2024" gives 2024 and "20x4" gives
// nothing. The only caller checks the size first, so at + count stays within the text.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<DateTime> read_date_text(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.size() < kDateTextLength) return std::nullopt;
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  const auto second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  return DateTime{*year, *month, *day, *hour, *minute, *second};
}

std::string format_date_text(const DateTime& date) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                date.minute, date.second);
  return text;
}

}  // namespace seal::records
