#pragma once
// The per-format readers behind image.h. Each reads the header, checks the size with
// check_image_size, and stops there when `pixels` is null; otherwise it decodes into `pixels`.
// All throw platform::Error as image.h describes.

#include <cstdint>
#include <span>

#include "platform/image/image.h"

namespace platform::image_detail {

// Throws Format for an empty picture and Limit beyond the rules.
void check_image_size(const char* format, std::int64_t width, std::int64_t height, const ImageRules& rules);

// Throws Format "<format> picture is damaged: <problem>".
[[noreturn]] void image_damaged(const char* format, const char* problem);

ImageInfo read_png(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels);
ImageInfo read_jpeg(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels);
ImageInfo read_gif(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels);
ImageInfo read_bmp(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels);

}  // namespace platform::image_detail
