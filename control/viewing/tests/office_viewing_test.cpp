// Office files shown in place through the warm LibreOffice converter (starts LibreOffice).
#include <gtest/gtest.h>

#include <fstream>

#include "control/viewing/document_viewing.h"
#include "control/viewing/tests/viewing_fixtures.h"
#include "platform/base/error.h"
#include "testkit/core/temp_dir.h"

namespace vellum::viewing {
namespace {

// One DocumentViewing serves both files, so the second file goes through the converter the first
// one started; warm() is checked after each file.
TEST(OfficeViewingTest, WordAndSpreadsheetFilesAreShownAndOneConverterServesBoth) {
  common::ControlContext ctx(nullptr);
  DocumentViewing viewing(ctx);
  struct Case {
    const char* file;
    double zoom;
    int pages;
  } cases[] = {{"payment_memo.docx", 0.5, 2}, {"ledger.xlsx", 1.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    viewing.showFile(testing::data_file(c.file).string());
    EXPECT_EQ(viewing.visible(), Panel::pnl3);
    const ShownDocument& s = viewing.shown();
    // The zoom is held as 0.5 or 1.0 here, not as a percentage.
    EXPECT_EQ(s.zoom, c.zoom);
    EXPECT_EQ(s.pages, c.pages);
    // An A4 portrait page is 595 points wide; at 0.5 that is 297.5, rounded to 298.
    EXPECT_EQ(s.picture.width, c.zoom == 0.5 ? 298 : 595);  // A4 portrait
    EXPECT_TRUE(viewing.converter().warm());
    std::ofstream(testing::artifacts_dir() / (std::string("office-") + c.file + ".png"), std::ios::binary)
        << DocumentViewing::png_bytes(s.picture);
    // Something is printed on the page: not all of it is white.
    size_t ink = 0;
    // Counts bytes, not pixels: each channel below 128 adds one.
    for (uint8_t b : s.picture.rgb) ink += b < 128;
    EXPECT_GT(ink, 100u);
  }
}

TEST(OfficeViewingTest, MissingAndUnconvertibleFilesFailClearly) {
  testkit::TempDir dir;
  std::filesystem::path scan = dir.path() / "scan.bin";  // bytes no office program reads
  {
    std::ofstream out(scan, std::ios::binary);
    // A fixed byte pattern written in place, so the file is the same on every run.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) % 251));
  }
  common::ControlContext ctx(nullptr);
  DocumentViewing viewing(ctx);
  struct Case {
    const char* name;
    std::filesystem::path file;
    const char* says;
  } cases[] = {{"missing", dir.path() / "gone.docx", "does not exist"},
               {"unknown bytes", scan, "no converter opens"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      viewing.showFile(c.file.string());
      ADD_FAILURE() << "shown";
    } catch (const platform::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // A failed conversion leaves no PDF panel behind.
    EXPECT_EQ(viewing.PdfView(), nullptr);
  }
}

}  // namespace
}  // namespace vellum::viewing
