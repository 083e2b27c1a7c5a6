// JPEG through libjpeg's memory source. libjpeg reports fatal errors through error_exit, which
// must not return: it jumps back to run_jpeg, a frame with no C++ objects to unwind.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/image/image_readers.h"

namespace platform::image_detail {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// libjpeg reports damaged or truncated data as warnings and goes on with grey filler; a
// picture that is not what was stored must fail instead, so warnings end decoding too.
void jpeg_warning(j_common_ptr info, int level) {
  if (level < 0) jpeg_fail(info);
}

// The two steps run in frames that hold only plain data, so the longjmp of the error handler
// skips no destructor; the pixels are allocated between them, after the size was checked.
bool run_header(jpeg_decompress_struct* info, JpegErrors* errors, std::span<const std::uint8_t> bytes) {
  info->err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = jpeg_fail;
  errors->manager.emit_message = jpeg_warning;
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(info, TRUE);
  return true;
}

bool run_pixels(jpeg_decompress_struct* info, JpegErrors* errors, Image* pixels, bool cmyk) {
  if (setjmp(errors->jump)) return false;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels->pixels.data() +
                                              static_cast<std::size_t>(info->output_scanline) * pixels->width);
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

ImageInfo read_jpeg(std::span<const std::uint8_t> bytes, const ImageRules& rules, Image* pixels) {
  jpeg_decompress_struct decompress{};
  JpegErrors errors;
  struct Destroyer {
    jpeg_decompress_struct* info;
    ~Destroyer() { jpeg_destroy_decompress(info); }
  } destroyer{&decompress};
  if (!run_header(&decompress, &errors, bytes)) image_damaged("JPEG", errors.message);
  check_image_size("JPEG", decompress.image_width, decompress.image_height, rules);
  const ImageInfo info{ImageFormat::Jpeg, static_cast<int>(decompress.image_width),
                       static_cast<int>(decompress.image_height)};
  if (pixels == nullptr) return info;

  const bool cmyk = decompress.jpeg_color_space == JCS_CMYK || decompress.jpeg_color_space == JCS_YCCK;
  pixels->width = info.width;
  pixels->height = info.height;
  pixels->pixels.assign(static_cast<std::size_t>(info.width) * info.height, 0);
  if (!run_pixels(&decompress, &errors, pixels, cmyk)) image_damaged("JPEG", errors.message);
  if (cmyk) {
    // Adobe writes CMYK JPEG inverted: each stored channel is 255 - ink.
    for (std::uint32_t& p : pixels->pixels) {
      const auto* c = reinterpret_cast<const std::uint8_t*>(&p);
      const std::uint32_t k = c[3];
      p = 0xFF000000u | (c[0] * k / 255) << 16 | (c[1] * k / 255) << 8 | (c[2] * k / 255);
    }
  } else {
    for (std::uint32_t& p : pixels->pixels) p |= 0xFF000000u;
  }
  return info;
}

}  // namespace platform::image_detail
