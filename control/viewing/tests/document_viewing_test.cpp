// Documents shown in the control's area: our PDF panel, the external viewer library loaded by
// name, and office files through the warm converter. Pictures are kept in artifacts/viewing.
#include "control/viewing/document_viewing.h"

#include <gtest/gtest.h>

#include <fstream>

#include "control/viewing/tests/viewing_fixtures.h"
#include "platform/base/error.h"
#include "platform/dynlib/dynlib.h"
#include "testkit/core/scoped_machine.h"

namespace vellum::viewing {
namespace {

void keep(const ShownDocument& shown, const std::string& name) {
  std::ofstream(testing::artifacts_dir() / name, std::ios::binary) << DocumentViewing::png_bytes(shown.picture);
}

class DocumentViewingTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_pdf(three_pages_, 3); }
  testkit::ScopedMachine machine_;
  common::ControlContext ctx_{nullptr};
  DocumentViewing viewing_{ctx_};
  std::filesystem::path three_pages_ = machine_.root() / "three.pdf";
};

TEST_F(DocumentViewingTest, PreviewShowsTheFirstPageAndPagesAndZoomsIt) {
  viewing_.previewPdfFile(three_pages_.string());
  EXPECT_EQ(viewing_.visible(), Panel::pnl2);
  const ShownDocument& s = viewing_.shown();
  EXPECT_EQ((std::vector<int>{s.left, s.top, s.picture.width, s.picture.height, s.page, s.pages}),
            (std::vector<int>{202, 0, 595, 842, 0, 3}));
  keep(s, "preview-page-1.png");
  EXPECT_EQ(viewing_.act("next", 0), 1);
  EXPECT_EQ(viewing_.act("zoom", 0.5), 1);
  EXPECT_EQ((std::vector<int>{s.left, s.top, s.picture.width, s.picture.height}),
            (std::vector<int>{351, 140, 298, 421}));
  keep(s, "preview-page-2-zoom50.png");
  EXPECT_EQ(viewing_.act("last", 0), 2);
  keep(s, "preview-page-3-zoom50.png");
  EXPECT_THROW(viewing_.act("sideways", 0), platform::Error);

  TPdfView* first = viewing_.PdfView();
  viewing_.previewPdfFile(three_pages_.string());
  EXPECT_NE(viewing_.PdfView(), first);  // a new panel each time; the earlier one lives on
  EXPECT_EQ(first->FPageNo(), 2);
}

TEST_F(DocumentViewingTest, ExternalViewerIsInitialisedOnceAndDrawsIntoTheArea) {
  platform::add_dll_mapping(machine_.layout().system_dir, "SumatraPDF.dll", STANDIN_PDFVIEWER_PATH);
  viewing_.showPDFFile(three_pages_.string());
  EXPECT_TRUE(viewing_.PdfViewLibLoaded());
  intptr_t viewer = viewing_.winPdf();
  ASSERT_NE(viewer, 0);
  const ShownDocument& s = viewing_.shown();
  EXPECT_EQ(s.picture.height, 700);  // fitted into the 1000 x 700 area
  EXPECT_EQ(s.pages, 3);
  testing::Rgb band = testing::pixel(s.picture, s.picture.width / 2, 3);
  EXPECT_GT(band.r, 150);
  EXPECT_LT(band.b, 80);
  keep(s, "external-viewer.png");

  // The library gets the name in its ANSI form and still finds a file named in Chinese.
  std::filesystem::path other = machine_.root() / "横向 凭证.pdf";
  testing::write_pdf(other, 1, 842, 595);
  viewing_.showPDFFile(other.string());
  EXPECT_EQ(viewing_.winPdf(), viewer);
  EXPECT_EQ((std::vector<int>{s.picture.width, s.picture.height}), (std::vector<int>{990, 700}));  // 842 x 595 scaled by 700/595
  EXPECT_THROW(viewing_.act("next", 0), platform::Error);  // the library pages its own view
}

TEST_F(DocumentViewingTest, ExternalViewerMissingIsAClearFailure) {
  try {
    viewing_.showPDFFile(three_pages_.string());
    ADD_FAILURE() << "shown without a viewer library";
  } catch (const platform::Error& e) {
    EXPECT_NE(std::string(e.what()).find("SumatraPDF.dll"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(viewing_.PdfViewLibLoaded());
}

}  // namespace
}  // namespace vellum::viewing
