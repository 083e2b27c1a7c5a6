#include "control/host/tvellum.h"

#include "control/host/error_codes.h"
#include "control/host/registration.h"
#include "platform/base/error.h"

namespace vellum::host {

TVellum::TVellum(ControlSettings settings) : settings_(std::move(settings)) {
  ActiveFormCreate();
  control_created();
}

TVellum::~TVellum() {
  formDestroy();
  close_sign_server_connection();
  control_destroyed();
}

void TVellum::ActiveFormCreate() {
  pnl1.align = Align::Client;
  pnl1.visible = true;
  pnl2.visible = false;
  pnl3.visible = false;
}

void TVellum::formDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (voucherNoList && xmlBodyList) {
    voucherNoList.reset();
    xmlBodyList.reset();
  }
  stampNoList.reset();
  gifList.reset();
  voucherDataList.reset();
  PdfView.reset();
}

void TVellum::EventSinkChanged(std::shared_ptr<IVellumEvents> sink) { FEvents = std::move(sink); }

ReportEngineFactory& TVellum::report_engine() {
  if (!settings_.report_engine) {
    throw platform::Error(platform::ErrorKind::Unsupported,
                          "the report engine is not available yet in this build of the control");
  }
  return *settings_.report_engine;
}

Report& TVellum::grdprprt1() {
  if (!display_report_) display_report_ = report_engine().create_report();
  return *display_report_;
}

Report& TVellum::GridppReport2() {
  if (!print_report_) print_report_ = report_engine().create_report();
  return *print_report_;
}

ReportViewer& TVellum::GRPrintViewer1() {
  if (!viewer_) {
    viewer_ = report_engine().create_viewer();
    grdprprt1();
    viewer_->set_Report(display_report_);
  }
  return *viewer_;
}

std::string TVellum::GetLastErr() const { return error_message(erroCode); }

}  // namespace vellum::host
