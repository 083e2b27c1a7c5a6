#pragma once
// The drawing-parameter text of a seal (block 1 of a kind-3 seal's picture parameters): items
// "VO=", "HO=", "ST=", "FS=", "FT=", "LR=", "SD=", each found as a plain substring anywhere in
// the text, numbers read the way C's atoi reads them (leading spaces, a sign, digits; no digits
// gives 0).

#include <optional>
#include <string>
#include <string_view>

namespace seal::image {

struct DrawingParams {
  int vertical_offset = 0;    // "VO=", pixels
  int horizontal_offset = 0;  // "HO=", pixels
  std::optional<int> style;   // "ST=": 0 circle or ellipse, 1 columns; absent: no overlay
  int font_size = 0;          // "FS=", pixels at 96 dpi; 0: the painter's default
  std::optional<std::string> face;  // "FT=", up to the first comma (GBK); only when a comma follows
  int arc_span = 0;           // "LR=", degrees; 0: the painter's default
  int shrink = 0;             // "SD=", pixels; non-zero forces columns
};

DrawingParams read_drawing_params(std::string_view text);

// atoi's reading of the start of `text`, saturated to the int range.
int read_leading_int(std::string_view text);

}  // namespace seal::image
