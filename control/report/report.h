#pragma once
// The report object: a template, its data and the pictures of its picture boxes, with the
// operations the control calls (LoadFromStr, LoadDataFromXML, ControlByName, data objects,
// picture boxes, printing and export) and the rendering the viewer and hosts use.
//
// Lifetimes: controls returned by ControlByName stay valid objects after the template is
// replaced, but loading a picture into such a stale control raises an error instead of touching
// the new template. Data objects are independent values.
//
// Every failing operation throws platform::Error (or a type derived from it) whose message says
// what failed; a failed load leaves the report as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "control/report/page_output.h"
#include "control/report/print_service.h"
#include "control/report/report_data.h"
#include "control/report/report_recordset.h"
#include "control/report/report_template.h"

namespace report_engine {

struct TemplateState;

// Bytes held for a picture box (a "binary object" of the engine).
class BinaryObject {
 public:
  // Replaces the bytes with the decoded base64 text; characters outside the base64 alphabet
  // (line breaks included) are skipped.
  void LoadFromBase64Text(std::string_view text);
  void LoadFromBytes(std::string bytes) { bytes_ = std::move(bytes); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Makes data objects (the report's Utility).
class ReportUtility {
 public:
  std::shared_ptr<BinaryObject> CreateBinaryObject() const { return std::make_shared<BinaryObject>(); }
};

class PictureBox {
 public:
  // Decodes the object's GIF, PNG or JPEG bytes and shows them in this box, replacing any
  // earlier picture. Throws platform::Error naming the box when the bytes are not a picture,
  // are damaged, or the box's template has been replaced since the box was looked up.
  void LoadFromBinary(const BinaryObject& data);
  // Removes the picture.
  void Clear();
  bool HasPicture() const;

 private:
  friend class ReportControl;
  std::weak_ptr<TemplateState> state_;
  std::string name_;
};

// A named element of the template.
class ReportControl {
 public:
  const std::string& Name() const { return picture_.name_; }
  ElementKind Kind() const { return kind_; }
  // The control as a picture box; throws platform::Error(Argument) when it is another kind.
  PictureBox& AsPictureBox();

 private:
  friend class Report;
  ReportControl(std::weak_ptr<TemplateState> state, std::string name, ElementKind kind);
  ElementKind kind_;
  PictureBox picture_;
};

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Replaces the template with the given template text (format in README.md). Pictures loaded
  // earlier are dropped with the old template. Parse errors name the line and the problem.
  void LoadFromStr(std::string_view template_text);
  // The same from a UTF-8 template file: a path of this system, a Windows path ("c:\x\y.txt",
  // mapped through the machine's drives), or an http:// or https:// address (a reply other
  // than 200 raises platform::Error(System) with the status; transport failures raise
  // platform::HttpError).
  void LoadFromFile(const std::string& file_name);
  // The same from an address (http:// or https://) or any name LoadFromFile takes.
  void LoadFromURL(const std::string& url) { LoadFromFile(url); }
  // The template as text: exactly the text it was last loaded from (empty before any load).
  const std::string& SaveToStr() const;
  // The encoding of template text the report writes. Our template text is UTF-8 only, so 2
  // (UTF-8) is the one value; any other throws platform::Error(Unsupported).
  void TextEncode(int encoding);
  int TextEncode() const { return kTextEncodeUtf8; }
  static constexpr int kTextEncodeUtf8 = 2;
  // The fields of the report's records (see report_recordset.h); kept across template loads.
  report_engine::Recordset& Recordset() { return recordset_; }
  const report_engine::Recordset& Recordset() const { return recordset_; }

  // Replaces the data with the records of the XML text (see report_data.h). The pictures of the
  // picture boxes belong to the data shown and are cleared too: the previous record's seals
  // never appear on the next record.
  void LoadDataFromXML(std::string_view xml_text);
  // The named control, or nullptr when the template has none of that name (exact match).
  std::shared_ptr<ReportControl> ControlByName(std::string_view name) const;
  ReportUtility& Utility() { return utility_; }

  // Printing through the print service (print_service.h). Without a service these throw
  // platform::Error(Unsupported).
  // Prints the report as one job; the print dialog is shown when asked.
  void Print(bool show_print_dialog);
  // Shows the rendered pages in the preview of the dialog layer (platform/ui); returns when it
  // is closed. Needs no print service.
  void PrintPreview(bool modal);
  // Opens a job of several parts; false when the user cancels the print dialog. A job left
  // open by an earlier failure is cancelled unprinted. `generate_style` is kept with the job.
  bool BeginLoopPrint(int generate_style, bool show_print_dialog);
  // Adds every page of the current template and data as the job's next part. The first part
  // opens the job at the printer; each page is streamed to it as it is drawn.
  void LoopPrint();
  // Ends the job and completes it at the printer (a job without parts sends nothing). When the
  // printer cancels or fails the job, the print-aborted handler runs.
  void EndLoopPrint();
  // Cancels an open job at the printer: nothing of it is printed. Nothing happens when no job
  // is open.
  void AbandonLoopPrint() noexcept;
  bool LoopPrintOpen() const { return job_ != nullptr; }
  void SetPrintService(std::shared_ptr<PrintService> service) { print_service_ = std::move(service); }
  void SetPrintAbortedHandler(std::function<void()> handler) { print_aborted_ = std::move(handler); }

  // Export type 5 (PDF) writes the report's pages to `file_name`; type 1 writes its data as a
  // spreadsheet workbook (spreadsheet_export.h; Office Open XML content whatever the file
  // name's extension); other types throw Error(Argument). With `show_options_dialog` the
  // export-options dialog of the dialog layer chooses the pages (PDF) or whether the header
  // fields go above the rows (workbook); cancelling it writes nothing. The written file is
  // never opened: `open_after_export` is accepted and has no effect.
  void ExportDirect(int export_type, const std::string& file_name, bool show_options_dialog, bool open_after_export);

  // Rendering for the viewer and hosts.
  size_t PageCount() const;
  RasterPage RenderPage(size_t page_index, double zoom) const;  // 96 dpi at zoom 1
  std::string RenderPagePng(size_t page_index, double zoom) const;
  std::string RenderPdf() const;  // every page, one PDF document
  // Appends pages first..last (from 0; every page by default) to a PDF being written.
  void AddPagesTo(PdfWriter& pdf, size_t first = 0, size_t last = SIZE_MAX) const;

  const ReportTemplate& Template() const;
  const ReportData& Data() const { return data_; }

 private:
  struct Job;
  PrintService& service(const char* operation) const;
  template <class Fn>
  auto with_content(Fn&& fn) const;

  std::shared_ptr<TemplateState> state_;
  ReportData data_;
  report_engine::Recordset recordset_;
  ReportUtility utility_;
  std::shared_ptr<PrintService> print_service_;
  std::function<void()> print_aborted_;
  std::unique_ptr<Job> job_;
};

}  // namespace report_engine
