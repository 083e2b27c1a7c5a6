// The context's report-engine components: made on first use by the factory the host gives,
// the viewer showing the display report; without an engine their use fails with a clear error.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control/common/control_context.h"
#include "platform/base/error.h"

namespace vellum::common {
namespace {

using ::testing::_;
using ::testing::HasSubstr;
using ::testing::NiceMock;
using ::testing::Return;

// A gmock class for every Report member. The factory makes it as a NiceMock, so calls the tests do
// not expect pass without warnings.
class FakeReport : public Report {
 public:
  MOCK_METHOD(void, LoadFromStr, (std::string_view), (override));
  MOCK_METHOD(void, LoadFromFile, (const std::string&), (override));
  MOCK_METHOD(void, LoadFromURL, (const std::string&), (override));
  MOCK_METHOD(std::string, SaveToStr, (), (override));
  MOCK_METHOD(void, set_TextEncode, (int), (override));
  MOCK_METHOD(int, TextEncode, (), (override));
  MOCK_METHOD(ReportDetailGrid&, DetailGrid, (), (override));
  MOCK_METHOD(void, LoadDataFromXML, (std::string_view), (override));
  MOCK_METHOD(std::shared_ptr<ReportControl>, ControlByName, (std::string_view), (override));
  MOCK_METHOD(ReportUtility&, Utility, (), (override));
  MOCK_METHOD(void, Print, (bool), (override));
  MOCK_METHOD(void, PrintPreview, (bool), (override));
  MOCK_METHOD(bool, BeginLoopPrint, (int, bool), (override));
  MOCK_METHOD(void, LoopPrint, (), (override));
  MOCK_METHOD(void, EndLoopPrint, (), (override));
  MOCK_METHOD(void, AbandonLoopPrint, (), (override));
  MOCK_METHOD(void, ExportDirect, (int, const std::string&, bool, bool), (override));
  MOCK_METHOD(void, set_print_aborted_handler, (std::function<void()>), (override));
};

// A plain gmock viewer. The test sets an expectation only on set_Report.
class FakeViewer : public ReportViewer {
 public:
  MOCK_METHOD(void, Stop, (), (override));
  MOCK_METHOD(void, set_Report, (std::shared_ptr<Report>), (override));
  MOCK_METHOD(void, Start, (), (override));
  MOCK_METHOD(void, set_ShowToolbar, (bool), (override));
  MOCK_METHOD(void, RemoveToolbarControl, (int), (override));
  MOCK_METHOD(void, UpdateToolbar, (), (override));
  MOCK_METHOD(void, Refresh, (), (override));
  MOCK_METHOD(void, NextPage, (), (override));
  MOCK_METHOD(void, PriorPage, (), (override));
  MOCK_METHOD(void, set_ZoomPercent, (int), (override));
};

// Counts how often the context asks for a report or a viewer. create_viewer returns the same
// viewer object every time, so the test can compare addresses. No designer is ever made.
class CountingFactory : public ReportEngineFactory {
 public:
  std::shared_ptr<Report> create_report() override {
    ++reports_made;
    return std::make_shared<NiceMock<FakeReport>>();
  }
  std::shared_ptr<ReportViewer> create_viewer() override {
    ++viewers_made;
    return viewer;
  }
  std::shared_ptr<ReportDesigner> create_designer() override { return nullptr; }
  int reports_made = 0;
  int viewers_made = 0;
  std::shared_ptr<FakeViewer> viewer = std::make_shared<FakeViewer>();
};

// The counters show that components are made lazily and kept after their first use.
TEST(ReportComponentsTest, ComponentsAreMadeOnFirstUseAndTheViewerShowsTheDisplayReport) {
  auto factory = std::make_shared<CountingFactory>();
  ControlContext control(factory);
  // Building the context asks the factory for nothing.
  EXPECT_EQ(factory->reports_made, 0);  // nothing is made with the context

  std::shared_ptr<Report> shown;
  // A single WillOnce also limits set_Report to one call. Binding the viewer again on the second
  // GRPrintViewer1 call would fail the test.
  EXPECT_CALL(*factory->viewer, set_Report(_)).WillOnce([&](std::shared_ptr<Report> r) { shown = r; });
  ReportViewer& viewer = control.GRPrintViewer1();
  EXPECT_EQ(&viewer, factory->viewer.get());
  // The viewer is bound to the report that grdprprt1 returns.
  EXPECT_EQ(shown.get(), &control.grdprprt1());
  // GridppReport2 is a second, separate report object.
  EXPECT_NE(&control.GridppReport2(), &control.grdprprt1());
  control.GRPrintViewer1();
  // Two reports were made, one for each accessor, even though grdprprt1 and GridppReport2 were
  // each reached more than once. The viewer was made once despite two calls.
  EXPECT_EQ(factory->reports_made, 2);
  EXPECT_EQ(factory->viewers_made, 1);
}

TEST(ReportComponentsTest, WithoutAnEngineTheComponentsRaise) {
  // A null factory means no report engine.
  ControlContext control(nullptr);
  try {
    control.grdprprt1();
    FAIL() << "no error raised";
  } catch (const platform::Error& e) {
    // The error text names the missing engine.
    EXPECT_THAT(e.what(), HasSubstr("report engine is not available"));
  }
  // The viewer accessor fails in the same way.
  EXPECT_THROW(control.GRPrintViewer1(), platform::Error);
}

}  // namespace
}  // namespace vellum::common
