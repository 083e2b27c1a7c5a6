#pragma once
// A print service that prints into a folder: every job becomes one PDF file there, numbered in
// order ("job-0001.pdf", ...). For hosts without a printer and for demonstrations; it shows no
// dialog, so a job is never cancelled by the user.

#include <filesystem>

#include "control/report/print_service.h"

namespace report_engine {

class FolderPrintService : public PrintService {
 public:
  // The folder is created when missing.
  explicit FolderPrintService(std::filesystem::path folder);

  // Always the folder, with one copy of every page.
  std::optional<PrintSettings> choose_printer(bool show_print_dialog, const std::string& document) override;
  // Streams into "job-NNNN.pdf.partial" and renames it to the next "job-NNNN.pdf" (numbering
  // continues after files already there) when finished, so the file appears complete or not
  // at all; a job dropped unfinished leaves nothing. Throws platform::Error(System) when the
  // file cannot be written.
  std::unique_ptr<PrintJobStream> start_job(const PrintSettings& settings, const PrintJobInfo& info) override;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace report_engine
