#pragma once
// The per-format decoders behind decode_image (image_codec.h). Each returns nullopt for data it
// cannot read; none throws for bad data.

#include <cstdint>
#include <optional>
#include <span>

#include "seal/image/raster_image.h"

namespace seal::image::formats {

std::optional<RasterImage> decode_png(std::span<const std::uint8_t> bytes);
std::optional<RasterImage> decode_jpeg(std::span<const std::uint8_t> bytes);
std::optional<RasterImage> decode_gif(std::span<const std::uint8_t> bytes);
std::optional<RasterImage> decode_bmp(std::span<const std::uint8_t> bytes);

}  // namespace seal::image::formats
