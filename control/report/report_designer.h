#pragma once
// The report designer: edits a copy of a report's template in the modal designer window of the
// dialog layer (platform/ui design_template) and writes the edit back into the report when
// asked (Post). The window is offered the report's data fields and draws the page it edits
// through this engine.
//
// The edit lives in the designer until Post; Reload drops it. Dirty tells whether the user
// changed the design since the report was set or reloaded.

#include <memory>
#include <string>

namespace report_engine {

class Report;

class ReportDesigner {
 public:
  // The report being edited; the designer opens with its template text.
  void Report(std::shared_ptr<report_engine::Report> report);
  const std::shared_ptr<report_engine::Report>& Report() const { return report_; }

  // Shows the designer window modally under `caption` with the current edit and keeps what the
  // window hands back. Throws platform::Error(Argument) when no report is set.
  void ShowModal(const std::string& caption);

  bool Dirty() const { return dirty_; }
  // Recorded only: this designer takes no action of its own when it is asked to save.
  void DefaultAction(bool enabled) { default_action_ = enabled; }
  bool DefaultAction() const { return default_action_; }

  // Loads the edit into the report. Text the engine refuses throws platform::Error naming the
  // line; the report and the edit then stay as they were.
  void Post();
  // Takes the report's template again as the edit and forgets the changes.
  void Reload();
  // The template text as edited (the report's text until the window hands back another).
  const std::string& EditedText() const { return edited_; }

 private:
  report_engine::Report& report(const char* operation) const;

  std::shared_ptr<report_engine::Report> report_;
  std::string edited_;
  bool dirty_ = false;
  bool default_action_ = true;
};

// The first page of `template_text` drawn with no data, as PNG at `zoom` (1 = 96 dpi); what the
// designer window shows while the user edits. Throws platform::Error naming the line for text
// the engine refuses.
std::string render_template_page_png(const std::string& template_text, double zoom);

}  // namespace report_engine
