/*
 * Tests origin parsing and the two origin stores. parse_origin accepts only a scheme, a host and
 * an optional port, and reduces them to a normal form. AllowList builds its set from text or files
 * and matches that normal form exactly. ConfirmedOrigins keeps confirmed origins in a file, so a
 * new object sees what earlier ones remembered.
 */
#include "bridge/host/origins.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "testkit/core/temp_dir.h"

namespace bridge {
namespace {

// https is taken for any host, plain http only for loopback hosts: four-part 127.x.y.z addresses,
// localhost and [::1]. Scheme and host are lowercased and port 443 is dropped from https. Paths
// (even a bare slash), queries, userinfo, wildcards, empty ports, ports outside 1 to 65535 and
// other schemes are refused.
TEST(Origins, OnlyHttpsAndLoopbackHttpOriginsWithoutPathsAreTaken) {
  struct Case {
    const char* text;
    const char* expected;  // the normal form, or "" when refused
  } cases[] = {
      {"https://clerk.example", "https://clerk.example"},
      {"HTTPS://Clerk.Example", "https://clerk.example"},
      {"https://clerk.example:443", "https://clerk.example"},
      {"https://clerk.example:8443", "https://clerk.example:8443"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.10.0.3", "http://127.10.0.3"},
      {"http://localhost:3000", "http://localhost:3000"},
      {"http://[::1]:3000", "http://[::1]:3000"},
      {"https://[2001:db8::1]", "https://[2001:db8::1]"},
      {"http://clerk.example", ""},  // plain http off the loopback
      {"http://128.0.0.1", ""},
      {"http://127.0.0.1.evil.example", ""},
      {"http://127.0.0", ""},
      {"https://clerk.example/", ""},
      {"https://clerk.example/app", ""},
      {"https://clerk.example?x=1", ""},
      {"https://user@clerk.example", ""},
      {"https://*.clerk.example", ""},
      {"https://clerk.example:0", ""},
      {"https://clerk.example:65536", ""},
      {"https://clerk.example:", ""},
      {"https://", ""},
      {"null", ""},
      {"file:///tmp", ""},
      {"chrome-extension://abcdef", ""},
      {"clerk.example", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto origin = parse_origin(c.text);
    // A refused origin compares as the empty string.
    EXPECT_EQ(origin ? origin->text() : "", c.expected);
  }
}

TEST(Origins, AllowListComparesSchemeHostAndPortExactly) {
  AllowList list;
  auto skipped = list.add_text(
      "# finance office\n"
      "https://clerk.example   # the clerks' application\n"
      "\n"
      "  http://127.0.0.1:8080\r\n"
      "https://*.bank.example\n"
      "http://clerk.example\n");
  // Text after #, surrounding spaces, a trailing CR and blank lines are ignored. Lines that do not
  // parse are returned in order and not added.
  EXPECT_EQ(skipped, (std::vector<std::string>{"https://*.bank.example", "http://clerk.example"}));
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"https://clerk.example", true},      {"https://clerk.example:443", true},
      {"https://CLERK.example", true},      {"http://clerk.example", false},
      {"https://clerk.example:8443", false}, {"https://a.clerk.example", false},
      {"https://clerk.example.evil", false}, {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1:8081", false},     {"http://localhost:8080", false},
      {"https://x.bank.example", false},    {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(list.allows(c.origin), c.allowed);
  }
}

TEST(Origins, BothAllowListFilesCountAndAMissingFileAddsNothing) {
  testkit::TempDir dir;
  { std::ofstream(dir / "system") << "https://a.example\n"; }
  { std::ofstream(dir / "user") << "https://b.example\n"; }
  AllowList list;
  list.add_file(dir / "system");
  list.add_file(dir / "user");
  // A missing file neither throws nor removes what earlier files added.
  list.add_file(dir / "missing");
  EXPECT_TRUE(list.allows("https://a.example"));
  EXPECT_TRUE(list.allows("https://b.example"));
  EXPECT_FALSE(list.allows("https://c.example"));
}

TEST(Origins, ConfirmationsAreRememberedAcrossObjectsInTheirNormalForm) {
  testkit::TempDir dir;
  // The parent folders do not exist yet, and remember creates them.
  const auto file = dir / "config" / "orvex-vellum" / "confirmed-origins";
  EXPECT_FALSE(ConfirmedOrigins(file).contains("https://clerk.example"));
  ConfirmedOrigins(file).remember("HTTPS://Clerk.Example:443");
  ConfirmedOrigins(file).remember("https://clerk.example");  // once only
  ConfirmedOrigins(file).remember("http://127.0.0.1:8080");
  ConfirmedOrigins again(file);
  EXPECT_TRUE(again.contains("https://clerk.example"));
  EXPECT_TRUE(again.contains("http://127.0.0.1:8080"));
  EXPECT_FALSE(again.contains("https://other.example"));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file holds one normal form per line, in the order each origin was first remembered.
  EXPECT_EQ(text, "https://clerk.example\nhttp://127.0.0.1:8080\n");
  // An origin that does not parse throws platform::Error and is not stored.
  EXPECT_THROW(again.remember("https://clerk.example/path"), platform::Error);
}

}  // namespace
}  // namespace bridge
