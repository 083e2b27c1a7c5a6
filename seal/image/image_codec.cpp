/*
 * Wraps the platform decoder for stamp pictures, applying the side and pixel limits, and turns its
 * exceptions into nullopt.
 */
#include "seal/image/image_codec.h"

#include <new>

#include "platform/base/error.h"
#include "platform/image/image.h"

namespace seal::image {

std::optional<RasterImage> decode_image(std::span<const std::uint8_t> bytes) {
  static constexpr platform::ImageRules kStampPictureRules{kMaxImageSide, kMaxImagePixels, true};
  try {
    platform::Image decoded = platform::decode_image(bytes, kStampPictureRules);
    RasterImage out;
    out.width = decoded.width;
    out.height = decoded.height;
    out.pixels = std::move(decoded.pixels);
    for (std::uint32_t& p : out.pixels) {
      const std::uint32_t alpha = p >> 24;
      // Opaque pixels drop the alpha byte and fully transparent ones become white. Partial alpha
      // is blended over white: red 0 at alpha 128 gives 127.
      if (alpha == 255) p &= 0xFFFFFF;
      else if (alpha == 0) p = 0xFFFFFF;
      else p = over_white((p >> 16) & 255, (p >> 8) & 255, p & 255, alpha);
    }
    return out;
  } catch (const platform::Error&) {
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

}  // namespace seal::image
