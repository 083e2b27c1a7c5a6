// Documents shown through the dispatch table: which panel the control shows, what the area
// holds, and failures that reach the page as failed calls with their message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include "control/host/dispatch.h"
#include "control/host/tvellum.h"
#include "platform/dynlib/dynlib.h"
#include "testkit/core/scoped_machine.h"

namespace vellum::host {
namespace {

using ::testing::HasSubstr;

// Writes a 595 x 842 point PDF. Each page holds one filled rectangle, and cairo_show_page closes
// each page before the next one starts.
void write_pdf(const std::filesystem::path& file, int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 595, 842);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < pages; ++i) {
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.8);
    cairo_rectangle(cr, 50, 50, 200, 100);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(DocumentViewingDispatchTest, EachMemberShowsItsPanelAndTheAreaItsPage) {
  testkit::ScopedMachine machine;
  // Maps the viewer library's name in the private machine's system folder to a loadable path, so
  // showPDFFile can open it.
  platform::add_dll_mapping(machine.layout().system_dir, "SumatraPDF.dll", STANDIN_PDFVIEWER_PATH);
  std::filesystem::path pdf = machine.root() / "three.pdf";
  write_pdf(pdf, 3);
  auto control = create_vellum();
  TVellum& o = control->object();

  struct Step {
    const char* member;
    bool pnl1, pnl2, pnl3;
    int width;
  } steps[] = {
      {"previewPdfFile", false, true, false, 595},
      {"showPDFFile", false, true, false, 494},  // fitted into 1000 x 700 by the viewer library
  };
  // previewPdfFile shows the page at its own width of 595, while showPDFFile shows the width the
  // library chose when fitting. Both show pnl2 alone and report all three pages.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.member);
    InvokeResult r = control->call(s.member, {Variant(pdf.string())});
    ASSERT_TRUE(r.ok()) << r.error.description;
    // Each member answers the integer 0 on success.
    EXPECT_EQ(r.value, Variant::of_int(0));
    EXPECT_EQ((std::vector<bool>{o.pnl1.visible, o.pnl2.visible, o.pnl3.visible}),
              (std::vector<bool>{s.pnl1, s.pnl2, s.pnl3}));
    EXPECT_EQ(o.viewing().shown().picture.width, s.width);
    EXPECT_EQ(o.viewing().shown().pages, 3);
  }
}

// No library is mapped in this test, so showPDFFile reports the library it could not load, while
// the other two members report the missing file.
TEST(DocumentViewingDispatchTest, FilesThatCannotBeShownFailWithTheirReason) {
  testkit::ScopedMachine machine;
  auto control = create_vellum();
  std::string missing = (machine.root() / "missing.pdf").string();
  struct Case {
    const char* member;
    const char* says;
  } cases[] = {{"previewPdfFile", "missing.pdf"}, {"showPDFFile", "SumatraPDF.dll"}, {"showFile", "does not exist"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    InvokeResult r = control->call(c.member, {Variant(missing)});
    EXPECT_FALSE(r.ok());
    EXPECT_THAT(r.error.description, HasSubstr(c.says));
  }
}

}  // namespace
}  // namespace vellum::host
