#pragma once
// The image codec layer of the seal pictures: stamp pictures decoded from memory by platform/image
// (PNG, JPEG, GIF, BMP, the format told by the data's first bytes; its rules on each format) and
// the returned seal picture encoded as GIF.
//
// Decoded pictures are opaque: transparent or partly transparent pixels are composed onto white,
// the paper the seal is printed on; so are the parts of a GIF's screen its first image does not
// cover. The dimensions are checked against the limits of raster_image.h before any pixel memory
// is allocated.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "seal/image/raster_image.h"

namespace seal::image {

// The decoded picture, or nullopt when the data is not a readable picture of an accepted format
// and size.
std::optional<RasterImage> decode_image(std::span<const std::uint8_t> bytes);

// One-frame GIF (GIF87a), 8 bits per pixel, the fixed standard palette (standard_palette.h), no
// transparency, every pixel its nearest palette colour without dithering. nullopt when the
// encoder fails.
std::optional<std::vector<std::uint8_t>> encode_standard_gif(const RasterImage& image);

}  // namespace seal::image
