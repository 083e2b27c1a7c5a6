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
#include <vector>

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

// A field of a report's recordset: the name templates and the designer know it by, and the data
// field it takes its value from.
class ReportField {
 public:
  virtual ~ReportField() = default;
  virtual std::string Name() const = 0;
  // The data field the field takes its value from; empty until set.
  virtual std::string DBFieldName() const = 0;
  virtual void set_DBFieldName(const std::string& data_field_name) = 0;
};

// Field types of AddField.
inline constexpr int kFieldTypeString = 1;

// The fields of the records a report shows.
class ReportRecordset {
 public:
  virtual ~ReportRecordset() = default;
  virtual void RemoveAllFields() = 0;
  // Adds a field (a field of the same name may exist already: both are kept, in order).
  virtual std::shared_ptr<ReportField> AddField(const std::string& name, int field_type) = 0;
  // The first field of that name (exact match), or nullptr.
  virtual std::shared_ptr<ReportField> FieldByName(const std::string& name) = 0;
  // Every field, in the order added.
  virtual std::vector<std::shared_ptr<ReportField>> Fields() = 0;
};

// The detail grid of a report, as far as the control uses it.
class ReportDetailGrid {
 public:
  virtual ~ReportDetailGrid() = default;
  virtual ReportRecordset& Recordset() = 0;
};

// Text encodings of TextEncode.
inline constexpr int kTextEncodeUtf8 = 2;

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
  // Replaces the report's template with the one fetched from the address.
  virtual void LoadFromURL(const std::string& url) = 0;
  // The report's template as text.
  virtual std::string SaveToStr() = 0;
  // The encoding of template text the report writes (kTextEncodeUtf8).
  virtual void set_TextEncode(int encoding) = 0;
  virtual int TextEncode() = 0;
  virtual ReportDetailGrid& DetailGrid() = 0;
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
  // The ZoomPercent property (dispatch index 132 of the viewer).
  virtual void set_ZoomPercent(int percent) = 0;
};

// The report designer: edits a copy of a report's template in a modal window.
class ReportDesigner {
 public:
  virtual ~ReportDesigner() = default;
  // The report being edited; the designer opens with its template.
  virtual void set_Report(std::shared_ptr<Report> report) = 0;
  // Shows the designer window modally under the caption; returns when the user closes it.
  virtual void ShowModal(const std::string& caption) = 0;
  // True when the design was changed since the report was set or reloaded.
  virtual bool Dirty() = 0;
  // The DefaultAction property (dispatch index 18): false means the designer does nothing of
  // its own for the current request.
  virtual void set_DefaultAction(bool enabled) = 0;
  // Writes the designer's edits into the report; throws when the report refuses them.
  virtual void Post() = 0;
  // Shows the report's template again, dropping edits not posted.
  virtual void Reload() = 0;
};

// Makes the engine's objects. A report object connects to a running engine or starts one.
class ReportEngineFactory {
 public:
  virtual ~ReportEngineFactory() = default;
  virtual std::shared_ptr<Report> create_report() = 0;
  virtual std::shared_ptr<ReportViewer> create_viewer() = 0;
  virtual std::shared_ptr<ReportDesigner> create_designer() = 0;
};

}  // namespace vellum::common
