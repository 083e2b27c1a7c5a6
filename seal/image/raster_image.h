#pragma once
// RasterImage: a decoded picture as 32-bit pixels 0x00RRGGBB, rows top to bottom without
// padding. The layout is Cairo's CAIRO_FORMAT_RGB24 with a stride of width * 4, so the seal
// drawing paints on the pixels in place.

#include <cstdint>
#include <vector>

namespace seal::image {

struct RasterImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, 0x00RRGGBB

  RasterImage() = default;
  // A picture of this size filled with `fill`. Throws platform::Error(Limit) beyond the
  // dimension limits below.
  RasterImage(int width, int height, std::uint32_t fill);

  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Dimension limits checked by every decoder before it allocates: a stamp picture is small, and a
// few kilobytes of compressed data must not make the library allocate gigabytes.
inline constexpr int kMaxImageSide = 8192;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{16} * 1024 * 1024;

// True when a picture of this size is allowed (both sides at least 1).
bool image_size_allowed(std::int64_t width, std::int64_t height);

inline std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return (r & 255u) << 16 | (g & 255u) << 8 | (b & 255u); }

// Straight alpha `a` (0..255) of (r, g, b) composed onto white: transparent parts of a stamp
// picture show as the paper they are printed on.
inline std::uint32_t over_white(unsigned r, unsigned g, unsigned b, unsigned a) {
  const auto blend = [a](unsigned c) { return (c * a + 255u * (255u - a) + 127u) / 255u; };
  return rgb(blend(r), blend(g), blend(b));
}

}  // namespace seal::image
