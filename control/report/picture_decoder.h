#pragma once
// Decodes the pictures a picture box shows (seal images and the like): GIF, PNG and JPEG through
// platform/image, recognised by their leading bytes, into premultiplied 32-bit ARGB pixels in
// native byte order, the layout Cairo paints from (CAIRO_FORMAT_ARGB32, stride = width * 4).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace report_engine {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // row after row, width * height values
  // Unique within the process for every decoded picture, never reused: lets a PDF document
  // embed a picture drawn on many pages once.
  uint64_t id = 0;
};

// Largest picture accepted: each side at most kMaxPictureSide pixels and at most
// kMaxPicturePixels pixels in all; the size is checked before any pixel memory is allocated.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = 40'000'000;

// GIF: the first image, with its transparency. PNG: any colour type, alpha kept. JPEG:
// greyscale, colour and CMYK. Throws platform::Error: Format when the bytes are not one of the
// three formats or are damaged or truncated (the decoder's own message kept), Limit when the
// picture is larger than the limits above.
Picture decode_picture(std::string_view bytes);

// decode_picture, sharing the result among equal bytes: the same seal placed on every voucher
// of a print job is decoded once and, being one picture with one id, embedded once in the
// job's PDF. Remembers the last few distinct pictures (thread-safe).
std::shared_ptr<const Picture> decode_shared_picture(std::string_view bytes);

}  // namespace report_engine
