// PNG through libpng's in-memory reader.

#include <png.h>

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
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  RasterImage out(static_cast<int>(image.width), static_cast<int>(image.height), 0);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    out.pixels[i] = over_white(p[0], p[1], p[2], p[3]);
  }
  return out;
}

}  // namespace seal::image::formats
