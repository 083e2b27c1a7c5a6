#pragma once
// The one picture decoder of the system: PNG, JPEG, GIF and BMP from memory, the format told by
// the data's first bytes, to RGBA pixels. The seal pictures (seal/image) and the report engine's
// picture boxes (control/report) both read pictures through it.
//
// Pixels: one 32-bit value per pixel, 0xAARRGGBB with straight (not premultiplied) alpha, rows
// top to bottom without padding. Formats without transparency give alpha 255.
//  - PNG (libpng): any colour type and depth.
//  - JPEG (libjpeg): greyscale, colour and CMYK (Adobe's inverted form). A damaged or cut-off
//    stream fails; libjpeg's grey filler for missing data is never handed out as a picture.
//  - GIF (giflib): the first image on the logical screen; its transparent index and the parts of
//    the screen it does not cover are transparent; interlaced images are put back in row order.
//  - BMP (our own reader): uncompressed 1, 4, 8, 24 and 32 bits per pixel and 16/32-bit bit
//    fields, bottom-up or top-down; the fourth byte of 32-bit pixels is not read as alpha;
//    compressed (RLE) bitmaps are not read.
//
// Sizes: the picture's dimensions are read first and checked against the caller's limits before
// any pixel memory is allocated (a GIF also has its first image's own size checked). Reading the
// information and decoding share that one reader.
//
// Errors: platform::Error(Format) for data that is not an accepted picture or is damaged or
// truncated (the codec library's message kept), platform::Error(Limit) for a picture beyond the
// limits. Nothing else escapes, apart from std::bad_alloc.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp };

struct ImageRules {
  int max_side = 8192;                                   // pixels, each side
  std::int64_t max_pixels = std::int64_t{16} * 1024 * 1024;  // width * height
  bool read_bmp = true;                                   // BMP is accepted at all
};

struct ImageInfo {
  ImageFormat format = ImageFormat::Unknown;
  int width = 0;
  int height = 0;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height values, 0xAARRGGBB, straight alpha
};

// The format told by the first bytes; Unknown for anything else.
ImageFormat detect_image_format(std::span<const std::uint8_t> bytes) noexcept;

// Format and size, read from the header alone and checked against `rules`.
ImageInfo read_image_info(std::span<const std::uint8_t> bytes, const ImageRules& rules = {});

// The whole picture.
Image decode_image(std::span<const std::uint8_t> bytes, const ImageRules& rules = {});

inline std::span<const std::uint8_t> image_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace platform
