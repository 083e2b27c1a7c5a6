#pragma once
// Pixel checks for rendered pages: counts pixels of a kind inside a box given in template
// millimetres, so tests can say "the field's text landed inside its box".

#include <cmath>
#include <cstdint>
#include <functional>

#include "control/report/page_output.h"
#include "control/report/report_template.h"

namespace report_engine::testing {

inline bool is_dark(uint32_t rgb) {
  int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return r < 110 && g < 110 && b < 110;
}

inline bool is_seal_red(uint32_t rgb) {
  int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return r > 150 && g < 90 && b < 90;
}

// Pixels matching `kind` inside `box` (printable-area millimetres, as in the template) on a
// page rendered at `zoom`. `inset_mm` shrinks the box first so that its own outline is not
// counted.
inline int count_pixels(const RasterPage& page, const PageSetup& setup, Rect box, double zoom,
                        const std::function<bool(uint32_t)>& kind, double inset_mm = 0.6) {
  double px = kScreenDpi / 25.4 * zoom;
  int x0 = static_cast<int>(std::ceil((setup.margin_left_mm + box.x + inset_mm) * px));
  int y0 = static_cast<int>(std::ceil((setup.margin_top_mm + box.y + inset_mm) * px));
  int x1 = static_cast<int>(std::floor((setup.margin_left_mm + box.x + box.w - inset_mm) * px));
  int y1 = static_cast<int>(std::floor((setup.margin_top_mm + box.y + box.h - inset_mm) * px));
  int count = 0;
  for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x)
      if (kind(page.rgb(x, y))) ++count;
  return count;
}

}  // namespace report_engine::testing
