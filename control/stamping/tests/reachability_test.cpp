// The seal server's reachability: addresses read from service addresses, and echoes of the
// loopback address (or of a scripted echo layer for the silent host).

#include <gtest/gtest.h>

#include <regex>

#include "control/stamping/reachability.h"
#include "platform/base/error.h"

namespace vellum::stamping {
namespace {

// getUrlIp does no range check and takes the first match. Only three dotted groups, or a host
// name, gives "".
TEST(Reachability, FirstDottedAddressOfAServiceAddress) {
  struct Case {
    const char* url;
    const char* ip;
  };
  const Case cases[] = {
      {"http://10.1.2.3:8080/Seal/testCZ/", "10.1.2.3"},
      {"https://seal.example.gov.cn/Seal/", ""},
      {"http://999.1.1.1/x", "999.1.1.1"},  // ranges are not checked here
      {"10.0.0.1 then 10.0.0.2", "10.0.0.1"},
      {"http://1.2.3/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(getUrlIp(c.url), c.ip);
  }
}

TEST(Reachability, LoopbackAnswersWithItsRoundTrip) {
  try {
    // Skips rather than fails when this process can open neither kind of ICMP socket.
    platform::open_echo_sender();
  } catch (const platform::Error&) {
    GTEST_SKIP() << "this process may open neither ICMP socket";
  }
  Tping checker;
  std::string info;
  bool connected = false;
  checker.pinghost("127.0.0.1", info, connected);
  EXPECT_TRUE(connected);
  // The round trip must be printed as digits after "time=" and exactly two spaces before it.
  EXPECT_TRUE(std::regex_match(info, std::regex("连通 127\\.0\\.0\\.1  time= [0-9]+"))) << info;
  EXPECT_TRUE(IsiPConnection("127.0.0.1"));
}

// A host that never answers.
struct SilentHost : platform::EchoSender {
  // A default EchoResult reports no answer and a zero round trip, which the expected "time= 0"
  // relies on.
  platform::EchoResult echo(uint32_t) override { return {}; }
};
std::unique_ptr<platform::EchoSender> silent_host() { return std::make_unique<SilentHost>(); }
// A factory that always throws, so the Tping made with it records this message and holds no
// sender.
std::unique_ptr<platform::EchoSender> no_socket() {
  throw platform::Error(platform::ErrorKind::System, "not reachable: this process may not send ICMP echo");
}

TEST(Reachability, SilentUnreadableAndUntestableAddresses) {
  struct Case {
    const char* what;
    platform::EchoSenderFactory layer;
    std::string ip;
    std::string info;  // after "info" started as "-"
    bool connected;
  };
  const Case cases[] = {
      {"silent host", silent_host, "10.1.2.3", "不连通 10.1.2.3  time= 0", false},
      {"address out of range", silent_host, "999.1.1.1", "Can not find host!", false},
      {"empty address is not tested", silent_host, "", "-", false},
      {"no ICMP socket allowed", no_socket, "127.0.0.1", "not reachable: this process may not send ICMP echo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scoped factory is what the next Tping opens, so each case chooses the sender that
    // checker gets.
    platform::ScopedEchoSenderFactory layer(c.layer);
    Tping checker;
    // Starting `info` as "-" shows which cases leave it untouched; only the empty address does.
    std::string info = "-";
    bool connected = false;
    checker.pinghost(c.ip, info, connected);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(connected, c.connected);
    // IsiPConnection makes its own checker through the same scoped factory, so every case is
    // unreachable.
    EXPECT_FALSE(IsiPConnection(c.ip));
  }
}

}  // namespace
}  // namespace vellum::stamping
