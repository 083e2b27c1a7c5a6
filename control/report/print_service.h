#pragma once
// Where printed reports go. The engine renders print jobs to PDF and hands them to a print
// service; the host supplies one (a printer queue, a spooler, a test recorder). Without a
// service the engine's print operations raise an error rather than pretend to print.

#include <string>

namespace report_engine {

class Report;

struct PrintJob {
  std::string title;     // the first part's template title
  int generate_style = 0;
  int parts = 0;         // reports added by LoopPrint (1 for Print)
  int pages = 0;
  std::string pdf;       // the whole job as one PDF document
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Chooses the printer, showing the print dialog when asked. False: the user cancelled.
  virtual bool BeginJob(bool show_print_dialog) = 0;
  // Prints a finished job. False: printing was cancelled on the way (the print-aborted event).
  virtual bool PrintDocument(const PrintJob& job) = 0;
  // Shows the report in a preview window; a modal preview returns when it is closed.
  virtual void Preview(const Report& report, bool modal) = 0;
};

}  // namespace report_engine
