#pragma once
// Text on the seal pictures, with Pango and Cairo: one font (face, pixel height, weight), its
// measurements in whole pixels as the drawing geometry needs them, and single-line drawing.
//
// The face is looked up through fontconfig with a list of fallbacks after it: Windows Chinese
// face names such as "宋体" are not installed here, and an installed CJK family takes their
// place so that every character of a seal has its glyph. The height is the character (em)
// height in pixels.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <string_view>
#include <vector>

namespace seal::image {

inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightBold = 700;

// The family list handed to fontconfig for a face name (UTF-8).
std::string font_family_list(std::string_view face);

// The UTF-8 characters (code points) of a text, in order.
std::vector<std::string> split_characters(std::string_view utf8);

class SealFont {
 public:
  // A layout on `cr` for this font; `cr` must outlive the font.
  SealFont(cairo_t* cr, std::string_view face_utf8, int pixel_height, int weight);
  ~SealFont();
  SealFont(const SealFont&) = delete;
  SealFont& operator=(const SealFont&) = delete;

  // Advance width of the text in whole pixels (rounded).
  int text_width(std::string_view utf8);
  // Average and widest character advance of the font, whole pixels.
  int average_char_width();
  // Ascent and descent of the font in pixels.
  double ascent();
  double descent();
  // Left edge of the text's ink relative to its origin (negative: overhang to the left).
  double ink_left(std::string_view utf8);

  // Draws the text with the top of its line at (x, y) in the current colour, stretched
  // horizontally by `x_scale` and turned by `angle_degrees` counter-clockwise around (x, y)
  // (escapement as on screen, y growing downwards). `anchor_x` shifts the text left by that many
  // unscaled pixels before scaling and turning (half the advance: centred on x).
  void draw(std::string_view utf8, double x, double y, double x_scale = 1.0, double angle_degrees = 0.0,
            double anchor_x = 0.0);

 private:
  void set_text(std::string_view utf8);

  cairo_t* cr_;
  PangoLayout* layout_;
  PangoFontDescription* description_;
};

// Frees the process-wide font caches of Pango, Cairo and fontconfig (for test programs at exit,
// so leak checkers see no font data left). Drawing afterwards builds them again.
void release_seal_font_caches();

}  // namespace seal::image
