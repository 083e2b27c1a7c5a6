// PNG through libpng's in-memory reader, straight into the picture's pixels.

#include <png.h>

#include <bit>
#include <cstring>

#include "seal/image/image_formats.h"

namespace seal::image::formats {

std::optional<RasterImage> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  if (!image_size_allowed(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // B, G, R, A bytes in memory are the 32-bit value 0xAARRGGBB on this little-endian target.
  static_assert(std::endian::native == std::endian::little);
  image.format = PNG_FORMAT_BGRA;
  RasterImage out(static_cast<int>(image.width), static_cast<int>(image.height), 0);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  for (std::uint32_t& p : out.pixels) {
    const std::uint32_t alpha = p >> 24;
    if (alpha == 255) {
      p &= 0xFFFFFF;
    } else if (alpha == 0) {
      p = 0xFFFFFF;
    } else {
      p = over_white((p >> 16) & 255, (p >> 8) & 255, p & 255, alpha);
    }
  }
  return out;
}

}  // namespace seal::image::formats
