#pragma once
// Where printed reports go. The engine renders a print job to one PDF document and streams it
// to a print service while it is made: pages leave as they are drawn, so a job of a thousand
// vouchers never holds all its pages. The host supplies the service (CUPS printers, a folder,
// a test recorder); without one the engine's print operations raise an error rather than
// pretend to print.

#include <memory>
#include <optional>
#include <string>

namespace report_engine {

// The printer and the settings of one job, as the print dialog answered them.
struct PrintSettings {
  std::string printer;      // destination name
  int copies = 1;
  std::string page_ranges;  // "" every page, else "1-3,5,8-"
  std::string media;        // "" the printer's default paper
};

struct PrintJobInfo {
  std::string title;  // the first part's template title
  int generate_style = 0;
};

// A job on its way to the printer. Dropping it before finish() cancels the job, so nothing of
// it is printed.
class PrintJobStream {
 public:
  virtual ~PrintJobStream() = default;
  // The next bytes of the PDF document. Throws platform::Error when the printer is gone.
  virtual void write(const char* data, size_t size) = 0;
  // The document is complete: submits the rest and follows the job. True when it printed,
  // false when it was cancelled or failed at the printer (the print-aborted event). Throws
  // platform::Error when the printer could not be reached or refused the job.
  virtual bool finish() = 0;
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Chooses the printer and settings for `document`, showing the print dialog when asked (else
  // the default printer with its defaults). nullopt: the user cancelled. Throws
  // platform::Error when there is no printer to print on.
  virtual std::optional<PrintSettings> choose_printer(bool show_print_dialog, const std::string& document) = 0;
  // Opens a job on the chosen printer; the document's bytes follow through the stream.
  virtual std::unique_ptr<PrintJobStream> start_job(const PrintSettings& settings, const PrintJobInfo& info) = 0;
};

}  // namespace report_engine
