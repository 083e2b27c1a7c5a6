/*
 * Encodes small test pictures in memory: GIF through giflib, PNG through libpng's simplified API,
 * JPEG through libjpeg, and BMP by writing its headers and rows by hand. Each encoder returns the
 * whole file as a string. GIF and BMP throw std::invalid_argument when the pixel count does not
 * match width * height, and GIF and PNG throw std::runtime_error when the library reports a
 * failure. seal_gif draws a seal with cairo and Pango on an ARGB surface, reduces it by alpha to a
 * two-entry palette and hands that to encode_gif.
 */
#include "testkit/report/picture_samples.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <cairo.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <pango/pangocairo.h>
#include <png.h>

namespace testkit {
namespace {

// Write callback for EGifOpen. giflib passes back the UserData pointer given there, here the
// output string, and each chunk is appended to it; returning length reports the whole chunk as
// written.
int append_gif(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

}  // namespace

std::string encode_gif(int width, int height, const std::vector<uint8_t>& indices,
                       const std::vector<uint32_t>& palette, int transparent, bool interlaced) {
  if (indices.size() != static_cast<size_t>(width) * height) throw std::invalid_argument("encode_gif: pixel count");
  // The colour map must hold a power of two entries, so bits is the smallest count, at least 1,
  // with 2^bits >= palette size. For example, 2 colours give 1 bit, and 5 colours give 3 bits and
  // 8 entries, with the unused entries left black.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
  std::vector<GifColorType> colors(size_t{1} << bits);
  for (size_t i = 0; i < palette.size(); ++i)
    colors[i] = GifColorType{static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                             static_cast<GifByteType>(palette[i])};
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, append_gif, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  // GIF89 is needed for the graphics control extension written below.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK;
  // A transparent index is declared through a graphics control extension, which is placed before
  // the image descriptor.
  if (ok && transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) == GIF_OK;
  // Interlaced GIFs store rows in four passes; with height 10 the order is 0, 8, then 4, then 2,
  // 6, then 1, 3, 5, 7, 9. EGifPutLine takes rows in storage order, so the rows are fed in that
  // order.
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  std::vector<int> order;
  if (interlaced) {
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < height; ++y) order.push_back(y);
  }
  for (int y : order) {
    // After the first failure no more rows are written, but the file is still closed below.
    if (!ok) break;
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + static_cast<size_t>(y) * width), width) == GIF_OK;
  }
  int close_error = 0;
  // A failing close also fails the encoding.
  if (EGifCloseFile(gif, &close_error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("encode_gif failed");
  return out;
}

std::string encode_png_rgba(int width, int height, const std::vector<uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call has no buffer, so libpng only works out the encoded size into size. The second
  // call writes into a buffer of that size, and resize keeps only the bytes actually written. A
  // row stride of 0 means the rows are packed, width * 4 bytes each.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("encode_png_rgba: ") + image.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("encode_png_rgba: ") + image.message);
  out.resize(size);
  return out;
}

namespace {

std::string encode_jpeg(int width, int height, const std::vector<uint8_t>& samples, int components,
                        J_COLOR_SPACE space, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // This is libjpeg's standard error manager; on a fatal error its default handler ends the
  // process instead of returning.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  // Width, height, components and colour space must be set before jpeg_set_defaults, which chooses
  // its defaults from in_color_space.
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Rows are read packed, width * components bytes each, one scanline per call, until
  // next_scanline reaches the height.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // jpeg_mem_dest allocated buffer and set size when compression finished; the bytes are copied
  // out before the buffer is released.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace

std::string encode_jpeg_rgb(int width, int height, const std::vector<uint8_t>& rgb, int quality) {
  return encode_jpeg(width, height, rgb, 3, JCS_RGB, quality);
}

std::string encode_jpeg_cmyk(int width, int height, const std::vector<uint8_t>& ink, int quality) {
  std::vector<uint8_t> stored(ink.size());
  // Stored channels are inverted: ink 0 is written as 255, and full ink 255 as 0.
  for (size_t i = 0; i < ink.size(); ++i) stored[i] = static_cast<uint8_t>(255 - ink[i]);
  return encode_jpeg(width, height, stored, 4, JCS_CMYK, quality);
}

std::string seal_gif(std::string_view caption, int size) {
  // The surface starts fully transparent, so only drawn pixels get alpha.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  double c = size / 2.0;
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_set_line_width(cr, size * 0.035);
  cairo_arc(cr, c, c, size * 0.46, 0, 2 * M_PI);
  cairo_stroke(cr);
  // five-pointed star in the middle
  for (int k = 0; k < 10; ++k) {
    // Ten vertices alternate between the outer radius (0.13 of size) and the inner radius (0.05),
    // 36 degrees apart, starting straight up. The star's centre sits at 0.95 of the middle height,
    // slightly raised.
    double radius = (k % 2 == 0) ? size * 0.13 : size * 0.05;
    double angle = -M_PI / 2 + k * M_PI / 5;
    double x = c + radius * std::cos(angle), y = c * 0.95 + radius * std::sin(angle);
    if (k == 0) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string("WenQuanYi Zen Hei");
  // Pango sizes are in Pango units, hence the PANGO_SCALE factor; a 160-pixel seal gets a
  // 14.4-pixel font.
  pango_font_description_set_absolute_size(desc, size * 0.09 * PANGO_SCALE);
  pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, std::string(caption).c_str(), -1);
  // The caption is wrapped and centred within 0.8 of the width, starting 0.1 from the left and
  // 0.66 down.
  pango_layout_set_width(layout, static_cast<int>(size * 0.8 * PANGO_SCALE));
  pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  cairo_move_to(cr, size * 0.1, size * 0.66);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  // The surface is flushed before its pixels are read directly.
  cairo_surface_flush(surface);

  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  std::vector<uint8_t> indices(static_cast<size_t>(size) * size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint32_t argb;
      // ARGB32 pixels are native-endian 32-bit words, so copying one into a uint32_t puts alpha in
      // the top byte on any byte order. Rows are stride bytes apart, which may be more than size *
      // 4.
      std::memcpy(&argb, data + static_cast<size_t>(y) * stride + x * 4, 4);
      // Pixels with alpha of at least 96 become index 1, the seal red. All others stay at index 0,
      // white, which is declared transparent.
      if ((argb >> 24) >= 96) indices[static_cast<size_t>(y) * size + x] = 1;
    }
  cairo_surface_destroy(surface);
  return encode_gif(size, size, indices, {0xFFFFFF, kSealRed}, 0);
}

std::string encode_bmp(int width, int height, int bits, bool top_down, const std::vector<uint32_t>& pixels) {
  if (pixels.size() != static_cast<size_t>(width) * height) throw std::invalid_argument("encode_bmp: pixel count");
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;
  // For 1 and 8 bits, colours become indices by linear search, so the table lists the distinct
  // colours in order of first appearance; it is then padded to 2 or 256 entries. Bit counts other
  // than 1, 8, 24 and 32 pass through here and throw when a pixel is written.
  if (bits <= 8) {
    for (uint32_t c : pixels) {
      size_t i = 0;
      while (i < palette.size() && palette[i] != c) ++i;
      if (i == palette.size()) palette.push_back(c);
      indices.push_back(static_cast<uint8_t>(i));
    }
    if (palette.size() > (size_t{1} << bits)) throw std::invalid_argument("encode_bmp: too many colours");
    palette.resize(size_t{1} << bits);
  }
  // Each row is padded to a multiple of 4 bytes; for example, width 10 at 24 bits takes 30 bytes,
  // rounded up to 32, and at 1 bit takes 2 bytes, rounded up to 4.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // Pixel data follows the 14-byte file header, the 40-byte info header and the colour table: at
  // 54 bytes for 24 or 32 bits, and at 1078 for 8 bits.
  const size_t offset = 14 + 40 + palette.size() * 4;
  std::string b(offset + stride * height, '\0');
  // Writes v little-endian at byte offset at.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, static_cast<uint32_t>(offset));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A negative height marks a top-down file.
  put32(22, static_cast<uint32_t>(top_down ? -height : height));
  // Planes (offset 26) is 1 and the bit count is at 28. Compression and the rest of the header
  // stay zero from the zero-filled buffer, which marks the file as uncompressed.
  b[26] = 1, b[28] = static_cast<char>(bits);
  // Entries written little-endian from 0xRRGGBB come out as blue, green, red, 0, which is the
  // order BMP colour tables use.
  for (size_t i = 0; i < palette.size(); ++i) put32(54 + i * 4, palette[i]);
  for (int y = 0; y < height; ++y) {
    // Bottom-up files store the last picture row first.
    const size_t row = offset + (top_down ? y : height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const uint32_t c = pixels[i];
      switch (bits) {
        // At 1 bit, the leftmost pixel is the high bit of each byte.
        case 1: b[row + x / 8] = static_cast<char>(b[row + x / 8] | (indices[i] << (7 - x % 8))); break;
        case 8: b[row + x] = static_cast<char>(indices[i]); break;
        // At 24 bits, the bytes are written blue, green, red.
        case 24: b[row + x * 3] = static_cast<char>(c), b[row + x * 3 + 1] = static_cast<char>(c >> 8),
                 b[row + x * 3 + 2] = static_cast<char>(c >> 16); break;
        case 32: put32(row + x * 4, c | 0xAB000000u); break;
        default: throw std::invalid_argument("encode_bmp: bits");
      }
    }
  }
  return b;
}

}  // namespace testkit
