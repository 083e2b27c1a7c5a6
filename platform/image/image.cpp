/*
 * Detects a picture's format from its first bytes and hands the data to that format's reader,
 * which reads and checks the size before touching any pixels. Reading the information and decoding
 * share read: read_image_info passes a null Image so each reader stops after its checks, while
 * decode_image passes one to be filled. All readers share the size check and the damage report,
 * which raise platform::Error of kind Format or Limit. BMP data goes to its reader only when the
 * rules allow it; otherwise it gets the same rejection as unknown data.
 */
#include "platform/image/image.h"

#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "platform/image/image_readers.h"

namespace platform {
namespace image_detail {

void check_image_size(const char* format, std::int64_t width, std::int64_t height, const ImageRules& rules) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // A side that is zero or negative is reported as Format before the limits are tried, so 0x5
  // reads "has no pixels (0x5)".
  if (width <= 0 || height <= 0) throw Error(ErrorKind::Format, std::string(format) + " picture has no pixels (" + size + ")");
  // Each side is compared first, then the product is taken in 64 bits: 8192x8192 passes the
  // default side limit but gives 67108864 pixels, above the default 16777216.
  if (width > rules.max_side || height > rules.max_side || width * height > rules.max_pixels)
    throw Error(ErrorKind::Limit, std::string(format) + " picture is too large (" + size + " pixels)");
}

void image_damaged(const char* format, const char* problem) {
  throw Error(ErrorKind::Format, std::string(format) + " picture is damaged: " + problem);
}

}  // namespace image_detail

namespace {

using namespace image_detail;

ImageInfo read(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels) {
  switch (detect_image_format(bytes)) {
    case ImageFormat::Png: return read_png(bytes, rules, pixels);
    case ImageFormat::Jpeg: return read_jpeg(bytes, rules, pixels);
    case ImageFormat::Gif: return read_gif(bytes, rules, pixels);
    case ImageFormat::Bmp:
      if (rules.read_bmp) return read_bmp(bytes, rules, pixels);
      break;
    case ImageFormat::Unknown: break;
  }
  // Empty input detects as Unknown and gets its own message.
  if (bytes.empty()) throw Error(ErrorKind::Format, "picture data is empty");
  throw Error(ErrorKind::Format, rules.read_bmp ? "picture data is not a GIF, PNG, JPEG or BMP image"
                                                : "picture data is not a GIF, PNG or JPEG image");
}

}  // namespace

ImageFormat detect_image_format(std::span<const std::uint8_t> b) noexcept {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return ImageFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
  if (b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0))
    return ImageFormat::Gif;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

ImageInfo read_image_info(std::span<const std::uint8_t> bytes, const ImageRules& rules) {
  return read(bytes, rules, nullptr);
}

Image decode_image(std::span<const std::uint8_t> bytes, const ImageRules& rules) {
  Image image;
  // The returned information is not needed, because the reader has already filled in the image's
  // size and pixels.
  read(bytes, rules, &image);
  return image;
}

}  // namespace platform
