#pragma once
// Documents for the viewing tests: PDFs drawn here with cairo, each page filled with a colour
// of its own in a band at the top so a test can tell which page is shown, and the office
// files kept beside the tests (a two-page Word memo, a one-sheet ledger).

#include <filesystem>
#include <string>

#include "control/viewing/pdf_view.h"

namespace vellum::viewing::testing {

// The band colour of page `index` (red, green, blue).
struct Rgb {
  int r, g, b;
};
Rgb page_colour(int index);

// A PDF of `pages` pages of `width` x `height` points.
void write_pdf(const std::filesystem::path& file, int pages, double width = 595, double height = 842);

// The pixel at (x, y) of a picture.
Rgb pixel(const RgbPicture& picture, int x, int y);

// $PROJECT_BINARY_DIR/artifacts/viewing (created), for pictures people look at.
std::filesystem::path artifacts_dir();

std::filesystem::path data_file(const std::string& name);

}  // namespace vellum::viewing::testing
