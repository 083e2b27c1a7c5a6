#include "control/report/folder_print_service.h"

#include <cstdio>
#include <system_error>

#include "platform/base/error.h"
#include "platform/files/files.h"

namespace report_engine {
namespace {

using platform::Error;
using platform::ErrorKind;

std::filesystem::path job_file(const std::filesystem::path& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "job-%04d.pdf", number);
  return folder / name;
}

// The job's PDF grows in a pending file and takes the next free number only when finished, so
// the folder never shows half a job and a dropped job leaves nothing.
class FileJobStream : public PrintJobStream {
 public:
  explicit FileJobStream(const std::filesystem::path& folder) : folder_(folder), pending_(folder) {}
  void write(const char* data, size_t size) override { pending_.write(std::string_view(data, size)); }
  bool finish() override {
    int number = 1;
    while (std::filesystem::exists(job_file(folder_, number))) ++number;
    pending_.commit(job_file(folder_, number));
    return true;
  }

 private:
  std::filesystem::path folder_;
  platform::PendingFile pending_;
};

}  // namespace

FolderPrintService::FolderPrintService(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw Error(ErrorKind::System, "cannot create the print folder \"" + folder_.string() + "\": " + ec.message());
}

std::optional<PrintSettings> FolderPrintService::choose_printer(bool, const std::string&) {
  PrintSettings settings;
  settings.printer = folder_.string();
  return settings;
}

std::unique_ptr<PrintJobStream> FolderPrintService::start_job(const PrintSettings&, const PrintJobInfo&) {
  return std::make_unique<FileJobStream>(folder_);
}

}  // namespace report_engine
