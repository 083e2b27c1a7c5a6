#pragma once
// The date texts of seals and signed seals (validity dates, signing time): 19 characters
// "YYYY-MM-DD HH:MM:SS". Readers take the digits by position (year 0-3, month 5-6, day 8-9,
// hour 11-12, minute 14-15, second 17-18) and ignore the separators, so "YYYY/MM/DD HH:MM:SS"
// reads the same.

#include <optional>
#include <string>
#include <string_view>

namespace seal::records {

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The date of a text field (read up to its terminator). Nothing when the text is shorter than
// 19 characters or a digit position holds something other than a digit (unreadable: -34 for the
// callers).
std::optional<DateTime> read_date_text(std::string_view text);

// "%04d-%02d-%02d %02d:%02d:%02d".
std::string format_date_text(const DateTime& date);

}  // namespace seal::records
