#pragma once
// Writer of the tag, length, content elements of seals and signed seals, with the length forms
// other encoders of the format choose, so that the same record always gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace seal::records {

// Number of length octets: 1 (short form), 2 (0x81 nn), 3 (0x82 nn nn), 4 (0x83 ...), 5 (0x84 ...).
std::size_t length_octets_for(std::size_t length);
// The form sequences and wrappers take from a precomputed bound rather than their actual length:
// short below 128, 0x81 below 256, 0x82 otherwise.
std::size_t length_octets_for_bound(std::size_t bound);

class TlvWriter {
 public:
  explicit TlvWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Tag and length in at least `min_octets` length octets; a length the minimum form cannot
  // hold takes the shortest form that can, so the output is always well formed.
  void header(std::uint8_t tag, std::size_t length, std::size_t min_octets = 1);
  // 02 01 and the low byte of value.
  void short_integer(std::int32_t value);
  // 02, then the unsigned big-endian bytes of value without leading zero bytes (at least one).
  void integer(std::uint32_t value);
  // 04, the length in its shortest form, the bytes.
  void octets(std::span<const std::uint8_t> bytes);
  // A text field: its bytes up to the terminator (at most `width`); an empty text as 04 01 00.
  void text(const char* field, std::size_t width);
  void raw(std::span<const std::uint8_t> bytes);

 private:
  std::vector<std::uint8_t>& out_;
};

std::size_t text_length(const char* field, std::size_t width);

}  // namespace seal::records
