/*
 * Checks the request bodies sent to the seal server pages and the readers of their replies. Body
 * values go in without percent-encoding and byte fields as base64. A reply counts as a success,
 * and yields a server time or a failure message, only in the shapes the cases list.
 */
#include <gtest/gtest.h>

#include <string>

#include "seal/server/seal_server_pages.h"

namespace seal::server {
namespace {

// Views the characters of `text` as unsigned bytes without copying, so the span is valid only
// while the text lives; here that is always a literal.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(SealServerBodies, InsertValuesWithoutPercentEncoding) {
  // "\xFB\xEF\xFF" encodes as "++//": the plus signs and slashes go out as they are.
  EXPECT_EQ(verify_stamp_body(bytes("\xFB\xEF\xFF"), std::nullopt), "StampData=++//");
  // A present KEN_DN value is added after "&KEN_DN=" unchanged, commas, spaces and non-ASCII
  // characters included.
  EXPECT_EQ(verify_stamp_body(bytes("a"), std::string_view("CN=张, O=x")), "StampData=YQ==&KEN_DN=CN=张, O=x");
  // An empty but present name still adds "&KEN_DN=", while std::nullopt leaves the field out.
  EXPECT_EQ(verify_stamp_body(bytes("a"), std::string_view()), "StampData=YQ==&KEN_DN=");
  // The second span is built with an explicit length of 2 so its zero byte is kept and encoded.
  EXPECT_EQ(verify_sign_body(bytes("data"), bytes(std::string_view("\x30\x00", 2))), "OriData=ZGF0YQ==&SignData=MAA=");
  EXPECT_EQ(add_seal_log_body("CN=a, O=b", "S1", "财务章"), "CertDN=CN=a, O=b&SealID=S1&SealName=财务章");
}

// Each case fixes all three readings of one reply. A code starting with '0' means success. A time
// needs an exact 19-character run after "::DataEnd::". A failure message needs the end marker and
// at most 255 characters.
TEST(SealServerReplies, ReadSuccessTimeAndMessage) {
  // Longer than the 255 characters the neighbouring case shows still being read, so no message
  // comes back.
  const std::string long_message(300, 'm');
  struct Case {
    std::string name;
    std::string reply;
    bool success;
    std::optional<std::string> time;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"plain success", "DataBegin::0::DataEnd", true, std::nullopt, std::nullopt},
      {"success after whitespace", "\r\n  DataBegin::0::DataEnd", true, std::nullopt, std::nullopt},
      {"any code starting with 0", "DataBegin::01::DataEnd", true, std::nullopt, std::nullopt},
      {"success with time", "DataBegin::0::DataEnd::2024-06-01 08:09:10", true, "2024-06-01 08:09:10",
       std::nullopt},
      {"time followed by other text", "DataBegin::0::DataEnd::2024-06-01 08:09:10<br>", true,
       "2024-06-01 08:09:10", std::nullopt},
      {"time without leading zeros", "DataBegin::0::DataEnd::2024-6-1 8:09:10", true, std::nullopt, std::nullopt},
      {"time run too long", "DataBegin::0::DataEnd::2024-06-01 08:09:10 1", true, std::nullopt, std::nullopt},
      {"success without end marker", "DataBegin::0 2024-06-01 08:09:10", true, std::nullopt, std::nullopt},
      {"failure with message", "DataBegin::1::印章已注销::DataEnd", false, std::nullopt, "印章已注销"},
      {"failure with empty message", "DataBegin::7::::DataEnd", false, std::nullopt, ""},
      {"failure message of 300 characters", "DataBegin::1::" + long_message + "::DataEnd", false, std::nullopt,
       std::nullopt},
      {"failure message of 255 characters", "DataBegin::1::" + std::string(255, 'k') + "::DataEnd", false,
       std::nullopt, std::string(255, 'k')},
      {"failure without end marker", "DataBegin::1::text", false, std::nullopt, std::nullopt},
      {"no markers at all", "<html>404</html>", false, std::nullopt, std::nullopt},
  };
  // SCOPED_TRACE names the failing case, because one reply feeds all three readers.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reply_is_success(c.reply), c.success);
    EXPECT_EQ(reply_server_time(c.reply), c.time);
    EXPECT_EQ(reply_failure_message(c.reply), c.message);
  }
}

}  // namespace
}  // namespace seal::server
