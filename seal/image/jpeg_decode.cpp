// JPEG through libjpeg's memory source. libjpeg reports fatal errors through error_exit, which
// must not return: it jumps back to decode_jpeg_into, a function with no C++ objects to unwind.

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "seal/image/image_formats.h"

namespace seal::image::formats {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void on_fatal_error(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void on_message(j_common_ptr) {}

// Decodes into `out`. Returns false on any libjpeg error.
bool decode_jpeg_into(const std::uint8_t* data, std::size_t size, RasterImage* out) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_fatal_error;
  errors.manager.output_message = on_message;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  if (!image_size_allowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  out->width = width;
  out->height = height;
  out->pixels.assign(static_cast<std::size_t>(width) * height, 0xFFFFFF);
  // The row lives in libjpeg's own pool, released by jpeg_destroy_decompress on every path.
  JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(width) * 3, 1);
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    const JSAMPLE* row = rows[0];
    for (int x = 0; x < width; ++x) out->pixels[static_cast<std::size_t>(y) * width + x] = rgb(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<RasterImage> decode_jpeg(std::span<const std::uint8_t> bytes) {
  auto image = std::make_unique<RasterImage>();
  if (!decode_jpeg_into(bytes.data(), bytes.size(), image.get())) return std::nullopt;
  return std::move(*image);
}

}  // namespace seal::image::formats
