/*
 * Enforces the picture size limits, and allocates pixel storage only for sizes that pass them.
 */
#include "seal/image/raster_image.h"

#include "platform/base/error.h"

namespace seal::image {

bool image_size_allowed(std::int64_t width, std::int64_t height) {
  // The 64-bit product cannot overflow. 8192 x 2048 is exactly the pixel limit and passes, while
  // 8192 x 8192 is refused.
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

RasterImage::RasterImage(int w, int h, std::uint32_t fill) : width(w), height(h) {
  if (!image_size_allowed(w, h)) {
    throw platform::Error(platform::ErrorKind::Limit, "picture size outside the allowed dimensions");
  }
  pixels.assign(static_cast<std::size_t>(w) * h, fill);
}

}  // namespace seal::image
