// The PDF panel: sizing and centring, zoom, page moves, and files it must refuse.
#include "control/viewing/pdf_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "control/viewing/tests/viewing_fixtures.h"
#include "platform/base/error.h"
#include "testkit/core/temp_dir.h"

namespace vellum::viewing {
namespace {

using testing::page_colour;
using testing::pixel;

// Colours are compared with a tolerance below 12 on each channel rather than exactly, since a
// rendered band is checked against the colour it was drawn with.
bool near(testing::Rgb a, testing::Rgb b) {
  return std::abs(a.r - b.r) < 12 && std::abs(a.g - b.g) < 12 && std::abs(a.b - b.b) < 12;
}

// Each test gets a fresh three-page PDF of 595 x 842 points in its own temporary folder.
class PdfViewTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_pdf(three_pages_, 3); }
  testkit::TempDir dir_;
  std::filesystem::path three_pages_ = dir_.path() / "three.pdf";
};

TEST_F(PdfViewTest, SizesAndCentresThePageAtEachZoom) {
  // At 200 percent the page is 1190 x 1684, so both offsets come out negative ((1000 - 1190) / 2 =
  // -95) and are clamped to 0; a parent exactly the page's size also gives 0, 0.
  struct Case {
    double zoom;
    int parent_w, parent_h;
    int left, top, width, height;
  } cases[] = {
      {100, 1000, 700, 202, 0, 595, 842},  // taller than the area: top stays 0
      {50, 1000, 700, 351, 140, 298, 421},  // 297.5 -> 298, 139.5 -> 140 (halves to even)
      {200, 1000, 700, 0, 0, 1190, 1684},  // larger both ways: never negative
      {100, 595, 842, 0, 0, 595, 842},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    // Each case builds its own panel; OpenPdfFile resets the zoom to 100 before the case applies
    // its own.
    TPdfView view(c.parent_w, c.parent_h);
    view.OpenPdfFile(three_pages_.string());
    EXPECT_EQ(view.FPageCount(), 3);
    EXPECT_EQ(view.FZoomFactor(), 100);
    if (c.zoom != 100) view.SetzoomFactor(c.zoom);
    EXPECT_EQ((std::vector<int>{view.Left(), view.Top(), view.Width(), view.Height()}),
              (std::vector<int>{c.left, c.top, c.width, c.height}));
    RgbPicture picture = view.render();
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    // y = 5 lies in the coloured band at the top of each page; the foot is white because the
    // outlined box ends 142 points above it.
    EXPECT_TRUE(near(pixel(picture, c.width / 2, 5), {page_colour(0).r, page_colour(0).g, page_colour(0).b}));
    EXPECT_TRUE(near(pixel(picture, c.width / 2, c.height - 5), {255, 255, 255}));  // white paper
  }
}

// The zoom is set once; the unchanged width of 298 after every move shows that page moves never
// resize the panel.
TEST_F(PdfViewTest, PageMovesStopAtBothEndsAndKeepTheSize) {
  TPdfView view(1000, 700);
  view.OpenPdfFile(three_pages_.string());
  view.SetzoomFactor(50);
  struct Move {
    void (TPdfView::*move)();
    const char* name;
    int page;
  } moves[] = {
      {&TPdfView::PreviousPage, "prior on the first", 0}, {&TPdfView::NextPage, "next", 1},
      {&TPdfView::NextPage, "next", 2},           {&TPdfView::NextPage, "next on the last", 2},
      {&TPdfView::PreviousPage, "prior", 1},      {&TPdfView::FirstPage, "first", 0},
      {&TPdfView::LastPage, "last", 2},
  };
  // The moves run in order on one panel, so each expected page follows from the one before; the
  // first move and the fourth check that the ends hold.
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    (view.*m.move)();
    EXPECT_EQ(view.FPageNo(), m.page);
    EXPECT_EQ(view.Width(), 298);
    RgbPicture picture = view.render();
    testing::Rgb want = page_colour(m.page);
    // x = 150 lies inside the 298-pixel width and y = 5 inside the band, so the colour tells which
    // page is shown.
    EXPECT_TRUE(near(pixel(picture, 150, 5), want)) << "the band shows another page";
  }
}

TEST_F(PdfViewTest, RefusesFilesItCannotShowAndKeepsWhatItShowed) {
  std::filesystem::path not_pdf = dir_.path() / "not.pdf";
  std::ofstream(not_pdf) << "plain text, not a PDF";
  std::filesystem::path truncated = dir_.path() / "truncated.pdf";
  {
    std::ifstream in(three_pages_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Keeps only the first 200 bytes: a PDF header without the rest of the file.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 200);
  }
  std::filesystem::path no_pages = dir_.path() / "empty.pdf";
  // A well-formed PDF with an empty page tree: it opens, and its page count of 0 takes the
  // separate no-pages error.
  std::ofstream(no_pages) << "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
                             "trailer<</Root 1 0 R>>\n%%EOF\n";
  struct Case {
    const char* name;
    std::filesystem::path file;
  } cases[] = {{"missing", dir_.path() / "missing.pdf"},
               {"not a PDF", not_pdf},
               {"truncated", truncated},
               {"no pages", no_pages}};
  TPdfView view(1000, 700);
  // The panel shows page 2 of a good file before the bad opens; each one must throw naming the
  // file and leave that page, the file name and the 595-pixel width in place.
  view.OpenPdfFile(three_pages_.string());
  view.NextPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      view.OpenPdfFile(c.file.string());
      ADD_FAILURE() << "opened";
    } catch (const platform::Error& e) {
      // Both error messages in OpenPdfFile quote the full path, so the bare file name is found in
      // them.
      EXPECT_NE(std::string(e.what()).find(c.file.filename().string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(view.FPdfFile(), three_pages_.string());
    EXPECT_EQ(view.FPageNo(), 1);
    EXPECT_EQ(view.render().width, 595);
  }
}

// Without a file, render gives an empty picture, NextPage fails its bound of -1, and LastPage asks
// for page -1, which is ignored.
TEST_F(PdfViewTest, DrawsNothingBeforeAFileIsOpen) {
  TPdfView view(1000, 700);
  EXPECT_EQ(view.render().width, 0);
  view.NextPage();
  view.LastPage();
  EXPECT_EQ(view.FPageNo(), 0);
}

}  // namespace
}  // namespace vellum::viewing
