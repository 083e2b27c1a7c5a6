#pragma once
// GzipBuffer: gzip (RFC 1952) compression and decompression of byte blocks held in memory, on
// zlib. Used by the PIN cache.
//
// GzipCompress writes one member: 1F 8B 08 00, modification time 0, extra flags 0, operating
// system 0, raw deflate data (zlib's default level, method 8, 32 KiB window, memory level 8,
// default strategy), then the CRC-32 and the input length modulo 2^32, little-endian.
//
// GzipDecompress reads what other gzip writers produce: data without the gzip magic is passed
// through unchanged; otherwise method 8 is required and no reserved flag bits; an extra field,
// a stored file name, a comment and a header CRC are skipped when their flags say so; members
// follow one another. Corrupt data (a bad header, an inflate error, a CRC-32 that does not match
// at the end of a member) ends decompression early: the result holds the bytes produced before
// the error, and is empty when nothing could be decompressed.

#include <cstdint>
#include <span>
#include <vector>

namespace seal::keys {

// The block a gzip operation hands to its caller.
using GzipBuffer = std::vector<std::uint8_t>;

GzipBuffer GzipCompress(std::span<const std::uint8_t> input);
GzipBuffer GzipDecompress(std::span<const std::uint8_t> gzip);

}  // namespace seal::keys
