/*
 * Appends tag, length, content elements to a vector that the caller owns and must keep alive while
 * the writer is used. header picks the length form: the shortest one that holds the length,
 * widened to any requested minimum. octets and text go through header and raw, while the two
 * integer writers emit their tag and length bytes themselves.
 */
#include "seal/records/tlv_writer.h"

#include <algorithm>
#include <cstring>

namespace seal::records {

// The thresholds follow the length forms: 100 needs 1 (64), 200 needs 2 (81 C8), 0x1234 needs 3
// (82 12 34).
std::size_t length_octets_for(std::size_t length) {
  if (length < 0x80) return 1;
  if (length < 0x100) return 2;
  if (length < 0x10000) return 3;
  if (length < 0x1000000) return 4;
  return 5;
}

// Stops at 3 even for larger bounds. header still widens the form if the actual length needs more
// octets.
std::size_t length_octets_for_bound(std::size_t bound) {
  if (bound < 0x80) return 1;
  if (bound < 0x100) return 2;
  return 3;
}

// Example: length 5 with min_octets 3 gives the tag, then 82 00 05; the first length octet carries
// the count of octets that follow, with the high bit set.
void TlvWriter::header(std::uint8_t tag, std::size_t length, std::size_t min_octets) {
  const std::size_t octets = std::max(min_octets, length_octets_for(length));
  out_.push_back(tag);
  if (octets == 1) {
    out_.push_back(static_cast<std::uint8_t>(length));
    return;
  }
  const std::size_t count = octets - 1;
  out_.push_back(static_cast<std::uint8_t>(0x80 | count));
  // Counts i down from count-1 to 0, so the length goes out big-endian.
  for (std::size_t i = count; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

void TlvWriter::short_integer(std::int32_t value) {
  out_.insert(out_.end(), {0x02, 0x01, static_cast<std::uint8_t>(value & 0xFF)});
}

// Example: 0x1234 stops the count at 2 and gives 02 02 12 34; zero keeps count 1 and gives 02 01
// 00.
void TlvWriter::integer(std::uint32_t value) {
  std::size_t count = 1;
  while (count < 4 && (value >> (8 * count)) != 0) ++count;
  out_.push_back(0x02);
  out_.push_back(static_cast<std::uint8_t>(count));
  for (std::size_t i = count; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void TlvWriter::octets(std::span<const std::uint8_t> bytes) {
  header(0x04, bytes.size());
  raw(bytes);
}

void TlvWriter::text(const char* field, std::size_t width) {
  const std::size_t length = text_length(field, width);
  // Covers a first byte that is the terminator, and also a width of zero.
  if (length == 0) {
    out_.insert(out_.end(), {0x04, 0x01, 0x00});
    return;
  }
  octets({reinterpret_cast<const std::uint8_t*>(field), length});
}

void TlvWriter::raw(std::span<const std::uint8_t> bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

// strnlen never reads past width, so a field that fills its whole width without a terminator is
// cut at width bytes.
std::size_t text_length(const char* field, std::size_t width) { return strnlen(field, width); }

}  // namespace seal::records
