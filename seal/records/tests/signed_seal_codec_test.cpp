/*
 * Tests encode_signed_seal and parse_signed_seal on a sequence of a version, the encoded seal
 * inside an octet string, the signing time, the signer certificate and a signature the encoder can
 * leave out. It covers exact bytes, the length form when the extra block lies outside the bound,
 * round trips at the largest sizes, which format code each fault returns, and how a damaged inner
 * seal or a truncation is handled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "seal/records/seal_codec.h"
#include "testkit/seals/record_builders.h"

namespace seal::records {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Builds a version 2 signed seal around the test kit's small seal, with a 19-character signing
// time and a two-byte certificate and signature.
std::unique_ptr<SignedSeal> small_signed_seal() {
  auto signed_seal = blank_signed_seal();
  signed_seal->version = 2;
  signed_seal->seal = *small_seal();
  set_text(signed_seal->signing_time, "2024-06-01 12:00:00");
  signed_seal->signer_certificate_length = set_bytes(signed_seal->signer_certificate, {0xC1, 0xC2});
  signed_seal->signature_length = set_bytes(signed_seal->signature, {0x51, 0x52});
  return signed_seal;
}

// The 119-byte small seal with its issuer signature as one spaced hex string, carried unchanged
// inside 04 77.
const std::string kSmallSealHex = to_hex(from_hex(std::string(kSmallSealHead) + " " + std::string(kSmallSealFields) +
                                                  " " + std::string(kSmallSealPicture) + " " +
                                                  std::string(kSmallSealTail) + " " +
                                                  std::string(kSmallSealIssuerSignature)));

TEST(SignedSealEncoding, GivesTheFormatsExactBytes) {
  const auto signed_seal = small_signed_seal();
  // The signing time as an octet string of 0x13 = 19 bytes, the text without its terminator.
  const std::string time = "04 13 32 30 32 34 2D 30 36 2D 30 31 20 31 32 3A 30 30 3A 30 30";
  // Bound 164 -> the 0x81 form; content 153 bytes; the seal (119 bytes) in a short-form wrapper.
  EXPECT_EQ(to_hex(encode_signed_seal(*signed_seal, true)),
            "30 81 99 02 01 02 04 77 " + kSmallSealHex + " " + to_hex(from_hex(time)) + " 04 02 C1 C2 04 02 51 52");
  // Without the signature the bound is 156, still the 0x81 form.
  EXPECT_EQ(to_hex(encode_signed_seal(*signed_seal, false)),
            "30 81 95 02 01 02 04 77 " + kSmallSealHex + " " + to_hex(from_hex(time)) + " 04 02 C1 C2");
}

TEST(SignedSealEncoding, ExtraBlockOutsideTheBoundStillGetsAWellFormedLength) {
  // The outer bound leaves the extra block out: 1000 extra bytes with a bound below 256.
  auto signed_seal = small_signed_seal();
  signed_seal->seal.extra_block_length = set_bytes(signed_seal->seal.extra_block, Bytes(1000, 0xEB));
  const Bytes encoding = encode_signed_seal(*signed_seal, true);
  // The content reaches 0x486 = 1158 bytes, so the header takes the 0x82 form despite the lower
  // bound.
  EXPECT_EQ(to_hex({encoding.begin(), encoding.begin() + 4}), "30 82 04 86");
  auto parsed = blank_signed_seal();
  EXPECT_EQ(parse_signed_seal(encoding, *parsed), static_cast<std::int32_t>(encoding.size()));
  EXPECT_EQ(parsed->seal.extra_block_length, 1000);
}

TEST(SignedSealParsing, RoundTripsAndCutsToFields) {
  auto signed_seal = small_signed_seal();
  signed_seal->seal.version = 3;
  signed_seal->signer_certificate_length = set_bytes(signed_seal->signer_certificate, Bytes(8192, 0xCE));
  signed_seal->signature_length = set_bytes(signed_seal->signature, Bytes(8192, 0x5E));
  const Bytes encoding = encode_signed_seal(*signed_seal, true);
  auto parsed = blank_signed_seal();
  ASSERT_EQ(parse_signed_seal(encoding, *parsed), static_cast<std::int32_t>(encoding.size()));
  EXPECT_EQ(encode_signed_seal(*parsed, true), encoding);
  // The signed seal's version 2 and the inner seal's version 3 are kept apart.
  EXPECT_EQ(parsed->version, 2);
  EXPECT_STREQ(parsed->signing_time, "2024-06-01 12:00:00");
  EXPECT_EQ(parsed->seal.version, 3);
}

TEST(SignedSealParsing, AnswersMinus41ForTheWrongStartAndMinus34ForLaterFaults) {
  const Bytes good = encode_signed_seal(*small_signed_seal(), true);
  struct Case {
    std::string name;
    std::function<void(Bytes&)> change;
    std::int32_t expected;
  };
  // Offsets: 0 to 2 are 30 81 99, 3 to 5 the version, 6 and 7 the seal wrapper's tag and length.
  // The wrapper case cuts the input to 100 bytes and sets the outer length to 97, so only the
  // wrapper's claim of 127 is too long; the missing signature case drops 04 02 51 52 and lowers
  // the outer length to match.
  const Case cases[] = {
      {"empty input", [](Bytes& b) { b.clear(); }, CSS_ERR_SIGNED_SEAL_FORMAT},
      {"not a sequence", [](Bytes& b) { b[0] = 0x04; }, CSS_ERR_SIGNED_SEAL_FORMAT},
      {"length form 0x85", [](Bytes& b) { b[1] = 0x85; }, CSS_ERR_SEAL_FORMAT},
      {"outer element longer than input", [](Bytes& b) { b[2] = 0xFF; }, CSS_ERR_SIGNED_SEAL_FORMAT},
      {"version not an integer", [](Bytes& b) { b[3] = 0x04; }, CSS_ERR_SIGNED_SEAL_FORMAT},
      {"version of zero bytes", [](Bytes& b) { b[4] = 0x00; }, CSS_ERR_SIGNED_SEAL_FORMAT},
      {"seal not an octet string", [](Bytes& b) { b[6] = 0x30; }, CSS_ERR_SEAL_FORMAT},
      {"seal wrapper longer than input", [](Bytes& b) { b[7] = 0x7F; b.resize(100); b[2] = 97; },
       CSS_ERR_SEAL_FORMAT},
      {"signature element missing", [](Bytes& b) { b.resize(b.size() - 4); b[2] -= 4; }, CSS_ERR_SEAL_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.change(bytes);
    auto parsed = blank_signed_seal();
    EXPECT_EQ(parse_signed_seal(bytes, *parsed), c.expected);
  }
}

TEST(SignedSealParsing, DamagedInnerSealStillParsesWhenTheRestFollows) {
  Bytes bytes = encode_signed_seal(*small_signed_seal(), true);
  // Eight header bytes precede the inner seal, so 27 is the inner picture sequence tag at its own
  // offset 19.
  bytes[8 + 19] = 0x04;  // the inner seal's picture sequence tag
  auto parsed = blank_signed_seal();
  // The inner seal fails at its picture sequence, yet the outer parse goes on past the wrapper and
  // reads the rest.
  EXPECT_EQ(parse_signed_seal(bytes, *parsed), static_cast<std::int32_t>(bytes.size()));
  EXPECT_STREQ(parsed->seal.seal_id, "S1");  // read before the damage
  EXPECT_EQ(parsed->seal.picture_length, 0);
  EXPECT_EQ(parsed->signature_length, 2);
}

TEST(SignedSealParsing, EveryPrefixFails) {
  const Bytes good = encode_signed_seal(*small_signed_seal(), true);
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    auto parsed = blank_signed_seal();
    // A prefix may fail with either format code, so only a negative result is required.
    EXPECT_LT(parse_signed_seal(prefix, *parsed), 0);
  }
}

}  // namespace
}  // namespace seal::records
