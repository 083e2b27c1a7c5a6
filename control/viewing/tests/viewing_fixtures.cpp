/*
 * Helpers behind the viewing tests. write_pdf draws each page with the band colour that
 * page_colour gives for its index, so a test can read one pixel back with pixel and tell which
 * page it sees. pixel follows the packed layout of RgbPicture. The two path helpers point at the
 * artifacts folder and at the data folder named by VIEWING_TEST_DATA at build time.
 */
#include "control/viewing/tests/viewing_fixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include "testkit/core/artifacts.h"

#include <cstdlib>
#include <string>

namespace vellum::viewing::testing {

Rgb page_colour(int index) {
  // The colours repeat every four pages.
  static const Rgb colours[] = {{200, 30, 30}, {30, 150, 40}, {30, 60, 200}, {220, 160, 20}};
  return colours[index % 4];
}

void write_pdf(const std::filesystem::path& file, int pages, double width, double height) {
  // cairo's y axis runs downward, so the 120-point band sits at the top of the page, the label at
  // y 300 and the outlined box from y 400 to 700.
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), width, height);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < pages; ++i) {
    Rgb c = page_colour(i);
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    cairo_rectangle(cr, 0, 0, width, 120);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 48);
    cairo_move_to(cr, 60, 300);
    std::string label = "Page " + std::to_string(i + 1) + " of " + std::to_string(pages);
    cairo_show_text(cr, label.c_str());
    cairo_rectangle(cr, 40, 400, width - 80, 300);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // Ends the page; the next pass of the loop draws on a new page of the same size.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

Rgb pixel(const RgbPicture& picture, int x, int y) {
  // Rows are width * 3 bytes with no padding; x and y must lie inside the picture.
  const uint8_t* p = picture.rgb.data() + (static_cast<size_t>(y) * picture.width + x) * 3;
  return {p[0], p[1], p[2]};
}

std::filesystem::path artifacts_dir() {
  return testkit::artifacts_dir("viewing");
}

std::filesystem::path data_file(const std::string& name) {
  return std::filesystem::path(VIEWING_TEST_DATA) / name;
}

}  // namespace vellum::viewing::testing
