// PNG through libpng's simplified in-memory reader, straight into the picture's pixels.

#include <png.h>

#include <bit>
#include <cstring>

#include "platform/image/image_readers.h"

namespace platform::image_detail {

ImageInfo read_png(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) image_damaged("PNG", image.message);
  struct Freer {
    png_image* image;
    ~Freer() { png_image_free(image); }
  } freer{&image};
  check_image_size("PNG", image.width, image.height, rules);
  const ImageInfo info{ImageFormat::Png, static_cast<int>(image.width), static_cast<int>(image.height)};
  if (pixels == nullptr) return info;

  // B, G, R, A bytes in memory are the 32-bit value 0xAARRGGBB on this little-endian target.
  static_assert(std::endian::native == std::endian::little);
  image.format = PNG_FORMAT_BGRA;
  pixels->width = info.width;
  pixels->height = info.height;
  pixels->pixels.assign(static_cast<std::size_t>(info.width) * info.height, 0);
  if (!png_image_finish_read(&image, nullptr, pixels->pixels.data(), 0, nullptr)) image_damaged("PNG", image.message);
  return info;
}

}  // namespace platform::image_detail
