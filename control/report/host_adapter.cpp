#include "control/report/host_adapter.h"

#include "control/report/print_viewer.h"
#include "control/report/report.h"
#include "platform/base/error.h"

namespace report_engine {
namespace {

namespace control = vellum::common;
using platform::Error;
using platform::ErrorKind;

class BinaryObjectAdapter : public control::ReportBinaryObject {
 public:
  void LoadFromBase64Text(std::string_view base64_text) override { data.LoadFromBase64Text(base64_text); }
  BinaryObject data;
};

class PictureBoxAdapter : public control::ReportPictureBox {
 public:
  explicit PictureBoxAdapter(std::shared_ptr<ReportControl> control) : control_(std::move(control)) {}
  void LoadFromBinary(control::ReportBinaryObject& data) override {
    auto* ours = dynamic_cast<BinaryObjectAdapter*>(&data);
    if (!ours) throw Error(ErrorKind::Argument, "the data object was not made by this report engine");
    control_->AsPictureBox().LoadFromBinary(ours->data);
  }

 private:
  std::shared_ptr<ReportControl> control_;
};

class ControlAdapter : public control::ReportControl {
 public:
  explicit ControlAdapter(std::shared_ptr<report_engine::ReportControl> control) : control_(std::move(control)) {}
  std::shared_ptr<control::ReportPictureBox> AsPictureBox() override {
    if (control_->Kind() != ElementKind::Picture) return nullptr;
    return std::make_shared<PictureBoxAdapter>(control_);
  }

 private:
  std::shared_ptr<report_engine::ReportControl> control_;
};

class UtilityAdapter : public control::ReportUtility {
 public:
  std::shared_ptr<control::ReportBinaryObject> CreateBinaryObject() override {
    return std::make_shared<BinaryObjectAdapter>();
  }
};

class ReportAdapter : public control::Report {
 public:
  explicit ReportAdapter(std::shared_ptr<PrintService> print_service) {
    report->SetPrintService(std::move(print_service));
  }
  void LoadFromStr(std::string_view template_text) override { report->LoadFromStr(template_text); }
  void LoadFromFile(const std::string& file_name) override { report->LoadFromFile(file_name); }
  void LoadDataFromXML(std::string_view xml_text) override { report->LoadDataFromXML(xml_text); }
  std::shared_ptr<control::ReportControl> ControlByName(std::string_view name) override {
    auto control = report->ControlByName(name);
    if (!control) return nullptr;
    return std::make_shared<ControlAdapter>(std::move(control));
  }
  control::ReportUtility& Utility() override { return utility_; }
  void Print(bool show_print_dialog) override { report->Print(show_print_dialog); }
  void PrintPreview(bool modal) override { report->PrintPreview(modal); }
  bool BeginLoopPrint(int generate_style, bool show_print_dialog) override {
    return report->BeginLoopPrint(generate_style, show_print_dialog);
  }
  void LoopPrint() override { report->LoopPrint(); }
  void EndLoopPrint() override { report->EndLoopPrint(); }
  void AbandonLoopPrint() override { report->AbandonLoopPrint(); }
  void ExportDirect(int export_type, const std::string& file_name, bool show_options_dialog,
                    bool open_after_export) override {
    report->ExportDirect(export_type, file_name, show_options_dialog, open_after_export);
  }
  void set_print_aborted_handler(std::function<void()> handler) override {
    report->SetPrintAbortedHandler(std::move(handler));
  }

  const std::shared_ptr<report_engine::Report> report = std::make_shared<report_engine::Report>();

 private:
  UtilityAdapter utility_;
};

class ViewerAdapter : public control::ReportViewer {
 public:
  void Stop() override { viewer.Stop(); }
  void set_Report(std::shared_ptr<control::Report> report) override {
    viewer.Report(report ? engine_report(*report) : nullptr);
  }
  void Start() override { viewer.Start(); }
  void set_ShowToolbar(bool shown) override { viewer.ShowToolbar(shown); }
  void RemoveToolbarControl(int control_type) override { viewer.RemoveToolbarControl(control_type); }
  void UpdateToolbar() override { viewer.UpdateToolbar(); }
  void Refresh() override { viewer.Refresh(); }
  void NextPage() override { viewer.NextPage(); }
  void PriorPage() override { viewer.PriorPage(); }

  PrintViewer viewer;
};

class Factory : public control::ReportEngineFactory {
 public:
  explicit Factory(std::shared_ptr<PrintService> print_service) : print_service_(std::move(print_service)) {}
  std::shared_ptr<control::Report> create_report() override { return std::make_shared<ReportAdapter>(print_service_); }
  std::shared_ptr<control::ReportViewer> create_viewer() override { return std::make_shared<ViewerAdapter>(); }

 private:
  std::shared_ptr<PrintService> print_service_;
};

}  // namespace

std::shared_ptr<vellum::common::ReportEngineFactory> make_report_engine_factory(std::shared_ptr<PrintService> print_service) {
  return std::make_shared<Factory>(std::move(print_service));
}

std::shared_ptr<Report> engine_report(vellum::common::Report& report) {
  auto* ours = dynamic_cast<ReportAdapter*>(&report);
  if (!ours) throw Error(ErrorKind::Argument, "the report object was not made by this report engine");
  return ours->report;
}

PrintViewer& engine_viewer(vellum::common::ReportViewer& viewer) {
  auto* ours = dynamic_cast<ViewerAdapter*>(&viewer);
  if (!ours) throw Error(ErrorKind::Argument, "the viewer was not made by this report engine");
  return ours->viewer;
}

}  // namespace report_engine
