/*
 * Tests encode_seal and parse_seal: exact bytes for several picture kinds and versions, length
 * forms chosen from a size bound or from the real content, refusal of values beyond their fields,
 * byte-exact round trips, cutting of oversized parsed values, and the failure code for malformed
 * or truncated input. Kind 3 records keep their picture text and blocks in library buffers reached
 * through handles, which a later parse clears. HandSeal writes encodings directly with TlvWriter
 * to hold values the record cannot.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/error.h"
#include "seal/records/picture_blocks.h"
#include "seal/records/seal_codec.h"
#include "testkit/seals/record_builders.h"
#include "seal/records/tlv_writer.h"

namespace seal::records {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Appends a space after each part and normalises the result through from_hex and to_hex, so the
// expected bytes can be split into parts at any pair boundary.
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) (out += part) += ' ';
  return to_hex(from_hex(out));
}

// Stores the text in the picture text buffer with its handle in picture_value, and block1 and
// block3 in blocks 0 and 2 with handles in params 0 and 4 and lengths in params 1 and 5; params 2
// and 3 stay as blank_seal left them, so the middle block encodes as 04 00.
std::unique_ptr<SealRecord> kind3_seal(std::string_view text, std::string_view block1, std::string_view block3) {
  auto seal = blank_seal();
  seal->version = 1;
  set_text(seal->seal_id, "K");
  seal->picture_kind = 3;
  seal->picture_flags = 0x10;
  seal->picture_length = set_bytes(seal->picture, text_bytes("AB"));
  // Empties the library's picture buffers before this record's values are stored in them.
  clear_picture_blocks();
  seal->picture_value = store_picture_text(text_bytes(text));
  seal->picture_params[0] = store_picture_block(0, text_bytes(block1));
  seal->picture_params[1] = static_cast<std::int32_t>(block1.size());
  seal->picture_params[4] = store_picture_block(2, text_bytes(block3));
  seal->picture_params[5] = static_cast<std::int32_t>(block3.size());
  return seal;
}

TEST(SealEncoding, GivesTheFormatsExactBytes) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<SealRecord>()> make;
    bool include_issuer_signature;
    std::string expected;
  };
  // In the kind 3 cases the picture sequence holds kind 3, flags 0x10, the text as an octet string
  // (empty text is 04 00, not a zero byte), the picture AB and then the three blocks.
  const Case cases[] = {
      // The bound (140) asks for the 0x81 form although the content is only 116 bytes.
      {"small seal", [] { return small_seal(); }, true,
       join({kSmallSealHead, kSmallSealFields, kSmallSealPicture, kSmallSealTail, kSmallSealIssuerSignature})},
      {"without issuer signature", [] { return small_seal(); }, false,
       join({"30 81 6F", kSmallSealFields, kSmallSealPicture, kSmallSealTail})},
      {"version 3 wraps the picture sequence",
       [] {
         auto seal = small_seal();
         // Version 3 wraps the 42-byte picture sequence in 04 2A, two bytes more, so the content
         // length goes from 0x74 to 0x76.
         seal->version = 3;
         return seal;
       },
       true,
       join({"30 81 76 02 01 03 04 02 53 31 04 01 00 04 01 00 02 01 00 04 2A", kSmallSealPicture,
             kSmallSealTail, kSmallSealIssuerSignature})},
      {"kind 3 writes the text and three blocks", [] { return kind3_seal("T", "xy", "z"); }, true,
       join({"30 36 02 01 01 04 01 4B 04 01 00 04 01 00 02 01 00",
             "30 16 02 01 03 02 01 10 04 01 54 04 02 41 42 04 02 78 79 04 00 04 01 7A",
             "04 00 04 00 04 01 00 04 01 00 04 01 00 04 00"})},
      {"kind 3 without text or blocks", [] { return kind3_seal("", "", ""); }, true,
       join({"30 32 02 01 01 04 01 4B 04 01 00 04 01 00 02 01 00",
             "30 12 02 01 03 02 01 10 04 00 04 02 41 42 04 00 04 00 04 00",
             "04 00 04 00 04 01 00 04 01 00 04 01 00 04 00"})},
      {"field 8 and the parameters take the integer form for other kinds",
       [] {
         auto seal = small_seal();
         seal->picture_kind = 0x105;  // only the low byte is written
         // Here picture_value is written from its low byte, -1 as 02 01 FF, while each parameter
         // takes up to four bytes, -2 as 02 04 FF FF FF FE.
         seal->picture_value = -1;
         seal->picture_params[6] = -2;
         return seal;
       },
       true,
       join({"30 81 74", kSmallSealFields,
             "30 28 02 01 05 02 01 00 02 01 FF 04 02 41 42 02 01 0A 02 01 14 02 02 01 2C 02 03 01 11 70 "
             "02 01 00 02 01 00 02 04 FF FF FF FE",
             kSmallSealTail, kSmallSealIssuerSignature})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto seal = c.make();
    EXPECT_EQ(to_hex(encode_seal(*seal, c.include_issuer_signature)), c.expected);
  }
}

TEST(SealEncoding, OwnerNameOf200BytesTakesLength81C8) {
  auto seal = small_seal();
  seal->owner_name_length = set_bytes(seal->owner_name, Bytes(200, 'n'));
  const std::string hex = to_hex(encode_seal(*seal, true));
  EXPECT_NE(hex.find("04 81 C8 6E 6E"), std::string::npos);
  EXPECT_EQ(hex.substr(0, 11), "30 82 01 39");  // bound 336: the 0x82 form
}

// A bound below 128 whose actual content does not fit the short form: the form grows with the
// content instead of writing a length the short form cannot hold.
TEST(SealEncoding, ContentLargerThanItsBoundTakesTheFormThatHoldsIt) {
  // The 120-character text gives the picture sequence 136 content bytes (30 81 88) and the seal
  // 169 (30 81 A9), both past the 127 that a short form holds.
  auto seal = kind3_seal(std::string(120, 'a'), "", "");
  seal->picture_length = 0;
  const Bytes encoding = encode_seal(*seal, true);
  const std::string hex = to_hex(encoding);
  EXPECT_EQ(hex.substr(0, 8), "30 81 A9");
  EXPECT_NE(hex.find("30 81 88 02 01 03 02 01 10 04 78 61"), std::string::npos);
  auto parsed = blank_seal();
  ASSERT_EQ(parse_seal(encoding, *parsed), static_cast<std::int32_t>(encoding.size()));
  EXPECT_EQ(encode_seal(*parsed, true), encoding);
}

TEST(SealEncoding, RefusesLengthsOutsideTheirFields) {
  // Each breaker pushes one value past what encode_seal accepts: a picture of 16385 bytes, a
  // negative extra block length, a 257-byte owner name, an 8193-byte issuer signature, kind 3 with
  // picture_value 7, block 0 of 1025 bytes, and handle 0 with length 4; the round-trip cases show
  // 16384, 256, 8192 and 1024 pass.
  const std::function<void(SealRecord&)> breakers[] = {
      [](SealRecord& s) { s.picture_length = 16385; },
      [](SealRecord& s) { s.extra_block_length = -1; },
      [](SealRecord& s) { s.owner_name_length = 257; },
      [](SealRecord& s) { s.issuer_signature_length = 8193; },
      [](SealRecord& s) { s.picture_kind = 3; s.picture_value = 7; },
      [](SealRecord& s) { s.picture_kind = 3; s.picture_params[0] = 2; s.picture_params[1] = 1025; },
      [](SealRecord& s) { s.picture_kind = 3; s.picture_params[0] = 0; s.picture_params[1] = 4; },
  };
  for (std::size_t i = 0; i < std::size(breakers); ++i) {
    SCOPED_TRACE(i);
    auto seal = small_seal();
    breakers[i](*seal);
    // encode_seal reports refusals by throwing platform::Error, while parse_seal answers with a
    // code.
    EXPECT_THROW(encode_seal(*seal, true), platform::Error);
  }
}

TEST(SealParsing, RoundTripsByteForByte) {
  // The second to fourth makers fill fields to their largest accepted sizes, and the last leaves
  // the issuer signature empty.
  const std::function<std::unique_ptr<SealRecord>()> makers[] = {
      [] { return small_seal(); },
      [] {
        auto seal = small_seal();
        seal->version = 3;
        seal->picture_length = set_bytes(seal->picture, Bytes(16384, 0xA5));
        seal->extra_block_length = set_bytes(seal->extra_block, Bytes(8192, 0x11));
        seal->owner_name_length = set_bytes(seal->owner_name, Bytes(256, 'o'));
        seal->issuer_signature_length = set_bytes(seal->issuer_signature, Bytes(8192, 0x22));
        set_text(seal->seal_id, std::string(99, 'i'));
        set_text(seal->seal_name, std::string(199, 'n'));
        set_text(seal->extra_text, std::string(15, 'e'));
        set_text(seal->third_date, "2025/12/31 23:59:59");
        return seal;
      },
      [] { return kind3_seal("picture text", std::string(1024, 'b'), "last"); },
      [] { return kind3_seal(std::string(255, 't'), "", ""); },
      [] {
        auto seal = small_seal();
        seal->issuer_signature_length = 0;
        return seal;
      },
  };
  for (std::size_t i = 0; i < std::size(makers); ++i) {
    SCOPED_TRACE(i);
    const auto seal = makers[i]();
    const Bytes encoding = encode_seal(*seal, true);
    auto parsed = blank_seal();
    ASSERT_EQ(parse_seal(encoding, *parsed), static_cast<std::int32_t>(encoding.size()));
    EXPECT_EQ(encode_seal(*parsed, true), encoding);
    EXPECT_EQ(parsed->picture_length, seal->picture_length);
    EXPECT_EQ(parsed->owner_name_length, seal->owner_name_length);
    EXPECT_STREQ(parsed->seal_id, seal->seal_id);
  }
}

TEST(SealParsing, ReportsTheBytesConsumedWithTrailingDataPresent) {
  Bytes encoding = encode_seal(*small_seal(), true);
  const auto size = static_cast<std::int32_t>(encoding.size());
  // The two bytes after the seal are neither read nor counted.
  encoding.insert(encoding.end(), {0xDE, 0xAD});
  auto parsed = blank_seal();
  EXPECT_EQ(parse_seal(encoding, *parsed), size);
}

// Builds a seal encoding field by field, so values wider than the record's fields can be written.
struct HandSeal {
  Bytes id = text_bytes("S1");
  Bytes picture = text_bytes("AB");
  Bytes owner = text_bytes("CN=x");
  Bytes date = text_bytes("2024-01-01 00:00:00");
  Bytes issuer = {1, 2, 3};

  // Writes the fields in the record's order, with kind 1, flags 0 and value 0 in the picture
  // sequence and the same date in all three date fields; the outer header comes last because its
  // length is content.size().
  Bytes encode() const {
    Bytes content;
    TlvWriter w(content);
    w.short_integer(1);
    w.octets(id);
    w.text("", 1);
    w.text("", 1);
    w.short_integer(0);
    Bytes picture_content;
    TlvWriter p(picture_content);
    p.short_integer(1);
    p.short_integer(0);
    p.short_integer(0);
    p.octets(picture);
    for (int i = 0; i < 7; ++i) p.integer(static_cast<std::uint32_t>(i));
    // The picture sequence's content is built in its own buffer first so its length is known when
    // its header is written.
    w.header(0x30, picture_content.size());
    w.raw(picture_content);
    w.octets({});
    w.octets(owner);
    w.octets(date);
    w.octets(date);
    w.octets(date);
    w.octets(issuer);
    Bytes out;
    TlvWriter(out).header(0x30, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
  }
};

TEST(SealParsing, CutsValuesToTheirFields) {
  HandSeal hand;
  // Each value overflows its field: the parse keeps 99 id characters, 16384 picture bytes, 256
  // owner bytes, 23 characters of the date in valid_to and 8192 issuer bytes.
  hand.id = Bytes(100, 'i');
  hand.picture = Bytes(20000, 0x5A);
  hand.owner = Bytes(300, 'o');
  hand.date = text_bytes("2024-01-01 00:00:00 and more text");
  hand.issuer = Bytes(9000, 0x33);
  const Bytes encoding = hand.encode();
  auto parsed = blank_seal();
  ASSERT_EQ(parse_seal(encoding, *parsed), static_cast<std::int32_t>(encoding.size()));
  EXPECT_EQ(std::string(parsed->seal_id), std::string(99, 'i'));
  EXPECT_EQ(parsed->picture_length, 16384);
  EXPECT_EQ(parsed->owner_name_length, 256);
  EXPECT_EQ(std::string(parsed->valid_to), "2024-01-01 00:00:00 and");
  EXPECT_EQ(parsed->issuer_signature_length, 8192);

  const std::string reencoded = to_hex(encode_seal(*parsed, true));
  EXPECT_NE(reencoded.find("04 82 40 00 5A 5A"), std::string::npos);  // 16384 picture bytes
  EXPECT_NE(reencoded.find("04 82 01 00 6F 6F"), std::string::npos);  // all 256 owner bytes
}

TEST(SealParsing, EmptyNameReadsBackEmptyAndIssuerElementIsRequired) {
  auto seal = small_seal();
  seal->issuer_signature_length = 0;
  const Bytes with_empty_signature = encode_seal(*seal, true);
  ASSERT_EQ(to_hex(with_empty_signature).substr(to_hex(with_empty_signature).size() - 5), "04 00");
  auto parsed = blank_seal();
  ASSERT_GT(parse_seal(with_empty_signature, *parsed), 0);
  // An empty text field goes out as the single zero byte 04 01 00 and reads back as an empty
  // string.
  EXPECT_STREQ(parsed->seal_name, "");
  EXPECT_EQ(parsed->issuer_signature_length, 0);

  // Without the issuer signature element parse_seal refuses the bytes, so the element is required
  // even when empty.
  const Bytes without = encode_seal(*seal, false);
  EXPECT_EQ(parse_seal(without, *parsed), CSS_ERR_SEAL_FORMAT);
}

TEST(SealParsing, KeepsKind3ValuesInTheLibraryBuffersUntilTheNextParse) {
  const Bytes kind3 = encode_seal(*kind3_seal("text", "one", "three"), true);
  auto parsed = blank_seal();
  ASSERT_GT(parse_seal(kind3, *parsed), 0);
  // picture_value holds kPictureTextHandle rather than text; the text and the non-empty blocks
  // live in library buffers until another parse replaces them.
  EXPECT_EQ(parsed->picture_value, kPictureTextHandle);
  EXPECT_EQ(parsed->picture_params[1], 3);
  EXPECT_EQ(parsed->picture_params[2], 0);  // the empty second block has no buffer
  EXPECT_EQ(parsed->picture_params[3], 0);
  const auto text = picture_text(parsed->picture_value);
  EXPECT_EQ(std::string(text.begin(), text.end()), "text");

  auto other = blank_seal();
  ASSERT_GT(parse_seal(encode_seal(*small_seal(), true), *other), 0);
  // Parsing a second record, of another kind, leaves the old handle pointing at empty text.
  EXPECT_TRUE(picture_text(parsed->picture_value).empty());
}

TEST(SealParsing, ClearsTheRecordAndPictureBuffersOnceTheHeaderIsRead) {
  const Bytes kind3 = encode_seal(*kind3_seal("text", "one", "three"), true);
  auto parsed = blank_seal();
  ASSERT_GT(parse_seal(kind3, *parsed), 0);
  Bytes too_long = encode_seal(*small_seal(), true);
  // Byte 2 is the one-byte outer length; 0xFF claims 255 content bytes where 116 follow.
  too_long[2] = 0xFF;  // announces more than the input holds
  EXPECT_EQ(parse_seal(too_long, *parsed), CSS_ERR_SEAL_FORMAT);
  // The tag and length were read before the length check failed, so the record and picture buffers
  // were already cleared.
  EXPECT_STREQ(parsed->seal_id, "");
  EXPECT_TRUE(picture_text(kPictureTextHandle).empty());

  ASSERT_GT(parse_seal(kind3, *parsed), 0);
  // The first tag is 0x04 instead of 0x30, so parsing stops before clearing.
  const Bytes not_a_seal = {0x04, 0x01, 0x00};
  EXPECT_EQ(parse_seal(not_a_seal, *parsed), CSS_ERR_SEAL_FORMAT);
  EXPECT_STREQ(parsed->seal_id, "K");  // nothing read, nothing cleared
}

TEST(SealParsing, EveryPrefixOfAValidSealFails) {
  const auto seal = kind3_seal("text", "one", "three");
  seal->version = 3;
  const Bytes encodings[] = {encode_seal(*small_seal(), true), encode_seal(*seal, true)};
  for (const auto& encoding : encodings) {
    for (std::size_t n = 0; n < encoding.size(); ++n) {
      SCOPED_TRACE(n);
      const Bytes prefix(encoding.begin(), encoding.begin() + static_cast<std::ptrdiff_t>(n));
      auto parsed = blank_seal();
      EXPECT_EQ(parse_seal(prefix, *parsed), CSS_ERR_SEAL_FORMAT);
    }
  }
}

// The outer length is rewritten to claim exactly the bytes present, so only the checks of the
// inner elements stand between the parser and the end of the buffer.
TEST(SealParsing, InnerElementsNeverReadPastTheInput) {
  auto seal = small_seal();
  // 300 picture bytes push the content past 255, so the outer header takes the 0x82 form with its
  // length in bytes 2 and 3.
  seal->picture_length = set_bytes(seal->picture, Bytes(300, 0x77));
  const Bytes encoding = encode_seal(*seal, true);
  ASSERT_EQ(encoding[1], 0x82);
  // n starts at 4, the first prefix holding the whole header, whose rewritten length is then 0.
  for (std::size_t n = 4; n < encoding.size(); ++n) {
    SCOPED_TRACE(n);
    Bytes prefix(encoding.begin(), encoding.begin() + static_cast<std::ptrdiff_t>(n));
    prefix[2] = static_cast<std::uint8_t>((n - 4) >> 8);
    prefix[3] = static_cast<std::uint8_t>(n - 4);
    auto parsed = blank_seal();
    EXPECT_EQ(parse_seal(prefix, *parsed), CSS_ERR_SEAL_FORMAT);
  }
}

TEST(SealParsing, RefusesMalformedHeadersAndElements) {
  const Bytes good = encode_seal(*small_seal(), true);
  struct Case {
    std::string name;
    std::function<void(Bytes&)> change;
  };
  // Offsets follow the small seal: 30 81 74 at 0 to 2, the version at 3 to 5, the id's tag and
  // length at 6 and 7, and the picture sequence tag at 19 after three three-byte elements; 0x84 at
  // 7 takes the next four bytes as a length far past the input.
  const Case cases[] = {
      {"wrong first tag", [](Bytes& b) { b[0] = 0x31; }},
      {"length form 0x85", [](Bytes& b) { b[1] = 0x85; }},
      {"outer length beyond input", [](Bytes& b) { b[2] = 0xFF; }},
      {"version not an integer", [](Bytes& b) { b[3] = 0x04; }},
      {"version of five bytes", [](Bytes& b) { b[4] = 0x05; }},
      {"picture sequence tag missing", [](Bytes& b) { b[19] = 0x04; }},
      {"seal id length beyond input", [](Bytes& b) { b[7] = 0x84; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = good;
    c.change(bytes);
    auto parsed = blank_seal();
    EXPECT_EQ(parse_seal(bytes, *parsed), CSS_ERR_SEAL_FORMAT);
  }
}

}  // namespace
}  // namespace seal::records
