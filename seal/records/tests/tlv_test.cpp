/*
 * Checks TlvWriter's choice of length form, its integer and text encodings and
 * length_octets_for_bound, and TlvReader's accepted length forms and its refusal of elements that
 * run past the input.
 */
#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "testkit/seals/record_builders.h"
#include "seal/records/tlv_reader.h"
#include "seal/records/tlv_writer.h"

namespace seal::records {
namespace {

using testing::from_hex;
using testing::to_hex;

TEST(TlvWriter, HeaderTakesTheRequestedFormOrTheShortestThatHoldsTheLength) {
  struct Case {
    std::size_t length;
    std::size_t min_octets;
    std::string_view expected;
  };
  // min_octets counts all length octets: 2 asks for the 0x81 form and 3 for 0x82, but 300 with 2
  // still takes 0x82 because one length byte cannot hold it.
  const Case cases[] = {
      {0, 1, "30 00"},           {127, 1, "30 7F"},          {128, 1, "30 81 80"},
      {255, 1, "30 81 FF"},      {256, 1, "30 82 01 00"},    {65535, 1, "30 82 FF FF"},
      {65536, 1, "30 83 01 00 00"}, {5, 2, "30 81 05"},      {5, 3, "30 82 00 05"},
      {300, 2, "30 82 01 2C"},   {16777216, 1, "30 84 01 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<std::uint8_t> out;
    TlvWriter(out).header(0x30, c.length, c.min_octets);
    EXPECT_EQ(to_hex(out), to_hex(from_hex(c.expected)));
  }
}

TEST(TlvWriter, BoundChoosesShortThen81Then82) {
  // Bounds up to 127 give one octet, 128 to 255 two, and 256 and above three in every case shown.
  EXPECT_EQ(length_octets_for_bound(0), 1u);
  EXPECT_EQ(length_octets_for_bound(127), 1u);
  EXPECT_EQ(length_octets_for_bound(128), 2u);
  EXPECT_EQ(length_octets_for_bound(255), 2u);
  EXPECT_EQ(length_octets_for_bound(256), 3u);
  EXPECT_EQ(length_octets_for_bound(70000), 3u);
}

TEST(TlvWriter, IntegersAreUnsignedBigEndianWithoutLeadingZeros) {
  struct Case {
    std::uint32_t value;
    std::string_view expected;
  };
  // No leading zero is added when the top bit is set, so 200 is 02 01 C8 rather than a two-byte
  // form.
  const Case cases[] = {
      {0, "02 01 00"},       {200, "02 01 C8"},          {255, "02 01 FF"},
      {256, "02 02 01 00"},  {65535, "02 02 FF FF"},     {65536, "02 03 01 00 00"},
      {16777216, "02 04 01 00 00 00"}, {0xFFFFFFFF, "02 04 FF FF FF FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::uint8_t> out;
    TlvWriter(out).integer(c.value);
    EXPECT_EQ(to_hex(out), to_hex(from_hex(c.expected)));
  }
  std::vector<std::uint8_t> out;
  // short_integer keeps only the low byte: 0x1234 becomes 34.
  TlvWriter(out).short_integer(0x1234);
  EXPECT_EQ(to_hex(out), "02 01 34");
}

TEST(TlvWriter, TextsStopAtTheTerminatorAndEmptyTextIsOneZeroByte) {
  char field[8] = {'a', 'b', 0, 'x', 0, 0, 0, 0};
  char full[4] = {'w', 'x', 'y', 'z'};  // no terminator inside the field
  char empty[4] = {};
  std::vector<std::uint8_t> out;
  TlvWriter w(out);
  w.text(field, sizeof field);
  w.text(full, sizeof full);
  w.text(empty, sizeof empty);
  // ab stops at its terminator, wxyz fills its field and is written whole, and the empty field
  // gives one zero byte.
  EXPECT_EQ(to_hex(out), "04 02 61 62 04 04 77 78 79 7A 04 01 00");
}

TEST(TlvReader, ReadsEveryLengthFormAndRefusesOthers) {
  struct Case {
    std::string_view bytes;
    bool ok;
    std::uint64_t length;
  };
  // 0x80 is followed by no length bytes, so it reads as 0; 84 00 00 01 00 shows that non-minimal
  // lengths are accepted; 85, FF, a cut 82 and empty input throw.
  const Case cases[] = {
      {"7F", true, 127},          {"80", true, 0},           {"81 80", true, 128},
      {"82 01 00", true, 256},    {"83 01 00 00", true, 65536}, {"84 00 00 01 00", true, 256},
      {"85 00 00 00 00 01", false, 0}, {"FF", false, 0},     {"82 01", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto bytes = from_hex(c.bytes);
    TlvReader r(bytes);
    if (c.ok) {
      EXPECT_EQ(r.read_length(), c.length);
    } else {
      EXPECT_THROW(r.read_length(), platform::Error);
    }
  }
}

TEST(TlvReader, ElementsMustLieInsideTheInput) {
  // A length of 5 with 3 bytes left, an integer 5 bytes wide, and a length near 2^32 with one byte
  // left all throw.
  const auto bytes = from_hex("04 05 01 02 03");
  TlvReader r(bytes);
  EXPECT_THROW(r.read_octets(), platform::Error);
  const auto wide = from_hex("02 05 01 02 03 04 05");
  TlvReader r2(wide);
  EXPECT_THROW(r2.read_integer(), platform::Error);
  const auto huge = from_hex("04 84 FF FF FF FF 00");
  TlvReader r3(huge);
  EXPECT_THROW(r3.read_octets(), platform::Error);
}

}  // namespace
}  // namespace seal::records
