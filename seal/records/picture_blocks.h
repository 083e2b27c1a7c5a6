#pragma once
// The library-owned buffers behind the kind-3 ("three-block") picture fields of SealRecord:
// one picture text of up to 255 bytes and three blocks of up to 1024 bytes. A record names them
// by handle (picture_value for the text; picture_params[0], [2], [4] for the blocks, with their
// lengths in [1], [3], [5]); handle 0 means absent.
//
// There is one set of buffers per process, as callers of the C interface expect: parsing any seal
// empties them and fills them again, so a kind-3 record is valid until the next parse. Not
// thread-safe; the library is entered by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>

namespace seal::records {

inline constexpr std::size_t kPictureTextCapacity = 256;  // 255 bytes and the terminator
inline constexpr std::size_t kPictureBlockCapacity = 1024;
inline constexpr std::int32_t kPictureTextHandle = 1;
inline constexpr std::int32_t kFirstPictureBlockHandle = 2;  // blocks 1..3 are handles 2..4

// Empties the text and the three blocks.
void clear_picture_blocks();
// Stores the picture text (cut to 255 bytes, terminated); returns its handle, 0 for an empty text.
std::int32_t store_picture_text(std::span<const std::uint8_t> text);
// Stores block `index` (0..2), cut to 1024 bytes; returns its handle, 0 for an empty block.
std::int32_t store_picture_block(int index, std::span<const std::uint8_t> bytes);

// The text a handle names, up to its terminator; throws platform::Error(Argument) for a handle
// that names no text. Handle 0 gives an empty span.
std::span<const std::uint8_t> picture_text(std::int32_t handle);
// `length` bytes of the block a handle names; throws platform::Error(Argument) for an unknown
// handle or a length outside 0..1024. Handle 0 with length 0 gives an empty span.
std::span<const std::uint8_t> picture_block(std::int32_t handle, std::int32_t length);

}  // namespace seal::records
