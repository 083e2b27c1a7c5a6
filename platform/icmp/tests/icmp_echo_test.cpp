// ICMP echo on loopback only: answered on this machine's loopback, unanswered in a fresh network
// namespace whose loopback is down.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/error.h"
#include "platform/icmp/icmp_echo.h"

namespace platform {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

TEST(IcmpEcho, PayloadIsTheFirstTenCharactersOfTheTestTextInUtf16Le) {
  const std::u16string text = u"Test Net – Sos Admin";
  // The loop runs over half the payload size, so ten UTF-16 characters are compared; each gives
  // its low byte first and then its high byte, as little-endian order stores them.
  for (size_t i = 0; i < kEchoPayload.size() / 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kEchoPayload[2 * i], text[i] & 0xFF);
    EXPECT_EQ(kEchoPayload[2 * i + 1], text[i] >> 8);
  }
}

TEST(IcmpEcho, DottedAddressesReadAsInetAddrReadsThem) {
  struct Case {
    const char* text;
    std::optional<uint32_t> address;
  };
  // The rejected cases cover a part over 255, too few and too many parts, trailing text, empty
  // input, a host name, an empty part, a sign and a part of four digits.
  const Case cases[] = {
      {"127.0.0.1", kLoopback},
      {"10.1.2.3", 0x0A010203},
      {"255.255.255.255", 0xFFFFFFFF},
      {"0.0.0.0", 0},
      {"999.1.1.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"", std::nullopt},
      {"localhost", std::nullopt},
      {"1..2.3", std::nullopt},
      {"-1.2.3.4", std::nullopt},
      {"0001.2.3.4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_dotted_ipv4(c.text), c.address);
  }
}

// A failure to open is accepted only when its message carries "not reachable"; any other message
// fails the test through the expectation, while the null return still lets the caller skip.
std::unique_ptr<EchoSender> sender_or_skip(EchoSocket* kind) {
  try {
    return open_echo_sender(kind);
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("not reachable"), std::string::npos) << e.what();
    return nullptr;
  }
}

TEST(IcmpEcho, LoopbackAnswersWithinTheTimeout) {
  EchoSocket kind{};
  auto sender = sender_or_skip(&kind);
  if (!sender) GTEST_SKIP() << "this process may open neither ICMP socket";
  std::printf("socket: %s\n", kind == EchoSocket::Raw ? "raw" : "unprivileged");
  // Two in a row on one socket: each reply is matched to its own request.
  for (int i = 0; i < 2; ++i) {
    const EchoResult result = sender->echo(kLoopback);
    EXPECT_TRUE(result.answered);
  }
}

TEST(IcmpEcho, LoopbackOfAFreshNetworkNamespaceDoesNotAnswer) {
  // The namespace is made in a child process so that the test process keeps its own network; the
  // result comes back as the child's exit status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 77: the namespace cannot be made here; 78: no ICMP socket; 0: no reply; 1: a reply.
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    std::unique_ptr<EchoSender> sender;
    try {
      sender = open_echo_sender();
    } catch (const Error&) {
      _exit(78);
    }
    // _exit leaves the child without running exit handlers or flushing the stdio buffers it
    // inherited from the test process.
    _exit(sender->echo(kLoopback).answered ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) GTEST_SKIP() << "no network namespace or ICMP socket";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
