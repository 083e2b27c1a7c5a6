/*
 * Holds the kind-3 picture text and the three blocks in one function-local static and hands them
 * out by small integer handles. The store functions zero a buffer, copy what fits and return its
 * handle, and the lookups turn a handle back into a span over that same storage.
 * clear_picture_blocks resets all four buffers at once; a span stays tied to its buffer, so a
 * later store or clear changes what it shows.
 */
#include "seal/records/picture_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/base/error.h"

namespace seal::records {
namespace {

struct PictureBlocks {
  std::array<std::uint8_t, kPictureTextCapacity> text{};
  std::array<std::array<std::uint8_t, kPictureBlockCapacity>, 3> blocks{};
};

PictureBlocks& buffers() {
  static PictureBlocks instance;
  return instance;
}

[[noreturn]] void bad_handle(const std::string& what) {
  throw platform::Error(platform::ErrorKind::Argument, what);
}

}  // namespace

void clear_picture_blocks() { buffers() = PictureBlocks{}; }

std::int32_t store_picture_text(std::span<const std::uint8_t> text) {
  auto& target = buffers().text;
  target.fill(0);
  // Keeps at most 255 bytes so the last byte stays zero; strnlen in picture_text relies on that
  // terminator.
  const std::size_t kept = std::min(text.size(), kPictureTextCapacity - 1);
  std::copy_n(text.begin(), kept, target.begin());
  return kept == 0 ? 0 : kPictureTextHandle;
}

std::int32_t store_picture_block(int index, std::span<const std::uint8_t> bytes) {
  // at() throws std::out_of_range for an index outside 0..2, not platform::Error.
  auto& target = buffers().blocks.at(static_cast<std::size_t>(index));
  target.fill(0);
  const std::size_t kept = std::min(bytes.size(), kPictureBlockCapacity);
  std::copy_n(bytes.begin(), kept, target.begin());
  return kept == 0 ? 0 : kFirstPictureBlockHandle + index;
}

std::span<const std::uint8_t> picture_text(std::int32_t handle) {
  if (handle == 0) return {};
  if (handle != kPictureTextHandle) bad_handle("unknown picture text handle " + std::to_string(handle));
  const auto& text = buffers().text;
  return {text.data(), strnlen(reinterpret_cast<const char*>(text.data()), text.size())};
}

std::span<const std::uint8_t> picture_block(std::int32_t handle, std::int32_t length) {
  if (length < 0 || length > static_cast<std::int32_t>(kPictureBlockCapacity)) {
    bad_handle("picture block length " + std::to_string(length) + " out of range");
  }
  if (handle == 0) {
    if (length != 0) bad_handle("picture block without buffer has length " + std::to_string(length));
    return {};
  }
  const int index = handle - kFirstPictureBlockHandle;
  if (index < 0 || index > 2) bad_handle("unknown picture block handle " + std::to_string(handle));
  // The length is not compared with what was stored: bytes past the stored ones read as the zeros
  // left by fill(0).
  return {buffers().blocks[static_cast<std::size_t>(index)].data(), static_cast<std::size_t>(length)};
}

}  // namespace seal::records
