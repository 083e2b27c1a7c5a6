#pragma once
// What the print dialog, the print preview and the export-options dialog are shown and answer.
// The report engine fills these; the host shows them in trusted windows (bridge/PROTOCOL.md:
// kinds "print", "preview", "export_options").

#include <functional>
#include <string>
#include <vector>

namespace platform {

// One printer the print dialog offers, with its defaults.
struct PrinterOffer {
  std::string name;              // the destination name the answer refers to
  std::string description;       // make and model or the queue's description; may be empty
  std::string location;          // may be empty
  bool is_default = false;       // preselected
  std::vector<std::string> media;  // paper sizes the printer takes (PWG names, "iso_a4_210x297mm")
  std::string default_media;     // may be empty
  int default_copies = 1;
};

struct PrintDialogRequest {
  std::string document;  // the job's title
  std::vector<PrinterOffer> printers;
};

// The user's choice. Page ranges are "" (every page) or "1-3,5,8-" style text over the job's
// pages; media "" keeps the printer's default paper.
struct PrintDialogAnswer {
  std::string printer;
  int copies = 1;
  std::string page_ranges;
  std::string media;
  bool operator==(const PrintDialogAnswer&) const = default;
};

// A modal preview of rendered pages. The window pages and zooms by asking for pictures.
struct PreviewRequest {
  std::string title;
  int page_count = 0;
  // PNG of page `page` (from 0) at `zoom` (1 = 96 dpi, 0.1 to 8); throws platform::Error for a
  // page or zoom outside those ranges.
  std::function<std::string(int page, double zoom)> page_png;
};

enum class ExportKind { Pdf, Workbook };

struct ExportOptionsRequest {
  ExportKind kind = ExportKind::Pdf;
  std::string file;  // where the export goes (full path)
  int page_count = 0;
};

// Pages first_page..last_page (from 1; 0 and 0 = every page) go into a PDF; a workbook takes
// every record and, when header_fields, the report's title and header fields above the rows.
struct ExportOptionsAnswer {
  int first_page = 0;
  int last_page = 0;
  bool header_fields = true;
  bool operator==(const ExportOptionsAnswer&) const = default;
};

}  // namespace platform
