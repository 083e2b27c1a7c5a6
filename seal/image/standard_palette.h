#pragma once
// The fixed 256-colour palette of the seal pictures the library returns, and the exact
// nearest-colour reduction onto it.
//
// The palette is the product of eight red levels, eight green levels and four blue levels, each
// spread evenly over 0..255 (red and green 0, 36, 73, 109, 146, 182, 219, 255; blue 0, 85, 170,
// 255); index = red level * 32 + green level * 4 + blue level. It holds black, white and the
// full red of seal ink exactly.
//
// Because the palette is a product of per-channel levels, the squared RGB distance to a palette
// colour is the sum of three independent per-channel terms, so the nearest palette colour is the
// nearest level in each channel: one table lookup per channel, exact. Ties (a value halfway
// between two levels) go to the lower level, which is also the lowest palette index among the
// equally near colours, the answer of a search over the palette in index order.

#include <array>
#include <cstdint>
#include <vector>

#include "seal/image/raster_image.h"

namespace seal::image {

// The palette as 0x00RRGGBB entries.
const std::array<std::uint32_t, 256>& standard_palette();

// The index of the palette colour nearest to `pixel` (0x00RRGGBB) by squared RGB distance.
std::uint8_t nearest_palette_index(std::uint32_t pixel);

// Every pixel of `image` mapped to its nearest palette index, no error diffusion.
std::vector<std::uint8_t> reduce_to_standard_palette(const RasterImage& image);

}  // namespace seal::image
