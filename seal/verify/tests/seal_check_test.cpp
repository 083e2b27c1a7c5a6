// The seal check at the seal server as stamping uses it: the key name goes with the seal, and an
// acceptance carrying the server's time sets the library's server time.

#include <gtest/gtest.h>

#include "seal/server/verify_address.h"
#include "seal/verify/seal_check.h"
#include "testkit/seals/seal_fixtures.h"
#include "testkit/sealserver/seal_server_simulator.h"

namespace seal::verify {
namespace {

TEST(SealCheck, KeyNameAndServerTimeAtTheServer) {
  testkit::DemoPki pki;
  const auto seal = testing::make_seal(&pki.seal_issuer());
  testkit::SealServerSimulator server;
  server::server_time().reset();
  struct Case {
    const char* reply;
    std::optional<std::string> time;
  };
  const Case cases[] = {
      {"\r\n  DataBegin::0::DataEnd::2027-01-02 03:04:05", "2027-01-02 03:04:05"},
      {"DataBegin::0::DataEnd::2027-1-2 3:04:05", "2027-01-02 03:04:05"},  // not 19 characters: kept
      {"DataBegin::0::DataEnd", "2027-01-02 03:04:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    server.script_reply("verifyStamp.jsp", c.reply);
    EXPECT_EQ(check_seal(*seal, server.url().c_str(), "C=CN, O=x, CN=张三"), 0);
    EXPECT_EQ(server::server_time(), c.time);
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].field("KEN_DN"), "C=CN, O=x, CN=张三");
  EXPECT_EQ(server::verify_address().text(), server.url() + "/Seal/testCZ/");
  server::verify_address().store("");
}

}  // namespace
}  // namespace seal::verify
