#include "seal/image/image_codec.h"

#include <cstring>
#include <new>

#include "seal/image/image_formats.h"

namespace seal::image {

ImageFormat detect_image_format(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return ImageFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
  if (b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0)) {
    return ImageFormat::Gif;
  }
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

std::optional<RasterImage> decode_image(std::span<const std::uint8_t> bytes) {
  try {
    switch (detect_image_format(bytes)) {
      case ImageFormat::Png: return formats::decode_png(bytes);
      case ImageFormat::Jpeg: return formats::decode_jpeg(bytes);
      case ImageFormat::Gif: return formats::decode_gif(bytes);
      case ImageFormat::Bmp: return formats::decode_bmp(bytes);
      case ImageFormat::Unknown: break;
    }
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

}  // namespace seal::image
