// A control made with default settings is whole: its report objects are our engine's, and
// printing through them goes to the machine's printers (none are set up here, so printing
// says so). Settings that name an engine replace the default.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "control/common/tests/machine_fixture.h"
#include "control/host/default_components.h"
#include "control/host/tvellum.h"
#include "control/report/host_adapter.h"
#include "control/report/report.h"
#include "testkit/report/report_samples.h"

namespace vellum::host {
namespace {

using ::testing::HasSubstr;

class DefaultControlTest : public MachineFixture {};

TEST_F(DefaultControlTest, PrintsThroughOurEngineOnTheMachinesPrinters) {
  TVellum control;
  Report& print = control.context().GridppReport2();
  EXPECT_NO_THROW(report_engine::engine_report(print));  // ours, not a stand-in
  print.LoadFromStr(testkit::payment_voucher_template(0));
  print.LoadDataFromXML(testkit::payment_voucher_data());
  try {
    print.Print(false);
    ADD_FAILURE() << "printed without a printer";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("no printer is set up"));
  }
  EXPECT_NO_THROW(report_engine::engine_viewer(control.context().GRPrintViewer1()));
}

TEST_F(DefaultControlTest, AnEngineNamedInTheSettingsReplacesOurs) {
  auto engine = report_engine::make_report_engine_factory();
  TVellum control(ControlSettings{engine, {}});
  EXPECT_EQ(control.settings().report_engine, engine);
  // That engine has no print service: printing raises without asking for a printer.
  Report& print = control.context().GridppReport2();
  print.LoadFromStr(testkit::payment_voucher_template(0));
  EXPECT_ANY_THROW(print.Print(false));
}

}  // namespace
}  // namespace vellum::host
