#pragma once
// SealPainter: the canvas on which a seal owner's name is drawn in seal style, later merged onto
// the stamp picture (draw_seal_image.h). The name runs along the upper arc of a circle or an
// ellipse, or stands in vertical columns read from right to left.
//
// Lengths are in hundredths of a millimetre unless a name says pixels; px(v) = (v * dpi + 1270)
// / 2540 rounds them to whole pixels. The canvas is 2 * px(radius_x) by 2 * px(radius_y) pixels
// (the circle uses radius_x both ways), white, with the name in the text colour.
//
// Arc text: characters hang inward from the arc (their top-centre on it), each turned to follow
// it, all with the same letter gap chosen so the name fills `arc_span` degrees (circle) or the
// arc length those degrees cover (ellipse, measured along the ellipse flattened into chords of
// about one pixel). A name too long to place on its ellipse is reported as the message box
// "文字太多，无法放置" and not drawn. Columns: the name is split into one, two or three columns
// as the canvas proportions and its length ask, "||" in a longer name splits it where it stands,
// and empty places of short names are filled with "印".

#include <cstdint>
#include <optional>
#include <string>

#include "seal/image/raster_image.h"

namespace seal::image {

enum class PainterShape { Circle = 0, Ellipse = 1, Columns = 4 };

struct SealPainter {
  PainterShape shape = PainterShape::Circle;
  int radius_x = 0;  // half the canvas width
  int radius_y = 0;  // half the canvas height
  int dpi = 96;
  std::string name;  // UTF-8, at most kMaxNameLength characters (longer names are cut)
  int inset_x = 0;   // distance of the name's outer edge from the canvas edge
  int inset_y = 0;
  int arc_span = 210;  // degrees
  int letter_gap = 0;  // set by the arc measuring pass
  int font_height = 700;
  int width_scale = 60;  // percent of the natural advance; 0 reads as 100
  int weight = 700;
  std::string face = "宋体";  // UTF-8
  std::uint32_t text_color = 0xFF0000;  // 0xRRGGBB
  int column_margin = 100;
};

inline constexpr std::size_t kMaxNameLength = 63;
inline constexpr const char* kNameDoesNotFit = "文字太多，无法放置";

// px(v) at `dpi`.
int to_pixels(int hundredths_mm, int dpi = 96);

// The canvas with the name drawn, or nullopt when its size is not a drawable picture size.
// Sets painter.letter_gap for the arc shapes.
std::optional<RasterImage> render_seal_painter(SealPainter& painter);

}  // namespace seal::image
