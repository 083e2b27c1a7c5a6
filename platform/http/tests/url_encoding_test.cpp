/*
 * Table test of percent_encode: unreserved bytes kept, everything else turned into "%XX".
 */
#include <gtest/gtest.h>

#include "platform/http/url_encoding.h"

namespace platform {
namespace {

TEST(PercentEncode, KeepsUnreservedBytesAndEncodesEveryOther) {
  // The cases cover empty input, every unreserved kind, reserved ASCII, UTF-8 text and control or
  // high bytes.
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b+c&d=e/f?g#h%", "a%20b%2Bc%26d%3De%2Ff%3Fg%23h%25"},
      {"模板", "%E6%A8%A1%E6%9D%BF"},
      {std::string_view("\0\n\xff", 3), "%00%0A%FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(percent_encode(c.in), c.out);
  }
}

}  // namespace
}  // namespace platform
