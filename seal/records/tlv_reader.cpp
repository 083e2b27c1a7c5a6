/*
 * Implements TlvReader's reads; each checks the bytes left before advancing pos_ and reports a
 * fault by throwing a Format error that carries the offset where it was found.
 */
#include "seal/records/tlv_reader.h"

#include <string>

#include "platform/base/error.h"

namespace seal::records {
namespace {

[[noreturn]] void fail(const std::string& what, std::size_t at) {
  throw platform::Error(platform::ErrorKind::Format, what + " at offset " + std::to_string(at));
}

}  // namespace

void TlvReader::expect_tag(std::uint8_t tag) {
  // peek gives -1 at the end, which matches no tag, so an empty input fails here.
  if (peek() != tag) fail("expected tag " + std::to_string(tag), pos_);
  ++pos_;
}

std::uint64_t TlvReader::read_length() {
  if (pos_ >= input_.size()) fail("missing length", pos_);
  const std::uint8_t first = input_[pos_++];
  if (first < 0x80) return first;
  // First bytes 0x81 to 0x84 name 1 to 4 length bytes, so the value fits in 32 bits; 0x80 reads
  // none and gives 0.
  if (first > 0x84) fail("unsupported length form", pos_ - 1);
  std::uint64_t length = 0;
  for (auto byte : read_bytes(first & 0x7F)) length = (length << 8) | byte;
  return length;
}

std::uint64_t TlvReader::read_short_or_one_byte_length() {
  if (pos_ >= input_.size()) fail("missing length", pos_);
  const std::uint8_t first = input_[pos_];
  // Checks the byte without consuming it, then read_length does the reading.
  if (first >= 0x80 && first != 0x81) fail("unsupported length form", pos_);
  return read_length();
}

std::span<const std::uint8_t> TlvReader::read_bytes(std::uint64_t count) {
  // Compared in 64 bits before the cast, so a huge announced length fails instead of wrapping.
  if (count > remaining()) fail("element runs past the end of the input", pos_);
  auto bytes = input_.subspan(pos_, static_cast<std::size_t>(count));
  pos_ += static_cast<std::size_t>(count);
  return bytes;
}

std::uint32_t TlvReader::read_integer() {
  expect_tag(kTagInteger);
  const auto length = read_length();
  if (length < 1 || length > 4) fail("integer of unsupported width", pos_);
  std::uint32_t value = 0;
  for (auto byte : read_bytes(length)) value = (value << 8) | byte;
  return value;
}

std::span<const std::uint8_t> TlvReader::read_octets() {
  expect_tag(kTagOctets);
  return read_bytes(read_length());
}

}  // namespace seal::records
