/*
 * Checks that read_date_text takes a date from the digits at fixed positions of the first 19
 * characters, whatever the separators, and returns nothing for shorter text, a non-digit or an
 * early terminator, and that format_date_text pads each part with zeros.
 */
#include <gtest/gtest.h>

#include "seal/records/date_text.h"

namespace seal::records {
namespace {

TEST(DateText, ReadsDigitsByPositionIgnoringSeparators) {
  struct Case {
    std::string text;
    std::optional<DateTime> date;
  };
  const Case cases[] = {
      {"2024-06-01 12:34:56", DateTime{2024, 6, 1, 12, 34, 56}},
      {"2024/06/01 12:34:56", DateTime{2024, 6, 1, 12, 34, 56}},
      {"2024-06-01T12.34.56 and more", DateTime{2024, 6, 1, 12, 34, 56}},
      {"2024-6-1 12:34:56", std::nullopt},  // shorter than 19 characters
      {"2024-06-01 12:34:5", std::nullopt},
      {std::string("2024-06-01\0 12:34:56", 20), std::nullopt},  // ends at the terminator
      {"2024-0x-01 12:34:56", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_date_text(c.text), c.date);
  }
}

TEST(DateText, FormatsWithLeadingZeros) {
  EXPECT_EQ(format_date_text({2025, 1, 2, 3, 4, 5}), "2025-01-02 03:04:05");
  // Year 999 must come out as 0999: read_date_text needs 19 characters with digits in all four
  // year positions, so this round trip would fail otherwise.
  EXPECT_EQ(read_date_text(format_date_text({999, 12, 31, 23, 59, 59})), (DateTime{999, 12, 31, 23, 59, 59}));
}

}  // namespace
}  // namespace seal::records
