#pragma once
// Printing on real printers through libcups: the CUPS queues of the machine (when a CUPS
// server runs) and the IPP printers of printers.conf (printer_config.h). Lists destinations
// with their defaults, shows the print dialog of the dialog layer (platform/ui), creates the
// job, streams the PDF into it while the engine draws it, follows the job until it is done,
// and cancels it when the engine drops it.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "control/report/print_service.h"
#include "control/report/printer_config.h"
#include "platform/ui/print_dialogs.h"

namespace report_engine {

class CupsPrintService : public PrintService {
 public:
  struct Options {
    PrinterConfig config;
    // Also offer the queues of the machine's CUPS server when one answers.
    bool system_queues = true;
    // How long finish() follows a job at the printer before it counts as handed over.
    std::chrono::milliseconds follow_limit{std::chrono::seconds(120)};
  };

  explicit CupsPrintService(Options options);
  // printers.conf of the machine (machine_printer_config_file()) and the CUPS queues.
  static std::shared_ptr<CupsPrintService> from_machine();

  // Every destination with its paper sizes and defaults (asked of each printer; a printer that
  // does not answer is offered without them). The CUPS queues first, then printers.conf.
  std::vector<platform::PrinterOffer> destinations() const;

  // With the dialog: the dialog's answer, checked (a printer offered, 1 to 999 copies, page
  // ranges such as "1-3,5,8-", paper the printer takes). Without: the default destination (the
  // CUPS default, else printers.conf's) with one copy. Throws platform::Error(Unsupported)
  // when there is no printer and Error(Argument) for an answer that does not check.
  std::optional<PrintSettings> choose_printer(bool show_print_dialog, const std::string& document) override;
  // Creates the job (IPP Create-Job with copies, page-ranges and media) and starts its PDF
  // document. Throws platform::Error(System) with the printer's reason when it cannot.
  std::unique_ptr<PrintJobStream> start_job(const PrintSettings& settings, const PrintJobInfo& info) override;

 private:
  struct Destination {
    std::string name;
    std::string uri;  // empty for a CUPS queue
    bool is_default = false;
  };
  std::vector<Destination> list() const;

  Options options_;
};

// Checks page-range text: "" or comma-separated "N", "N-M" (N <= M) or "N-", pages from 1.
bool valid_page_ranges(const std::string& ranges);

}  // namespace report_engine
