#pragma once
// A print service that prints into a folder: every job becomes one PDF file there, numbered in
// order ("job-0001.pdf", ...), and a preview replaces "preview.pdf". For hosts without a printer
// queue and for demonstrations; it shows no dialog, so a job is never cancelled.

#include <filesystem>

#include "control/report/print_service.h"

namespace report_engine {

class FolderPrintService : public PrintService {
 public:
  // The folder is created when missing.
  explicit FolderPrintService(std::filesystem::path folder);

  bool BeginJob(bool show_print_dialog) override;
  // Writes the next "job-NNNN.pdf" (numbering continues after files already there); the file
  // appears complete or not at all. Throws platform::Error(System) when it cannot be written.
  bool PrintDocument(const PrintJob& job) override;
  void Preview(const Report& report, bool modal) override;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace report_engine
