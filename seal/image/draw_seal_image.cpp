/*
 * Builds the GIF shown for a seal. It decodes the seal's stored picture, draws an optional caption
 * into a text box, and overlays the owner's common name through a seal painter when the seal's
 * flags and picture kind ask for it. When the seal did not verify it blackens a band across the
 * middle, then re-encodes the picture. Drawing uses cairo directly on the RasterImage pixel
 * buffer. The overlay is rendered on a separate canvas and ANDed into the picture, so it can only
 * clear bits.
 */
#include "seal/image/draw_seal_image.h"

#include <algorithm>

#include "platform/base/error.h"
#include "platform/codepage/codepage.h"
#include "seal/image/drawing_params.h"
#include "seal/image/image_codec.h"
#include "seal/image/seal_painter.h"
#include "seal/image/seal_text.h"
#include "seal/records/picture_blocks.h"

namespace seal::image {
namespace {

constexpr int kPictureFlagOwnerName = 0x10;
constexpr int kThreeBlockKind = 3;
constexpr int kBandHeight = 10;

// Takes the low byte as the first rgb() argument and bits 16-23 as the third, so 0x0000FF becomes
// rgb(255, 0, 0).
std::uint32_t colorref_to_rgb(std::uint32_t colorref) {
  return rgb(colorref & 255, (colorref >> 8) & 255, (colorref >> 16) & 255);
}

// With no NUL, find gives npos and substr keeps the whole text.
std::string_view until_zero(std::string_view text) { return text.substr(0, text.find('\0')); }

class ImageCanvas {
 public:
  // The stride is width*4 because RGB24 uses four bytes per pixel; the image's pixel vector must
  // hold width*height values and outlive the canvas.
  explicit ImageCanvas(RasterImage& image) {
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels.data()),
                                                   CAIRO_FORMAT_RGB24, image.width, image.height, image.width * 4);
    cr_ = cairo_create(surface_);
  }
  // The context is destroyed before the flush, so every drawing step has reached the surface when
  // the image's buffer is read again.
  ~ImageCanvas() {
    cairo_destroy(cr_);
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() const { return cr_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

void draw_text_line(RasterImage& picture, const TextBox& box, std::string_view text_gbk,
                    std::string_view font_gbk, std::uint32_t color) {
  // The glyph height is five sixths of the box height, so a 60-pixel box gives 50; a box of 1
  // pixel or less yields 0 and draws nothing.
  const int char_height = (box.bottom - box.top) * 5 / 6;
  if (text_gbk.empty() || char_height <= 0) return;
  const std::string text = platform::gbk_to_utf8(text_gbk);
  ImageCanvas canvas(picture);
  SealFont font(canvas.cr(), platform::gbk_to_utf8(font_gbk), char_height, kWeightNormal);
  int text_width = font.text_width(text);
  // When the font reports no width, the width is estimated per GBK byte, so 4 bytes at height 18
  // give 40.
  if (text_width <= 0) text_width = static_cast<int>(text_gbk.size()) * char_height * 10 / 18;
  const int box_width = box.right - box.left;
  // Text wider than the box is squeezed horizontally, so 300 in a 200-pixel box gives scale 0.667;
  // narrower text keeps scale 1.
  const double x_scale = box_width > 0 && text_width > box_width ? static_cast<double>(box_width) / text_width : 1.0;
  const std::uint32_t c = colorref_to_rgb(color);
  cairo_set_source_rgb(canvas.cr(), ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
  // Starts 2 pixels inside the left edge, with y at the box centre minus half the glyph height:
  // top 20, bottom 80 and height 50 give 25.
  font.draw(text, box.left + 2, (box.top - char_height + box.bottom) / 2, x_scale);
}

// The canvas stretched into [left, right) x [top, bottom) of the picture, merged by AND.
void and_merge(RasterImage& picture, const RasterImage& canvas, int left, int top, int right, int bottom) {
  const int width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0) return;
  const int x0 = std::max(left, 0), x1 = std::min(right, picture.width);
  if (x0 >= x1) return;
  std::vector<int> source_x(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x) {
    // Source columns are computed once with 64-bit products. A 100-pixel canvas over 200 columns
    // maps column left+150 to 75, and target rows and columns are clipped to the picture.
    source_x[static_cast<std::size_t>(x - x0)] = static_cast<int>(static_cast<long long>(x - left) * canvas.width / width);
  }
  for (int y = std::max(top, 0); y < std::min(bottom, picture.height); ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y - top) * canvas.height / height);
    const std::uint32_t* source = &canvas.pixels[static_cast<std::size_t>(sy) * canvas.width];
    std::uint32_t* target = &picture.pixels[static_cast<std::size_t>(y) * picture.width];
    for (int x = x0; x < x1; ++x) target[x] &= source[source_x[static_cast<std::size_t>(x - x0)]];
  }
}

void draw_name_overlay(RasterImage& picture, const SealRecord& seal, std::uint32_t color) {
  if ((seal.picture_flags & kPictureFlagOwnerName) == 0 || seal.picture_kind != kThreeBlockKind) return;
  const std::string_view owner(seal.owner_name, strnlen(seal.owner_name, sizeof seal.owner_name));
  if (owner.empty()) return;
  std::span<const std::uint8_t> block;
  try {
    // picture_params[0] and [1] select a stored block of drawing parameters, and picture_block
    // throws platform::Error when they name none.
    block = records::picture_block(seal.picture_params[0], seal.picture_params[1]);
  } catch (const platform::Error&) {
    return;  // a handle that names no block: no drawing parameters, no overlay
  }
  const std::string_view params_text =
      until_zero({reinterpret_cast<const char*>(block.data()), block.size()});
  if (params_text.empty()) return;

  const auto name = overlay_name(owner);
  if (!name) return;
  const DrawingParams params = read_drawing_params(params_text);
  if (!params.style) return;
  int ho = params.horizontal_offset, vo = params.vertical_offset;

  SealPainter painter;
  // Pixel extents minus the offsets are scaled by 2540/192, so a 192-pixel width with no offset
  // gives radius_x 2540.
  painter.radius_x = (picture.width - ho) * 2540 / 192;
  painter.radius_y = (picture.height - vo) * 2540 / 192;
  // Style 0 is a circle when both radii match and an ellipse otherwise, style 1 is columns, and
  // any other style draws no overlay.
  if (*params.style == 0) {
    painter.shape = painter.radius_x == painter.radius_y ? PainterShape::Circle : PainterShape::Ellipse;
  } else if (*params.style == 1) {
    painter.shape = PainterShape::Columns;
  } else {
    return;
  }
  painter.inset_x = painter.radius_x / 8;
  painter.inset_y = painter.radius_y / 8;
  painter.name = *name;
  painter.text_color = colorref_to_rgb(color);
  // The font size is scaled by 2540/96, so 12 becomes 317.
  if (params.font_size != 0) painter.font_height = params.font_size * 2540 / 96;
  if (params.face) painter.face = platform::gbk_to_utf8(*params.face);
  if (params.arc_span != 0) painter.arc_span = params.arc_span;
  // A shrink moves the merge rectangle's origin, reduces both radii by its scaled amount and
  // forces the column shape, whatever the style chose.
  if (params.shrink != 0) {
    ho += params.shrink;
    vo += params.shrink;
    painter.shape = PainterShape::Columns;
    painter.radius_x -= params.shrink * 2540 / 96;
    painter.radius_y -= params.shrink * 2540 / 96;
  }
  const auto canvas = render_seal_painter(painter);
  if (!canvas) return;
  // Canvas size back in 96-dpi pixels: the right and bottom of the rectangle it is stretched to.
  const int right = (painter.dpi / 2 + canvas->width * 96) / painter.dpi;
  const int bottom = (painter.dpi / 2 + canvas->height * 96) / painter.dpi;
  and_merge(picture, *canvas, ho, vo, right, bottom);
}

void draw_failure_band(RasterImage& picture) {
  // A 10-pixel band centred vertically covers rows 45 to 54 of a 100-pixel picture; rows outside
  // the picture are skipped.
  const int top = picture.height / 2 - kBandHeight / 2;
  for (int y = std::max(top, 0); y < std::min(top + kBandHeight, picture.height); ++y)
    for (int x = 0; x < picture.width; ++x) picture.at(x, y) = 0;
}

}  // namespace

