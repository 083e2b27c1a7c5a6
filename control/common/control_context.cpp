/*
 * Holds an optional report-engine factory and the e-voucher service, and creates report objects on
 * demand. The display report, print report and viewer are each made on first access and kept.
 * new_report and new_designer make a fresh object on every call. Every accessor that needs the
 * engine or the service raises platform::Error when it is absent.
 */
#include "control/common/control_context.h"

#include "platform/base/error.h"

namespace vellum::common {

ControlContext::ControlContext(std::shared_ptr<ReportEngineFactory> report_engine)
    : report_engine_(std::move(report_engine)) {}

ReportEngineFactory& ControlContext::report_engine() {
  if (!report_engine_) {
    throw platform::Error(platform::ErrorKind::Unsupported,
                          "the report engine is not available yet in this build of the control");
  }
  return *report_engine_;
}

Report& ControlContext::grdprprt1() {
  // The display report is created on first use and shared afterwards; display_report() returns the
  // same object.
  if (!display_report_) display_report_ = report_engine().create_report();
  return *display_report_;
}

Report& ControlContext::GridppReport2() {
  if (!print_report_) print_report_ = report_engine().create_report();
  return *print_report_;
}

ReportViewer& ControlContext::GRPrintViewer1() {
  if (!viewer_) {
    viewer_ = report_engine().create_viewer();
    // Makes sure the display report exists before the viewer is bound to it, so the viewer and
    // grdprprt1 refer to one report.
    grdprprt1();
    viewer_->set_Report(display_report_);
  }
  return *viewer_;
}

std::shared_ptr<Report> ControlContext::display_report() {
  grdprprt1();
  return display_report_;
}

// Unlike the cached accessors, this creates a new report each time it is called.
std::shared_ptr<Report> ControlContext::new_report() { return report_engine().create_report(); }

std::shared_ptr<ReportDesigner> ControlContext::new_designer() { return report_engine().create_designer(); }

service::OCXWebServiceHandler& ControlContext::service() {
  if (!VellumOcxWebServiceObj) {
    throw platform::Error(platform::ErrorKind::Argument,
                          "no e-voucher service is bound: set the service address first");
  }
  return *VellumOcxWebServiceObj;
}

}  // namespace vellum::common
