/*
 * Compresses a byte block into one gzip member and decompresses a chain of members, using zlib in
 * raw-deflate mode, so the gzip header and trailer are written and checked here rather than by
 * zlib. All zlib working memory goes through wiped_alloc/wiped_free, and the staging buffer is a
 * WipedChunk, so clear data is overwritten before it is released. Decompression runs
 * starts_member, skip_member_header and inflate_member in turn for each member. Each helper
 * returns the next offset, and 0 signals failure: a member's data always lies past a 10-byte
 * header, so 0 is never a real offset.
 */
#include "seal/keys/gzip_buffer.h"

#include <openssl/crypto.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <new>

namespace seal::keys {
namespace {

// The size of the stack output buffer and of each input slice handed to inflate.
constexpr std::size_t kChunk = 16384;
constexpr std::uint8_t kMagic1 = 0x1F;
constexpr std::uint8_t kMagic2 = 0x8B;
constexpr std::uint8_t kDeflate = 8;
constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
// The top three flag bits; a header with any of them set is rejected.
constexpr std::uint8_t kReservedFlags = 0xE0;

// zlib's working memory holds the data in clear (the PIN cache's record among them): its blocks
// carry their size in front and are overwritten before they are released.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

// Each block is prefixed with its byte count in a header as wide as max_align_t, so the pointer
// handed to zlib stays aligned for any type, and wiped_free can learn how many bytes to cleanse.
voidpf wiped_alloc(voidpf, uInt items, uInt size) {
  const std::size_t bytes = std::size_t{items} * size;
  auto* block = static_cast<unsigned char*>(::operator new(bytes + kBlockHeader, std::nothrow));
  if (block == nullptr) return Z_NULL;
  std::memcpy(block, &bytes, sizeof bytes);
  return block + kBlockHeader;
}

// Steps back over the header to read the stored size, cleanses only the bytes zlib was given, then
// frees the whole block.
void wiped_free(voidpf, voidpf address) {
  unsigned char* block = static_cast<unsigned char*>(address) - kBlockHeader;
  std::size_t bytes = 0;
  std::memcpy(&bytes, block, sizeof bytes);
  OPENSSL_cleanse(address, bytes);
  ::operator delete(block);
}

// A buffer on the stack that is overwritten when it goes out of scope.
struct WipedChunk {
  std::array<std::uint8_t, kChunk> bytes;
  ~WipedChunk() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Low byte first: 0x12345678 is appended as 78 56 34 12.
void append_le32(GzipBuffer& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

class DeflateStream {
 public:
  DeflateStream() {
    z_.zalloc = wiped_alloc;
    z_.zfree = wiped_free;
    // Negative window bits (-15) select raw deflate with a 32 KiB window and no zlib wrapper. When
    // initialisation fails, ok_ stays false, so deflateEnd is never run on an uninitialised
    // stream.
    ok_ = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~DeflateStream() {
    if (ok_) deflateEnd(&z_);
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  bool ok() const { return ok_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

class InflateStream {
 public:
  InflateStream() {
    z_.zalloc = wiped_alloc;
    z_.zfree = wiped_free;
    ok_ = inflateInit2(&z_, -15) == Z_OK;
  }
  ~InflateStream() {
    if (ok_) inflateEnd(&z_);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool ok() const { return ok_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// Reads a gzip member header at `pos`; returns the offset of the deflate data, or 0 when the
// header is bad or truncated.
std::size_t skip_member_header(std::span<const std::uint8_t> in, std::size_t pos) {
  // The remaining-length comparisons need pos no greater than in.size(). Every caller's pos comes
  // from an offset that was already bounds-checked.
  if (in.size() - pos < 10 || in[pos + 2] != kDeflate || (in[pos + 3] & kReservedFlags)) return 0;
  const std::uint8_t flags = in[pos + 3];
  std::size_t p = pos + 10;
  if (flags & kFlagExtra) {
    if (in.size() - p < 2) return 0;
    // The extra field length is two little-endian bytes: 05 00 skips 5 bytes of extra data.
    const std::size_t length = in[p] | in[p + 1] << 8;
    p += 2;
    if (in.size() - p < length) return 0;
    p += length;
  }
  // The file name and the comment are each zero-terminated; a missing terminator means the header
  // is truncated.
  for (std::uint8_t flag : {kFlagName, kFlagComment}) {
    if (!(flags & flag)) continue;
    while (p < in.size() && in[p] != 0) ++p;
    if (p == in.size()) return 0;
    ++p;
  }
  if (flags & kFlagHeaderCrc) {
    if (in.size() - p < 2) return 0;
    p += 2;
  }
  // The result is always at least pos + 10, so it cannot be confused with the 0 failure value.
  return p;
}

bool starts_member(std::span<const std::uint8_t> in, std::size_t pos) {
  return in.size() - pos >= 2 && in[pos] == kMagic1 && in[pos + 1] == kMagic2;
}

// Inflates one member's deflate data from `pos` into `out`. Returns the offset after the member's
// trailer, or 0 when the data ends early, is corrupt or its CRC-32 does not match.
std::size_t inflate_member(std::span<const std::uint8_t> in, std::size_t pos, GzipBuffer& out) {
  InflateStream stream;
  if (!stream.ok()) return 0;
  z_stream* z = stream.get();
  WipedChunk wiped;
  std::array<std::uint8_t, kChunk>& chunk = wiped.bytes;
  uLong crc = crc32(0, nullptr, 0);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // A new slice is handed over only once zlib has consumed the previous one. pos marks the end
    // of the bytes handed over, not of the bytes consumed.
    if (z->avail_in == 0) {
      if (pos == in.size()) return 0;  // the data ends inside the member
      const std::size_t piece = std::min(kChunk, in.size() - pos);
      z->next_in = const_cast<Bytef*>(in.data() + pos);
      z->avail_in = static_cast<uInt>(piece);
      pos += piece;
    }
    z->next_out = chunk.data();
    z->avail_out = static_cast<uInt>(chunk.size());
    status = inflate(z, Z_NO_FLUSH);
    // Bytes appended before the error stay in out, as the header promises for corrupt data.
    if (status != Z_OK && status != Z_STREAM_END) return 0;
    const std::size_t produced = chunk.size() - z->avail_out;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    // The CRC runs over the inflated output, which is what the gzip trailer stores.
    crc = crc32(crc, chunk.data(), static_cast<uInt>(produced));
  }
  // Input that inflate left unread belongs to the trailer. For example, if the last slice ended at
  // pos 200 with 8 bytes unread, the trailer starts at 192.
  std::size_t trailer = pos - z->avail_in;
  if (in.size() - trailer < 8) return 0;
  const std::uint32_t stored = in[trailer] | in[trailer + 1] << 8 | in[trailer + 2] << 16 |
                               static_cast<std::uint32_t>(in[trailer + 3]) << 24;
  // Only the CRC-32 is compared; the four length bytes after it are stepped over.
  if (stored != static_cast<std::uint32_t>(crc)) return 0;
  return trailer + 8;
}

}  // namespace

GzipBuffer GzipCompress(std::span<const std::uint8_t> input) {
  DeflateStream stream;
  if (!stream.ok()) return {};
  // The 10-byte header: magic, method 8, no flags, and zero time, extra flags and system.
  GzipBuffer out = {kMagic1, kMagic2, kDeflate, 0, 0, 0, 0, 0, 0, 0};
  out.reserve(input.size() / 2 + 64);
  z_stream* z = stream.get();
  WipedChunk wiped;
  std::array<std::uint8_t, kChunk>& chunk = wiped.bytes;
  std::size_t pos = 0;
  int flush = Z_NO_FLUSH;
  for (;;) {
    // Once the last slice is handed over, flush becomes Z_FINISH and no more input is taken. With
    // empty input, the first pass hands over 0 bytes and finishes at once.
    if (z->avail_in == 0 && flush == Z_NO_FLUSH) {
      // zlib takes at most 4 GiB at a time.
      const std::size_t piece = std::min<std::size_t>(input.size() - pos, 1u << 30);
      z->next_in = const_cast<Bytef*>(input.data() + pos);
      z->avail_in = static_cast<uInt>(piece);
      pos += piece;
      if (pos == input.size()) flush = Z_FINISH;
    }
    z->next_out = chunk.data();
    z->avail_out = static_cast<uInt>(chunk.size());
    const int status = deflate(z, flush);
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(chunk.size() - z->avail_out));
    // Under Z_FINISH, Z_BUF_ERROR also ends the loop. Under Z_NO_FLUSH, Z_BUF_ERROR only means no
    // progress was made, and the loop goes round again with fresh output space.
    if (status == Z_STREAM_END || (status == Z_BUF_ERROR && flush == Z_FINISH)) break;
    if (status != Z_OK && status != Z_BUF_ERROR) break;
  }
  // crc32_z takes a size_t length, so the whole input is covered in one call. The cast on the next
  // line stores the length modulo 2^32.
  append_le32(out, static_cast<std::uint32_t>(crc32_z(0, input.data(), input.size())));
  append_le32(out, static_cast<std::uint32_t>(input.size()));
  return out;
}

GzipBuffer GzipDecompress(std::span<const std::uint8_t> gzip) {
  // Input without the gzip magic comes back as an unchanged copy.
  if (!starts_member(gzip, 0)) return GzipBuffer(gzip.begin(), gzip.end());
  GzipBuffer out;
  std::size_t pos = 0;
  // Members are read while the bytes at pos start with the magic; anything else after a member
  // ends the loop and is ignored.
  while (starts_member(gzip, pos)) {
    const std::size_t data = skip_member_header(gzip, pos);
    // A bad header stops decompression but keeps the output already produced.
    if (data == 0) break;
    pos = inflate_member(gzip, data, out);
    if (pos == 0) break;
  }
  return out;
}

}  // namespace seal::keys
