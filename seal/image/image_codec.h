#pragma once
// The image codec layer of the seal pictures: stamp pictures decoded from memory (PNG, JPEG,
// GIF, BMP, the format told by the data's first bytes) and the returned seal picture encoded as
// GIF.
//
// Decoded pictures are opaque: transparent or partly transparent pixels are composed onto white,
// the paper the seal is printed on. A GIF gives its first frame placed on its logical screen
// (white where the frame does not cover it); interlaced frames are put back in row order. BMP is
// read by our own reader: uncompressed 1, 4, 8, 24 and 32 bits per pixel and 16/32-bit bit
// fields, bottom-up or top-down; compressed (RLE) bitmaps are not read. Every decoder checks the
// dimensions against the limits of raster_image.h before it allocates.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "seal/image/raster_image.h"

namespace seal::image {

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp };

// The format told by the first bytes.
ImageFormat detect_image_format(std::span<const std::uint8_t> bytes);

// The decoded picture, or nullopt when the data is not a readable picture of an accepted format
// and size.
std::optional<RasterImage> decode_image(std::span<const std::uint8_t> bytes);

// One-frame GIF (GIF87a), 8 bits per pixel, the fixed standard palette (standard_palette.h), no
// transparency, every pixel its nearest palette colour without dithering. nullopt when the
// encoder fails.
std::optional<std::vector<std::uint8_t>> encode_standard_gif(const RasterImage& image);

}  // namespace seal::image
