#pragma once
// Bounds-checked reader of the tag, length, content elements that seals and signed seals are
// written in. Every read checks the remaining input first: no length announced inside the data
// can make the reader step past the end of the input.

#include <cstddef>
#include <cstdint>
#include <span>

namespace seal::records {

inline constexpr std::uint8_t kTagInteger = 0x02;
inline constexpr std::uint8_t kTagOctets = 0x04;
inline constexpr std::uint8_t kTagSequence = 0x30;

class TlvReader {
 public:
  explicit TlvReader(std::span<const std::uint8_t> input) : input_(input) {}

  std::size_t offset() const { return pos_; }
  std::size_t remaining() const { return input_.size() - pos_; }
  // The next byte, or -1 at the end of the input.
  int peek() const { return pos_ < input_.size() ? input_[pos_] : -1; }

  // Throws platform::Error(Format) when the next byte is not `tag`.
  void expect_tag(std::uint8_t tag);
  // Length octets: the short form (0..127) or 0x80..0x84 followed by that many bytes, most
  // significant first (0x80 reads as length 0). Any other first byte fails.
  std::uint64_t read_length();
  // Length octets limited to the short form and 0x81 with one byte.
  std::uint64_t read_short_or_one_byte_length();
  // `count` bytes of content; fails when fewer remain.
  std::span<const std::uint8_t> read_bytes(std::uint64_t count);

  // An integer element: tag 0x02, length 1 to 4, big-endian, read as an unsigned 32-bit value.
  std::uint32_t read_integer();
  // An octet string element: tag 0x04, length, content that must lie inside the input.
  std::span<const std::uint8_t> read_octets();

 private:
  std::span<const std::uint8_t> input_;
  std::size_t pos_ = 0;
};

}  // namespace seal::records
