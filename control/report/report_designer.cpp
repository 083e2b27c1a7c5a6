/*
 * Keeps a shared report, a text copy of its template and a dirty flag. Setting the report, or
 * calling Reload, copies the template into the edit. ShowModal hands the edit to the dialog layer
 * and keeps the text it returns. Post loads the edit back into the report.
 */
#include "control/report/report_designer.h"

#include "control/report/report.h"
#include "platform/base/error.h"
#include "platform/ui/ui.h"

namespace report_engine {

void ReportDesigner::Report(std::shared_ptr<report_engine::Report> report) {
  report_ = std::move(report);
  Reload();
}

// Every operation goes through this guard, and the operation's name is put in the message.
report_engine::Report& ReportDesigner::report(const char* operation) const {
  if (!report_)
    throw platform::Error(platform::ErrorKind::Argument,
                          std::string("designer ") + operation + ": no report is set to design");
  return *report_;
}

void ReportDesigner::ShowModal(const std::string& caption) {
  const report_engine::Report& edited = report("ShowModal");
  platform::DesignRequest request;
  request.caption = caption;
  request.template_text = edited_;
  request.data_fields = edited.Recordset().DataFieldNames();
  request.page_png = render_template_page_png;
  platform::DesignAnswer answer = platform::current_ui().design_template(request);
  edited_ = std::move(answer.text);
  // Once any session reports a change the flag stays set; only Reload clears it.
  dirty_ = dirty_ || answer.dirty;
}

void ReportDesigner::Post() { report("Post").LoadFromStr(edited_); }

void ReportDesigner::Reload() {
  edited_ = report("Reload").SaveToStr();
  dirty_ = false;
}

std::string render_template_page_png(const std::string& template_text, double zoom) {
  // A separate Report draws the page, so the designed report is never loaded with unposted text.
  report_engine::Report page;
  page.LoadFromStr(template_text);
  return page.RenderPagePng(0, zoom);
}

}  // namespace report_engine
