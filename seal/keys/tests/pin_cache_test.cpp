// The PIN cache value: its scrambled form, its lifetime, its owner key, and another process
// reading it.

#include "seal/keys/pin_cache.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/registry/registry.h"
#include "seal/keys/gzip_buffer.h"
#include "testkit/core/scoped_machine.h"

namespace seal::keys {
namespace {

// EVP_DecodeBlock writes at most three bytes per four characters, so text.size() bytes are enough.
// It keeps the bytes decoded from '=' padding, so results can end in extra zeros, and a negative
// result (bad input) becomes an empty vector.
std::vector<uint8_t> unbase64(const std::string& text) {
  std::vector<uint8_t> out(text.size());
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  out.resize(n < 0 ? 0 : size_t(n));
  return out;
}

TEST(PinRecordScrambling, RoundTripSaltAndUnscrambledTail) {
  // The expected layout: byte 0 is the kind code (7 for Bjca), bytes 1 to 26 hold the serial's
  // first 26 characters (this 32-character serial loses "Z-LONG"), byte 27 is zero, bytes 28 to 31
  // hold the time little-endian, and the PIN starts at byte 32, NUL-terminated.
  const PinRecord record = make_pin_record(MiddlewareKind::Bjca, "BJCA-DEVICE-SERIAL-0001-XYZ-LONG", 1'700'000'000, "13579");
  EXPECT_EQ(record[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 1), 26), "BJCA-DEVICE-SERIAL-0001-XY");
  EXPECT_EQ(record[27], 0);
  EXPECT_EQ(record[28], 0x00);  // 1'700'000'000 = 0x6553F100, little-endian
  EXPECT_EQ(record[29], 0xF1);
  EXPECT_EQ(record[31], 0x65);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 32), "13579");

  const std::vector<uint8_t> gzip = GzipCompress(record);
  struct Case {
    int random_value;
    uint8_t salt;
  };
  // The pairs fit salt = '0' + value % 200, with '<' moved to '>'. For example, 212 % 200 = 12
  // gives '0' + 12 = '<', which becomes '>', and 1234567 % 200 = 167 gives '0' + 167.
  const Case cases[] = {{0, '0'}, {12, '>'} /* '<' is never a salt */, {199, 247}, {212, '>'}, {1234567, '0' + 167}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.random_value);
    const std::string text = ScramblePinRecord(record, c.random_value);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const std::vector<uint8_t> bytes = unbase64(text);
    // The decoded text is one salt byte, the gzip length as a 16-bit little-endian number, then
    // the gzip stream. The check is ASSERT_GE because of the decoder's padding zeros.
    ASSERT_GE(bytes.size(), 3 + gzip.size());
    EXPECT_EQ(bytes[0], c.salt);
    EXPECT_EQ(bytes[1] | bytes[2] << 8, int(gzip.size()));
    // Whole blocks are transformed, the tail of the stream (m mod 8 bytes) is kept as is.
    const size_t whole = gzip.size() - gzip.size() % 8;
    // Without a tail the second memcmp would compare zero bytes and prove nothing.
    ASSERT_NE(gzip.size() % 8, 0u) << "the fixture should have a tail";
    EXPECT_NE(std::memcmp(bytes.data() + 3, gzip.data(), whole), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 3 + whole, gzip.data() + whole, gzip.size() - whole), 0);
    const auto back = UnscramblePinRecord(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, record);
  }
}

TEST(PinRecordScrambling, DamagedTextIsRefused) {
  // Each refused input breaks one thing: empty text, too short, not base64, a length field off by
  // one, one changed character, or a cut-off end.
  const std::string good = ScramblePinRecord(make_pin_record(MiddlewareKind::Bjca, "S", 1, "1111"), 5);
  std::string wrong_length = good;
  {
    std::vector<uint8_t> bytes = unbase64(good);
    bytes[1] ^= 1;
    // EVP_EncodeBlock writes four characters per three bytes plus a terminating NUL, so the buffer
    // is sized for that and then cut to the returned length.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size())));
    wrong_length = text;
  }
  std::string flipped = good;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  for (const std::string& text : {std::string(), std::string("QUJD"), std::string("!!!!!!!!!!!!"), wrong_length,
                                  flipped, good.substr(0, good.size() - 4)}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(UnscramblePinRecord(text).has_value());
  }
}

