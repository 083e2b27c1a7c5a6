#pragma once
// The report engine as the control uses it: report objects, their data objects and controls,
// and the viewer. The control holds two report objects (grdprprt1 for display, GridppReport2 for
// printing) and one viewer (GRPrintViewer1), made on first use by the ReportEngineFactory the
// control was given. Only the operations the control calls are declared; every one may throw
// (platform::Error or a type derived from it), and the error reaches the calling method.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vellum::common {

// A data object of the engine (the carrier of a stamp image).
class ReportBinaryObject {
 public:
  virtual ~ReportBinaryObject() = default;
  // Holds the bytes decoded from base64 image text.
  virtual void LoadFromBase64Text(std::string_view base64_text) = 0;
};

// A picture box of a template.
class ReportPictureBox {
 public:
  virtual ~ReportPictureBox() = default;
  // Shows the image the data object holds.
  virtual void LoadFromBinary(ReportBinaryObject& data) = 0;
};

// A control of a template, looked up by name.
class ReportControl {
 public:
  virtual ~ReportControl() = default;
  // The control as a picture box; nullptr when it is not one.
  virtual std::shared_ptr<ReportPictureBox> AsPictureBox() = 0;
};

// The engine's utility object.
class ReportUtility {
 public:
  virtual ~ReportUtility() = default;
  // A new empty data object.
  virtual std::shared_ptr<ReportBinaryObject> CreateBinaryObject() = 0;
};

// Export kinds of ExportDirect.
inline constexpr int kExportSpreadsheet = 1;
inline constexpr int kExportPdf = 5;
// Generate style passed to BeginLoopPrint.
inline constexpr int kLoopPrintGenerateStyle = 3;

class Report {
 public:
  virtual ~Report() = default;
  // Replaces the report's template with the given template text.
  virtual void LoadFromStr(std::string_view template_text) = 0;
  // Replaces the report's template with the template file's content.
  virtual void LoadFromFile(const std::string& file_name) = 0;
  // The records of the XML data become the report's data.
  virtual void LoadDataFromXML(std::string_view xml_text) = 0;
  // The named control of the template, or nullptr.
  virtual std::shared_ptr<ReportControl> ControlByName(std::string_view name) = 0;
  virtual ReportUtility& Utility() = 0;
  // Prints the report.
  virtual void Print(bool show_print_dialog) = 0;
  // Shows a (modal) preview.
  virtual void PrintPreview(bool modal) = 0;
  // Starts a print job made of several parts; false when the user cancelled.
  virtual bool BeginLoopPrint(int generate_style, bool show_print_dialog) = 0;
  // Prints the current template and data as the next part of the job.
  virtual void LoopPrint() = 0;
  // Ends and submits the job.
  virtual void EndLoopPrint() = 0;
  // Cancels an open job, so nothing of it is printed (after a failure half-way).
  virtual void AbandonLoopPrint() = 0;
  // Writes an export file (kExportSpreadsheet or kExportPdf).
  virtual void ExportDirect(int export_type, const std::string& file_name, bool show_options_dialog,
                            bool open_after_export) = 0;
  // Called when printing is cancelled.
  virtual void set_print_aborted_handler(std::function<void()> handler) = 0;
};

class ReportViewer {
 public:
  virtual ~ReportViewer() = default;
  virtual void Stop() = 0;
  virtual void set_Report(std::shared_ptr<Report> report) = 0;
  virtual void Start() = 0;
  // The ShowToolbar property (dispatch index 135 of the viewer).
  virtual void set_ShowToolbar(bool shown) = 0;
  virtual void RemoveToolbarControl(int control_type) = 0;
  virtual void UpdateToolbar() = 0;
  virtual void Refresh() = 0;
  virtual void NextPage() = 0;
  virtual void PriorPage() = 0;
};

// Makes the engine's objects. A report object connects to a running engine or starts one.
class ReportEngineFactory {
 public:
  virtual ~ReportEngineFactory() = default;
  virtual std::shared_ptr<Report> create_report() = 0;
  virtual std::shared_ptr<ReportViewer> create_viewer() = 0;
};

}  // namespace vellum::common
