/*
 * Tests GzipCompress and GzipDecompress against zlib itself. random_bytes gives seeded inputs,
 * member hand-builds gzip members from a chosen header plus zlib's raw deflate output and trailer,
 * and zlib_gunzip decodes with zlib's gzip mode as an independent reference. The tests check the
 * compressor's exact header and trailer bytes and its round trip, then feed the decompressor
 * optional header fields, concatenated members, corrupted members, non-gzip bytes and truncated
 * streams.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "seal/keys/gzip_buffer.h"

namespace seal::keys {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

Bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  // Half random, half repeated text, so deflate has something to find.
  for (std::size_t i = 0; i < size; ++i) out[i] = i % 2 ? static_cast<std::uint8_t>(rng()) : "seal"[i % 4];
  return out;
}

// Raw deflate data from zlib directly, for hand-built gzip members.
Bytes raw_deflate(const Bytes& input) {
  z_stream z{};
  // Window bits -15 give raw deflate with no zlib or gzip wrapper, so member can supply its own
  // header and trailer.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound sizes the buffer so one Z_FINISH call can finish the stream, which the next
  // expectation relies on.
  Bytes out(deflateBound(&z, input.size()));
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void append_le32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes member(const Bytes& header, const Bytes& input) {
  Bytes out = header;
  const Bytes data = raw_deflate(input);
  out.insert(out.end(), data.begin(), data.end());
  // The gzip trailer is the CRC-32 of the uncompressed input, then its length modulo 2^32, both
  // little-endian.
  append_le32(out, static_cast<std::uint32_t>(crc32(0, input.data(), static_cast<uInt>(input.size()))));
  append_le32(out, static_cast<std::uint32_t>(input.size()));
  return out;
}

// zlib's own gzip reader (window bits 31), independent of GzipDecompress.
Bytes zlib_gunzip(const Bytes& gzip) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
  // A single 1 MiB output buffer holds the largest input these tests decode (200000 bytes), so one
  // inflate call must reach Z_STREAM_END.
  Bytes out(1 << 20);
  z.next_in = const_cast<Bytef*>(gzip.data());
  z.avail_in = static_cast<uInt>(gzip.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(GzipCompress, EmptyInputGivesHeaderEmptyStreamAndZeroTrailer) {
  // Ten header bytes with no flags, time or OS set, then 0x03 0x00 (an empty final block), then a
  // zero CRC-32 and a zero length.
  const Bytes expected = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(GzipCompress({}), expected);
}

TEST(GzipCompress, WritesTheFixedHeaderAndTrailerAndReadsBackWithZlib) {
  for (std::size_t size : {1u, 5u, 16383u, 16384u, 16385u, 200000u}) {
    SCOPED_TRACE(size);
    const Bytes input = random_bytes(size, static_cast<unsigned>(size));
    const Bytes gzip = GzipCompress(input);
    ASSERT_GE(gzip.size(), 18u);
    EXPECT_EQ(Bytes(gzip.begin(), gzip.begin() + 10), (Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0}));
    Bytes trailer;
    append_le32(trailer, static_cast<std::uint32_t>(crc32(0, input.data(), static_cast<uInt>(input.size()))));
    append_le32(trailer, static_cast<std::uint32_t>(size));
    EXPECT_EQ(Bytes(gzip.end() - 8, gzip.end()), trailer);
    EXPECT_EQ(zlib_gunzip(gzip), input);
    EXPECT_EQ(GzipDecompress(gzip), input);
  }
}

TEST(GzipDecompress, ReadsOtherWritersAndStopsAtTheFirstError) {
  const Bytes hello = bytes_of("hello, seal");
  const Bytes world = bytes_of("second member");
  const Bytes plain_header = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
  // Flag 0x08 adds a NUL-terminated file name and 0x10 a NUL-terminated comment; the view's
  // explicit length 19 keeps both NULs.
  Bytes named_header = {0x1F, 0x8B, 8, 0x08 | 0x10, 0, 0, 0, 0, 0, 3};
  for (char c : std::string_view("seal.bin\0a comment\0", 19)) named_header.push_back(static_cast<std::uint8_t>(c));
  // Flag 0x04 adds an extra field (length 3, little-endian, then "xyz") and 0x02 a two-byte header
  // CRC, which the expected result shows is passed over.
  const Bytes extra_header = {0x1F, 0x8B, 8, 0x04 | 0x02, 0, 0, 0, 0, 0, 3, 3, 0, 'x', 'y', 'z', 0xAB, 0xCD};

  Bytes two_members = member(plain_header, hello);
  const Bytes second = member(plain_header, world);
  two_members.insert(two_members.end(), second.begin(), second.end());

  Bytes bad_crc = member(plain_header, hello);
  // size - 8 is the first CRC byte of the trailer; the expected result keeps the first member's
  // bytes and drops the second member.
  bad_crc[bad_crc.size() - 8] ^= 0xFF;
  bad_crc.insert(bad_crc.end(), second.begin(), second.end());

  Bytes bad_method = member(plain_header, hello);
  bad_method[2] = 7;
  Bytes reserved_flag = member(plain_header, hello);
  reserved_flag[3] = 0x20;
  Bytes corrupt_data = member(plain_header, hello);
  // Byte 10 is the first deflate byte after the plain header; 0xFF sets the final bit and block
  // type 3.
  corrupt_data[10] = 0xFF;  // a reserved block type

  struct Case {
    std::string name;
    Bytes gzip;
    Bytes expected;
  };
  Bytes both = hello;
  both.insert(both.end(), world.begin(), world.end());
  const Case cases[] = {
      {"name and comment", member(named_header, hello), hello},
      {"extra field and header crc", member(extra_header, hello), hello},
      {"two members", two_members, both},
      {"crc altered: bytes before the check, nothing after", bad_crc, hello},
      {"method other than deflate", bad_method, {}},
      {"reserved flag", reserved_flag, {}},
      {"corrupt deflate data", corrupt_data, {}},
      {"not gzip: passed through", bytes_of("plain bytes"), bytes_of("plain bytes")},
      {"empty input", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GzipDecompress(c.gzip), c.expected);
  }
}

TEST(GzipDecompress, EveryTruncationGivesAPrefixOfTheInput) {
  const Bytes input = random_bytes(40000, 7);
  const Bytes gzip = GzipCompress(input);
  // Every cut within the first 64 bytes is tried, then every 97th after that.
  for (std::size_t n = 2; n < gzip.size(); n += (n < 64 ? 1 : 97)) {
    SCOPED_TRACE(n);
    const Bytes out = GzipDecompress({gzip.data(), n});
    ASSERT_LE(out.size(), input.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin()));
  }
}

}  // namespace
}  // namespace seal::keys
