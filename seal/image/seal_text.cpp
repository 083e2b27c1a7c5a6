/*
 * Wraps one Pango layout on a caller's Cairo context as the seal font. The constructor fixes the
 * family list, the absolute pixel size and the weight, with hinting off. Every measuring or
 * drawing call first loads its text into that same layout, so each call replaces the text of the
 * one before. Pango units become pixels by dividing by PANGO_SCALE. split_characters cuts UTF-8
 * into code points by their lead bytes, and release_seal_font_caches drops the process-wide font
 * caches.
 */
#include "seal/image/seal_text.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <numbers>

namespace seal::image {

std::string font_family_list(std::string_view face) {
  std::string list(face);
  // The comma separates the requested face from the fallbacks; an empty face yields the fallback
  // list alone.
  if (!list.empty()) list += ',';
  list += "WenQuanYi Zen Hei,Noto Serif CJK SC,Noto Sans CJK SC,AR PL UMing CN";
  return list;
}

std::vector<std::string> split_characters(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The length comes from the lead byte: 0xE5 >> 4 == 14 gives a three-byte character, and
    // continuation or invalid lead bytes count as one byte so the walk always advances.
    std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
    // A sequence cut short at the end of the text is kept as its remaining bytes.
    if (i + length > utf8.size()) length = utf8.size() - i;
    out.emplace_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

SealFont::SealFont(cairo_t* cr, std::string_view face_utf8, int pixel_height, int weight) : cr_(cr) {
  layout_ = pango_cairo_create_layout(cr);
  // Pixel-exact metrics: no hinting of outlines or metrics, positions in fractions of a pixel.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout_), options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(pango_layout_get_context(layout_), 96.0);

  description_ = pango_font_description_new();
  const std::string families = font_family_list(face_utf8);
  pango_font_description_set_family(description_, families.c_str());
  // Absolute size is in Pango units, pixels times PANGO_SCALE (1024), so 20 pixels give 20480;
  // heights of zero or below are raised to one pixel.
  pango_font_description_set_absolute_size(description_, std::max(pixel_height, 1) * double{PANGO_SCALE});
  pango_font_description_set_weight(description_, static_cast<PangoWeight>(weight));
  pango_layout_set_font_description(layout_, description_);
}

SealFont::~SealFont() {
  pango_font_description_free(description_);
  g_object_unref(layout_);
}

void SealFont::set_text(std::string_view utf8) {
  pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
}

int SealFont::text_width(std::string_view utf8) {
  set_text(utf8);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  // std::lround rounds halves away from zero: 10752 units are 10.5 pixels and give 11.
  return static_cast<int>(std::lround(logical.width / double{PANGO_SCALE}));
}

int SealFont::average_char_width() {
  PangoFontMetrics* metrics =
      pango_context_get_metrics(pango_layout_get_context(layout_), description_, pango_language_from_string("zh-cn"));
  const int width = pango_font_metrics_get_approximate_char_width(metrics);
  pango_font_metrics_unref(metrics);
  // The result is never below one pixel.
  return std::max(1, static_cast<int>(std::lround(width / double{PANGO_SCALE})));
}

double SealFont::ascent() {
  PangoFontMetrics* metrics =
      pango_context_get_metrics(pango_layout_get_context(layout_), description_, pango_language_from_string("zh-cn"));
  const double value = pango_font_metrics_get_ascent(metrics) / double{PANGO_SCALE};
  pango_font_metrics_unref(metrics);
  return value;
}

double SealFont::descent() {
  PangoFontMetrics* metrics =
      pango_context_get_metrics(pango_layout_get_context(layout_), description_, pango_language_from_string("zh-cn"));
  const double value = pango_font_metrics_get_descent(metrics) / double{PANGO_SCALE};
  pango_font_metrics_unref(metrics);
  return value;
}

double SealFont::ink_left(std::string_view utf8) {
  set_text(utf8);
  PangoRectangle ink;
  pango_layout_get_extents(layout_, &ink, nullptr);
  return ink.x / double{PANGO_SCALE};
}

void SealFont::draw(std::string_view utf8, double x, double y, double x_scale, double angle_degrees,
                    double anchor_x) {
  set_text(utf8);
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  // Escapement turns counter-clockwise on screen; Cairo's positive angle is clockwise there.
  if (angle_degrees != 0.0) cairo_rotate(cr_, -angle_degrees * std::numbers::pi / 180.0);
  // Scaling after the turn stretches along the turned baseline, and the move below is in scaled
  // units: anchor_x 10 at x_scale 0.6 starts the text 6 pixels before (x, y) along that baseline.
  cairo_scale(cr_, x_scale, 1.0);
  cairo_move_to(cr_, -anchor_x, 0.0);
  // The layout keeps the metrics it was measured with (no pango_cairo_update_layout): the
  // stretch and the turn then apply to glyphs and advances alike, as the geometry assumes.
  pango_cairo_show_layout(cr_, layout_);
  // Restoring drops the translation, turn and stretch, so the next draw starts from the caller's
  // transform.
  cairo_restore(cr_);
}

void release_seal_font_caches() {
  pango_cairo_font_map_set_default(nullptr);
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace seal::image