TextBox text_box_for(int width, int height, int text_mode, const TextBox* box) {
  // Mode 3 with a box trims a sixth of its height at top and bottom and keeps the same margin on
  // the right, so left 10, top 0, bottom 60 at width 200 gives {10, 10, 190, 50}. Otherwise the
  // middle half of the height is used, so height 100 gives 25 to 75.
  if (text_mode == 3 && box != nullptr) {
    const int d = (box->bottom - box->top) / 6;
    return {box->left, box->top + d, width - box->left, box->bottom - d};
  }
  return {0, height / 4, width, height - height / 4};
}

std::optional<std::string> overlay_name(std::string_view owner_name_gbk) {
  const auto at = owner_name_gbk.find("CN=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = owner_name_gbk.substr(at + 3);
  // The name ends at the first CR, LF, comma, space or NUL; the explicit length 5 keeps the NUL in
  // the delimiter set.
  rest = rest.substr(0, rest.find_first_of(std::string_view("\r\n, \0", 5)));
  auto chars = split_characters(platform::gbk_to_utf8(rest));
  // The cut counts characters after conversion to UTF-8, so no multibyte character is split.
  if (chars.size() > kMaxNameLength) chars.resize(kMaxNameLength);
  std::string name;
  for (const auto& c : chars) name += c;
  return name;
}

SealPicture draw_seal_picture(const SealRecord& seal, bool valid, std::string_view text, int text_mode,
                              const TextBox* box, std::string_view font_name, std::uint32_t color) {
  // Clamping picture_length into [0, sizeof picture] keeps a negative or oversized length within
  // the field.
  const auto length = static_cast<std::size_t>(std::clamp<std::int32_t>(seal.picture_length, 0, sizeof seal.picture));
  auto picture = decode_image({seal.picture, length});
  if (!picture) return {CSS_ERR_SEAL_FORMAT, {}};

  draw_text_line(*picture, text_box_for(picture->width, picture->height, text_mode, box), until_zero(text),
                 until_zero(font_name), color);
  draw_name_overlay(*picture, seal, color);
  // The band is drawn last so it covers both the caption and the overlay.
  if (!valid) draw_failure_band(*picture);

  auto gif = encode_standard_gif(*picture);
  if (!gif) return {CSS_ERR_GENERAL, {}};
  return {CSS_OK, std::move(*gif)};
}

}  // namespace seal::image
