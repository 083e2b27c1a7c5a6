/*
 * Copies results out across the C boundary under four rules. One rule lets a call with a null
 * buffer ask for the size, one cuts a text to the caller's stated length, and two copy text or
 * bytes into a room of fixed size that the caller does not pass in. Each rule writes only within
 * the room it is told.
 */
#include "seal/api/c_boundary.h"

#include <algorithm>
#include <cstring>

namespace seal::api {

std::int32_t copy_out_sized(std::span<const std::uint8_t> bytes, unsigned char* out, std::int32_t* length) {
  if (length == nullptr) return CSS_ERR_GENERAL;
  const auto size = static_cast<std::int32_t>(bytes.size());
  // A short buffer gets nothing written but still learns the needed size, so the caller can retry;
  // for example, 16 bytes against a capacity of 10 sets *length to 16 and returns -3.
  if (out != nullptr && *length < size) {
    *length = size;
    return CSS_ERR_NO_MEMORY;
  }
  if (out != nullptr && size > 0) std::memcpy(out, bytes.data(), bytes.size());
  *length = size;
  return CSS_OK;
}

std::int32_t copy_out_cut_text(std::string_view text, char* out, std::int32_t* length) {
  if (out == nullptr || length == nullptr) return CSS_ERR_GENERAL;
  const auto with_terminator = static_cast<std::int32_t>(text.size() + 1);
  // *length is only ever lowered. For the text "abcdef" (7 with terminator), a capacity of 10
  // becomes 7 and copies the text plus terminator, while a capacity of 3 stays 3 and copies "abc"
  // with no terminator.
  if (with_terminator < *length) *length = with_terminator;
  if (*length <= 0) return CSS_OK;
  const auto copied = static_cast<std::size_t>(*length);
  std::memcpy(out, text.data(), std::min(copied, text.size()));
  if (copied > text.size()) out[text.size()] = '\0';
  return CSS_OK;
}

void copy_out_text(std::string_view text, char* out, std::size_t room) {
  if (out == nullptr || room == 0) return;
  // One byte of room is kept for the terminator, so a room of 31 takes at most 30 text bytes.
  const std::size_t length = std::min(text.size(), room - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

std::int32_t copy_out_bytes(std::span<const std::uint8_t> bytes, unsigned char* out, std::size_t room) {
  if (bytes.size() > room) return CSS_ERR_NO_MEMORY;
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return static_cast<std::int32_t>(bytes.size());
}

}  // namespace seal::api