// The clock lambda captures this, so a test moves time by assigning clock. The random source is
// fixed at 42. The kind starts as Bjca because PinCacheStore with kind None stores nothing and
// returns 0.
struct CacheRig {
  testkit::ScopedMachine machine;
  time_t clock = 1'800'000'000;
  MiddlewareDiscovery discovery{DiscoveryEnvironment{[this] { return clock; }, "C:\\Windows\\system32"}};
  PinCache cache{discovery, [] { return 42; }};
  CacheRig() { discovery.state().kind = MiddlewareKind::Bjca; }

  std::optional<std::string> load(const std::string& serial) {
    std::string pin;
    if (!cache.PinCacheLoad(pin, serial)) return std::nullopt;
    return pin;
  }
  std::optional<std::string> stored_text() {
    return platform::Registry::open_default().read_string(platform::Hive::ClassesRoot, kPinCacheKey, kPinCacheValue);
  }
};

TEST(PinCacheValue, WrittenByOneProcessReadByAnotherWithinItsLifetime) {
  CacheRig rig;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another process with its own library state writes the value.
    MiddlewareDiscovery discovery{DiscoveryEnvironment{[] { return time_t(1'800'000'000); }, ""}};
    discovery.state().kind = MiddlewareKind::Bjca;
    PinCache cache(discovery, [] { return 7; });
    // The exit status carries the store result: 0 only if PinCacheStore returned 1.
    _exit(cache.PinCacheStore("246810", "BJCA-0001") == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  struct Case {
    const char* what;
    time_t clock;
    MiddlewareKind kind;
    const char* serial;
    std::optional<std::string> pin;
  };
  // The lifetime is inclusive at 1800 s. A clock before the stored time, another serial or another
  // middleware kind all refuse the value.
  const Case cases[] = {
      {"at once", 1'800'000'000, MiddlewareKind::Bjca, "BJCA-0001", "246810"},
      {"1800 s later", 1'800'001'800, MiddlewareKind::Bjca, "BJCA-0001", "246810"},
      {"1801 s later", 1'800'001'801, MiddlewareKind::Bjca, "BJCA-0001", std::nullopt},
      {"before it was stored", 1'799'999'999, MiddlewareKind::Bjca, "BJCA-0001", std::nullopt},
      {"another key", 1'800'000'010, MiddlewareKind::Bjca, "BJCA-0002", std::nullopt},
      {"another kind of middleware", 1'800'000'010, MiddlewareKind::HaiTaiFile, "BJCA-0001", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.clock = c.clock;
    rig.discovery.state().kind = c.kind;
    EXPECT_EQ(rig.load(c.serial), c.pin);
  }
  // An ignored value is left in place.
  EXPECT_TRUE(rig.stored_text().has_value());
}

TEST(PinCacheValue, WrittenAtMostOncePer15Seconds) {
  CacheRig rig;
  // After a write, a store within 15 s (inclusive) leaves the value untouched but still returns 1.
  // A store 16 s later replaces it.
  ASSERT_EQ(rig.cache.PinCacheStore("1111", "DEV"), 1);
  const auto first = rig.stored_text();
  rig.clock += 15;
  ASSERT_EQ(rig.cache.PinCacheStore("2222", "DEV"), 1);
  EXPECT_EQ(rig.stored_text(), first);
  EXPECT_EQ(rig.load("DEV"), "1111");
  rig.clock += 1;
  ASSERT_EQ(rig.cache.PinCacheStore("2222", "DEV"), 1);
  EXPECT_EQ(rig.load("DEV"), "2222");

  // A PIN that does not fit the record is not cached; no middleware, nothing stored.
  rig.clock += 16;
  // 32 characters do not fit after byte 32 of the record. The call still returns 1, but the old
  // PIN stays cached.
  EXPECT_EQ(rig.cache.PinCacheStore(std::string(32, '9'), "DEV"), 1);
  EXPECT_EQ(rig.load("DEV"), "2222");
  rig.discovery.state().kind = MiddlewareKind::None;
  EXPECT_EQ(rig.cache.PinCacheStore("3333", "DEV"), 0);
}

}  // namespace
}  // namespace seal::keys
