/*
 * Drives a PrintViewer over a Report loaded from the first voucher ply and generated detail data.
 * The tests cover starting and stopping, paging, the changed callback, redrawing after the
 * report's data changes, zoom limits, the PNG of the shown page and the toolbar's control list.
 * The helper voucher_report builds a fresh shared Report for a chosen number of detail records.
 */
#include "control/report/print_viewer.h"

#include <gtest/gtest.h>

#include "control/report/picture_decoder.h"
#include "control/report/report.h"
#include "control/report/tests/pixel_probe.h"
#include "platform/base/error.h"
#include "testkit/report/report_samples.h"

namespace report_engine {
namespace {

std::shared_ptr<Report> voucher_report(int details) {
  auto report = std::make_shared<Report>();
  report->LoadFromStr(testkit::payment_voucher_template(0));
  report->LoadDataFromXML(testkit::payment_voucher_data_with_details(details));
  return report;
}

TEST(PrintViewer, StartsStopsAndPagesThroughTheReport) {
  PrintViewer viewer;
  int changes = 0;
  viewer.SetChangedHandler([&] { ++changes; });
  // Starting with no report raises an error and leaves the viewer stopped.
  EXPECT_THROW(viewer.Start(), platform::Error);
  EXPECT_FALSE(viewer.Running());

  viewer.Report(voucher_report(14));  // 3 pages
  viewer.Start();
  ASSERT_NE(viewer.CurrentPage(), nullptr);
  EXPECT_EQ(viewer.PageCount(), 3u);
  struct Step {
    const char* action;
    size_t page;
  } steps[] = {{"prior at first", 0}, {"next", 1}, {"next", 2}, {"next at last", 2}, {"prior", 1}, {"refresh", 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.action);
    std::string action = s.action;
    // rfind with position 0 tests whether the action starts with that word.
    if (action.rfind("next", 0) == 0) viewer.NextPage();
    else if (action.rfind("prior", 0) == 0) viewer.PriorPage();
    else viewer.Refresh();
    EXPECT_EQ(viewer.PageIndex(), s.page);
  }
  EXPECT_EQ(changes, 1 + 4);  // start, three page moves and the refresh; no change at either end

  viewer.Stop();
  EXPECT_EQ(viewer.CurrentPage(), nullptr);
  EXPECT_THROW(viewer.CurrentPagePng(), platform::Error);
  viewer.NextPage();  // ignored while stopped
  EXPECT_EQ(viewer.CurrentPage(), nullptr);
  viewer.Start();     // starts again on the first page
  EXPECT_EQ(viewer.PageIndex(), 0u);

  // The report taken away while a page is shown: the next redraw stops the viewer and says why.
  viewer.Report(nullptr);
  EXPECT_THROW(viewer.Refresh(), platform::Error);
  EXPECT_FALSE(viewer.Running());
}

TEST(PrintViewer, RefreshShowsTheReportsNewContent) {
  auto report = voucher_report(1);
  PrintViewer viewer;
  viewer.Report(report);
  viewer.Start();
  const Rect row{0, 82, 62, 8};  // first detail row, first column
  auto ink = [&] { return testing::count_pixels(*viewer.CurrentPage(), report->Template().page, row, 1.0, testing::is_dark); };
  EXPECT_GT(ink(), 20);
  // Loading an empty data document removes every detail row from the report itself.
  report->LoadDataFromXML("<Root/>");
  EXPECT_GT(ink(), 20);  // the shown page stays until the viewer is told
  viewer.Refresh();
  EXPECT_EQ(ink(), 0);
}

TEST(PrintViewer, ZoomAndPngOfTheShownPage) {
  PrintViewer viewer;
  viewer.Report(voucher_report(3));
  viewer.Start();
  const RasterPage at_one = *viewer.CurrentPage();
  viewer.SetZoom(2.0);
  // Zoom 1.0 renders at 96 dpi, so zoom 2.0 gives 297 / 25.4 × 192 ≈ 2244.9, rounded to 2245
  // pixels wide, and 210 mm gives 1587 high.
  EXPECT_EQ(viewer.CurrentPage()->width, 2245);  // 297 mm at 192 dpi
  EXPECT_EQ(viewer.CurrentPage()->height, 1587);
  // Zoom 0 and zoom 9 are rejected, and the zoom in force stays 2.0.
  EXPECT_THROW(viewer.SetZoom(0.0), platform::Error);
  EXPECT_THROW(viewer.SetZoom(9.0), platform::Error);
  EXPECT_DOUBLE_EQ(viewer.Zoom(), 2.0);

  viewer.SetZoom(1.0);
  std::string png = viewer.CurrentPagePng();
  Picture decoded = decode_picture(png);  // what a host gets back from the PNG bytes
  ASSERT_EQ(decoded.width, at_one.width);
  ASSERT_EQ(decoded.height, at_one.height);
  size_t differing = 0;
  for (int y = 0; y < at_one.height; ++y)
    for (int x = 0; x < at_one.width; ++x)
      if ((decoded.pixels[static_cast<size_t>(y) * at_one.width + x] & 0xFFFFFF) != at_one.rgb(x, y)) ++differing;
  EXPECT_EQ(differing, 0u);
}

TEST(PrintViewer, ToolbarState) {
  PrintViewer viewer;
  int changes = 0;
  viewer.SetChangedHandler([&] { ++changes; });
  EXPECT_TRUE(viewer.ShowToolbar());
  EXPECT_EQ(viewer.ToolbarControls().size(), 8u);
  viewer.ShowToolbar(false);
  EXPECT_FALSE(viewer.ShowToolbar());
  // Controls 5 and 6 are removed, while a second removal of 5 and the value 42 change nothing. The
  // whole sequence, from hiding the toolbar to UpdateToolbar, fires the changed callback once.
  viewer.RemoveToolbarControl(6);
  viewer.RemoveToolbarControl(5);
  viewer.RemoveToolbarControl(5);   // already gone
  viewer.RemoveToolbarControl(42);  // not a toolbar control
  viewer.UpdateToolbar();
  EXPECT_EQ(changes, 1);
  const std::vector<ToolbarControl> expected = {ToolbarControl::FirstPage, ToolbarControl::PriorPage,
                                                ToolbarControl::NextPage,  ToolbarControl::LastPage,
                                                ToolbarControl::ZoomIn,    ToolbarControl::ZoomOut};
  EXPECT_EQ(viewer.ToolbarControls(), expected);
}

}  // namespace
}  // namespace report_engine
