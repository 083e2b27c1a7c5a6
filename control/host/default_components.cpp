#include "control/host/default_components.h"

#include <optional>

#include "control/report/folder_print_service.h"
#include "control/report/host_adapter.h"
#include "platform/paths/paths.h"

namespace vellum::host {

namespace {

// Prints into the documents folder of the machine as it is when printing starts; the folder
// is made then, so creating a control writes nothing.
class DocumentsFolderPrintService : public report_engine::PrintService {
 public:
  bool BeginJob(bool show_print_dialog) override { return folder().BeginJob(show_print_dialog); }
  bool PrintDocument(const report_engine::PrintJob& job) override { return folder().PrintDocument(job); }
  void Preview(const report_engine::Report& report, bool modal) override { folder().Preview(report, modal); }

 private:
  report_engine::FolderPrintService& folder() {
    if (!folder_) folder_.emplace(platform::machine().documents_dir / kDefaultPrintFolder);
    return *folder_;
  }

  std::optional<report_engine::FolderPrintService> folder_;
};

}  // namespace

std::shared_ptr<ReportEngineFactory> default_report_engine() {
  return report_engine::make_report_engine_factory(default_print_service());
}

std::shared_ptr<report_engine::PrintService> default_print_service() {
  return std::make_shared<DocumentsFolderPrintService>();
}

}  // namespace vellum::host
