/*
 * Wraps the report engine's report, controls, recordset, viewer and designer in the control-facing
 * interfaces of vellum::common, with one thin adapter per interface that forwards each call.
 * Factory creates reports that all share one PrintService, along with viewers and designers.
 * Objects handed back from the control side are mapped to engine objects by dynamic_cast to the
 * matching adapter, so only objects this file created are accepted. engine_report, engine_designer
 * and engine_viewer expose the wrapped engine objects to other engine code.
 */
#include "control/report/host_adapter.h"

#include "control/report/print_viewer.h"
#include "control/report/report.h"
#include "control/report/report_designer.h"
#include "platform/base/error.h"

namespace report_engine {
namespace {

namespace control = vellum::common;
using platform::Error;
using platform::ErrorKind;

class BinaryObjectAdapter : public control::ReportBinaryObject {
 public:
  // Decoding is left to the engine's BinaryObject that this adapter owns.
  void LoadFromBase64Text(std::string_view base64_text) override { data.LoadFromBase64Text(base64_text); }
  BinaryObject data;
};

class PictureBoxAdapter : public control::ReportPictureBox {
 public:
  explicit PictureBoxAdapter(std::shared_ptr<ReportControl> control) : control_(std::move(control)) {}
  void LoadFromBinary(control::ReportBinaryObject& data) override {
    // Only data objects made by UtilityAdapter::CreateBinaryObject carry an engine BinaryObject;
    // any other implementation is rejected with an Argument error.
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
    // Controls that are not pictures return null, so callers must check. Each call makes a new
    // adapter over the same shared control.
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

class FieldAdapter : public control::ReportField {
 public:
  explicit FieldAdapter(std::shared_ptr<RecordsetField> field) : field_(std::move(field)) {}
  std::string Name() const override { return field_->Name(); }
  std::string DBFieldName() const override { return field_->DBFieldName(); }
  void set_DBFieldName(const std::string& data_field_name) override { field_->DBFieldName(data_field_name); }

 private:
  std::shared_ptr<RecordsetField> field_;
};

// The report's recordset seen as its detail grid's.
class RecordsetAdapter : public control::ReportRecordset, public control::ReportDetailGrid {
 public:
  // Holds a reference to the report's recordset; it stays valid because this adapter lives inside
  // the ReportAdapter that owns the report.
  explicit RecordsetAdapter(report_engine::Recordset& recordset) : recordset_(recordset) {}
  // The same object plays both roles, so the grid's recordset is the adapter itself.
  control::ReportRecordset& Recordset() override { return *this; }
  void RemoveAllFields() override { recordset_.RemoveAllFields(); }
  std::shared_ptr<control::ReportField> AddField(const std::string& name, int field_type) override {
    // The FieldAdapter shares the engine field, so renaming its data field through it changes the
    // engine's field.
    return std::make_shared<FieldAdapter>(recordset_.AddField(name, field_type));
  }
  std::shared_ptr<control::ReportField> FieldByName(const std::string& name) override {
    auto field = recordset_.FieldByName(name);
    if (!field) return nullptr;
    return std::make_shared<FieldAdapter>(std::move(field));
  }
  std::vector<std::shared_ptr<control::ReportField>> Fields() override {
    std::vector<std::shared_ptr<control::ReportField>> fields;
    // Every call wraps each field afresh, so the returned pointers are new each time even for the
    // same fields.
    for (const auto& f : recordset_.Fields()) fields.push_back(std::make_shared<FieldAdapter>(f));
    return fields;
  }

 private:
  report_engine::Recordset& recordset_;
};

class ReportAdapter : public control::Report {
 public:
  // By the time this body runs, the report member already exists, since members are built before
  // the constructor body.
  explicit ReportAdapter(std::shared_ptr<PrintService> print_service) {
    report->SetPrintService(std::move(print_service));
  }
  void LoadFromStr(std::string_view template_text) override { report->LoadFromStr(template_text); }
  void LoadFromFile(const std::string& file_name) override { report->LoadFromFile(file_name); }
  void LoadFromURL(const std::string& url) override { report->LoadFromURL(url); }
  std::string SaveToStr() override { return report->SaveToStr(); }
  void set_TextEncode(int encoding) override { report->TextEncode(encoding); }
  int TextEncode() override { return report->TextEncode(); }
  control::ReportDetailGrid& DetailGrid() override { return detail_grid_; }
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

  // Const, so the wrapped engine report is never replaced; viewers and designers reach it through
  // engine_report.
  const std::shared_ptr<report_engine::Report> report = std::make_shared<report_engine::Report>();

 private:
  UtilityAdapter utility_;
  // Must stay declared after report, since members are built in declaration order and this one
  // reads report->Recordset().
  RecordsetAdapter detail_grid_{report->Recordset()};
};

class ViewerAdapter : public control::ReportViewer {
 public:
  void Stop() override { viewer.Stop(); }
  void set_Report(std::shared_ptr<control::Report> report) override {
    // Null clears the viewer's report; any other report must come from this factory, or
    // engine_report throws.
    viewer.Report(report ? engine_report(*report) : nullptr);
  }
  void Start() override { viewer.Start(); }
  void set_ShowToolbar(bool shown) override { viewer.ShowToolbar(shown); }
  void RemoveToolbarControl(int control_type) override { viewer.RemoveToolbarControl(control_type); }
  void UpdateToolbar() override { viewer.UpdateToolbar(); }
  void Refresh() override { viewer.Refresh(); }
  void NextPage() override { viewer.NextPage(); }
  void PriorPage() override { viewer.PriorPage(); }
  // Converts percent to a factor, for example 150 becomes 1.5.
  void set_ZoomPercent(int percent) override { viewer.SetZoom(percent / 100.0); }

  PrintViewer viewer;
};

class DesignerAdapter : public control::ReportDesigner {
 public:
  void set_Report(std::shared_ptr<control::Report> report) override {
    designer.Report(report ? engine_report(*report) : nullptr);
  }
  void ShowModal(const std::string& caption) override { designer.ShowModal(caption); }
  bool Dirty() override { return designer.Dirty(); }
  void set_DefaultAction(bool enabled) override { designer.DefaultAction(enabled); }
  void Post() override { designer.Post(); }
  void Reload() override { designer.Reload(); }

  report_engine::ReportDesigner designer;
};

class Factory : public control::ReportEngineFactory {
 public:
  explicit Factory(std::shared_ptr<PrintService> print_service) : print_service_(std::move(print_service)) {}
  // Every report made here prints through the same print service.
  std::shared_ptr<control::Report> create_report() override { return std::make_shared<ReportAdapter>(print_service_); }
  std::shared_ptr<control::ReportViewer> create_viewer() override { return std::make_shared<ViewerAdapter>(); }
  std::shared_ptr<control::ReportDesigner> create_designer() override {
    return std::make_shared<DesignerAdapter>();
  }

 private:
  std::shared_ptr<PrintService> print_service_;
};

}  // namespace

std::shared_ptr<vellum::common::ReportEngineFactory> make_report_engine_factory(std::shared_ptr<PrintService> print_service) {
  return std::make_shared<Factory>(std::move(print_service));
}

// Returns the shared engine report, so the caller keeps it alive independently of the adapter.
std::shared_ptr<Report> engine_report(vellum::common::Report& report) {
  auto* ours = dynamic_cast<ReportAdapter*>(&report);
  if (!ours) throw Error(ErrorKind::Argument, "the report object was not made by this report engine");
  return ours->report;
}

ReportDesigner& engine_designer(vellum::common::ReportDesigner& designer) {
  auto* ours = dynamic_cast<DesignerAdapter*>(&designer);
  if (!ours) throw Error(ErrorKind::Argument, "the designer was not made by this report engine");
  return ours->designer;
}

PrintViewer& engine_viewer(vellum::common::ReportViewer& viewer) {
  auto* ours = dynamic_cast<ViewerAdapter*>(&viewer);
  if (!ours) throw Error(ErrorKind::Argument, "the viewer was not made by this report engine");
  return ours->viewer;
}

}  // namespace report_engine
